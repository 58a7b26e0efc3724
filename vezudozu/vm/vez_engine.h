// The script engine: one shared state with its contexts. The shared state
// owns what contexts share: memory accounting, output and file-system
// callbacks, the object list and pools, the type, string and interface
// tables and the registries. Used from one thread; nothing is locked.
#pragma once

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_small_blocks.h"
#include "vezudozu/runtime/vez_vartable.h"

constexpr uint32_t VEZ_VERSION = 0x10401;  // 1.4.1

// Record handed to the file-system callback.
struct vez_FileRecord {
    void *handle;
    const char *path;
    char *buffer;
    int64_t size;
};

// File-system operations.
enum {
    VEZ_FS_EXISTS = 1,
    VEZ_FS_OPEN = 2,   // open and report the size
    VEZ_FS_READ = 3,   // read `size` bytes into the buffer
    VEZ_FS_CLOSE = 4,
};

typedef int (*vez_FileSysFunc)(void *userData, vez_Context *C, int operation, vez_FileRecord *file);
// Called between tokenizing and parsing; may replace the token list; 0 fails.
typedef int (*vez_TokenHookFunc)(void *userData, vez_Context *C, char **tokens);
// Collector edge observer: parent is a VT_OBJECT or VT_THREAD variable.
typedef void (*vez_GCEdgeFunc)(vez_Context *root, void *userData, vez_Object *child,
                               const vez_Variable *parent);

struct vez_GCWork;
struct vez_TrustedFolders;

struct vez_SharedState {
    uint32_t version;
    vez_Context *root;
    vez_Context *contexts;        // list head (through prev/next)
    int32_t contextCount;
    vez_FileSysFunc fileSys;
    void *fileSysUser;
    vez_OutputFunc output;
    void *outputUser;
    vez_OutputFunc errOutput;
    void *errOutputUser;
    vez_TokenHookFunc tokenHook;
    void *tokenHookUser;
    vez_MemFunc memFunc;
    void *memUser;
    uint64_t memBytes;            // bytes in use, this record included
    uint64_t memBlocksAllocated;
    uint64_t memBlocksFreed;
    uint64_t memBlocksInUse;
    vez_SmallBlockCache smallBlocks;  // freed small blocks kept for reuse
    // Bytes the engine may hold, this record included; 0 for no budget
    // (vez_SetMemoryBudget). The game sets one for untrusted scripts.
    uint64_t memoryBudget;
    vez_Object *objects;          // all objects, newest first
    int32_t objectCount;
    uint8_t gcColour;
    uint8_t gcPhase;              // vez_GCPhase: what vez_GCMarkChild does
    uint16_t gcRunning;           // objects released to 0 are kept meanwhile
    vez_Object *gcParent;         // object whose gcmark callback runs
    vez_GCWork *gcWork;           // the running collection's work lists
    // The last collection's work lists, owned here and reused by the next
    // one for their storage (vez_gc.cpp); null before the first.
    vez_GCWork *gcSpareWork;
    vez_GCEdgeFunc gcEdge;
    void *gcEdgeUser;
    vez_ObjectPoolEntry *objectPool;  // VEZ_OBJECT_POOL_SIZE entries by size
    int32_t objectPoolCount;
    vez_Context *contextPool;     // freed context records (through next)
    int32_t contextPoolCount;
    vez_CallFrame *framePool;     // freed frames (through next)
    int32_t framePoolCount;
    vez_VarTable typeTable;       // name -> VT_PTR interface
    vez_VarTable stringTable;     // text -> its one record (uncounted)
    vez_VarTable interfaceCache;  // generator VT_CFUNC -> object (uncounted)
    vez_Variable arrayInterface;  // the global `array`, counted
    vez_Variable registry;        // _R
    vez_Variable symbols;         // _SYM
    vez_Variable includes;        // _INC
    // The untrusted-code setting (vez_trust.h) and the folders the include
    // search may read from while it is on; the list is owned here and
    // freed with the shared state.
    bool untrusted;
    vez_TrustedFolders *trustedFolders;
    uint64_t routedNameEpoch;             // counts interned "__get_"/"__set_" names
    // Advances whenever a class member lookup may answer differently: a
    // metaobject dict changed (vez_VarTable::shapeEpoch), an object's
    // metaobject or metamethod switch changed, a routed name was interned.
    uint64_t classEpoch;
    struct vez_RoutedNames *routedNames;  // made on first use (vez_index_class)
    struct vez_ClassMemberHint *classMemberHints;  // made with routedNames
    // The read through metaobjects in progress (vez_GetIndex): its reads so
    // far and how many are running; 0 and 0 outside one.
    uint32_t indexSteps;
    uint32_t indexNesting;
    // Destroying values (vez_release.cpp): set while the outermost destroy
    // runs; objects and contexts whose last reference goes meanwhile wait
    // in the two lists and are destroyed one after another by that destroy.
    uint8_t releasing;
    vez_Object *pendingObjects;   // out of `objects`, linked through next
    vez_Context *pendingContexts; // linked through pendingNext
    // The run-time limit (vez_deadline.h): checks left before the clock is
    // read, the deadline (steady-clock nanoseconds) and its length, whether
    // one is set and whether a check found it passed.
    int32_t deadlineCountdown;
    uint32_t deadlineMs;
    int64_t deadlineAt;
    bool deadlineSet;
    bool deadlinePassed;
};

// Creates an engine and returns its root context (count 1).
vez_Context *vez_NewEngine();

// Maps a type name to its interface: 1 registered, 0 when the interface is
// null (reported) or the name is taken.
int vez_RegisterType(vez_Context *C, const char *name, const vez_ObjInterface *iface);
// The interface registered under the name, or null.
const vez_ObjInterface *vez_FindType(vez_Context *C, const char *name);

// Default callbacks.
void vez_DefaultOutputFunc(void *userData, vez_Context *C, const char *bytes, size_t length);
int vez_DefaultFileSysFunc(void *userData, vez_Context *C, int operation, vez_FileRecord *file);

// Reads a whole script file through the file-system callback into a new
// block (NUL-terminated; free with vez_Free). VEZ_SUCCESS, or VEZ_ENOTFND
// not found, VEZ_ENOTSUP a native program file, VEZ_EINVAL too large to
// compile, VEZ_EINPROC a read failure.
int vez_ReadScriptFile(vez_Context *C, const char *path, char **outBuffer, uint64_t *outSize);
// Reads, compiles or loads, and calls a script file: the number of results
// left on the stack, or a negative status.
int vez_ExecScriptFile(vez_Context *C, const char *path);

// Pushes the interface object made by the generator: made on first use
// (a level-330 message and null when the generator gives no object) and
// cached, uncounted, for every later push. Always 1.
int vez_PushInterface(vez_Context *C, vez_CFunc generator);

// Provided by the code that builds on these records:
// - compiler and byte-code reader: vez_CompileOrLoad, vez_CompileToByteCode;
// - native interface: vez_XFCall (used by vez_ExecScriptFile and
//   vez_PushInterface);
// - core library: vez_LoadCoreLibrary (see vez_NewEngine).
int vez_CompileOrLoad(vez_Context *C, const char *buffer, uint64_t size);
int vez_CompileToByteCode(vez_Context *C, const char *buffer, uint64_t size, char **outBytes,
                          uint64_t *outSize);
int vez_XFCall(vez_Context *C, int argCount, int withThis);
