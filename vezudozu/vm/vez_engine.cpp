// Creating an engine, registering native types, and the shared state's part
// of engine teardown.
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_index_class.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/debug/vez_stats.h"
#include "vezudozu/runtime/vez_release.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/vm/vez_trust.h"

const char *const vez_StatusNames[8] = {
    "SUCCESS", "ENOTFND", "ECOMP", "<UNUSED>", "ENOTSUP", "EBOUNDS", "EINVAL", "EINPROC",
};

namespace {

void releaseVar(vez_Context *C, vez_Variable *v)
{
    vez_ReleaseValue(C, v);
}

// Frees a table's block without releasing its keys or values (the tables
// whose hold on their values is not counted).
void freeTableArrays(vez_Context *C, vez_VarTable *t)
{
    vez_VarTableFreeBlock(t, C);
    std::memset(static_cast<void *>(t), 0, sizeof *t);
}

// Opens a regular file for reading, or null: folders, devices and pipes are
// no script files (and a pipe would block the open).
FILE *openRegularFile(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    FILE *f = std::fopen(path, "rb");
    if (f && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

} // namespace

vez_Context *vez_NewEngine()
{
    auto *S = static_cast<vez_SharedState *>(std::calloc(1, sizeof(vez_SharedState)));
    if (!S)
        vez_OutOfMemory(sizeof(vez_SharedState));
    S->version = VEZ_VERSION;
    S->fileSys = vez_DefaultFileSysFunc;
    S->output = vez_DefaultOutputFunc;
    S->outputUser = stdout;
    S->errOutput = vez_DefaultOutputFunc;
    S->errOutputUser = stderr;
    S->memFunc = vez_DefaultMemFunc;
    S->smallBlocks.limit = VEZ_SMALL_BLOCK_CACHING ? VEZ_SMALL_CACHE_BYTES : 0;
    // The shared state itself is counted as one block in use.
    S->memBytes = sizeof(vez_SharedState);
    S->memBlocksAllocated = 1;
    S->memBlocksInUse = 1;

    auto *C = static_cast<vez_Context *>(vez_EngineRealloc(S, nullptr, sizeof(vez_Context)));
    std::memset(static_cast<void *>(C), 0, sizeof(vez_Context));
    C->refcount = 1;
    C->shared = S;
    C->minLevel = VEZ_INFO;
    C->quietLevel = 301;
    C->msgFunc = vez_DefaultMsgFunc;
    C->msgUser = stderr;
    C->stackBase = static_cast<vez_Variable *>(vez_Alloc(C, sizeof(vez_Variable) * VEZ_INITIAL_STACK));
    for (int i = 0; i < VEZ_INITIAL_STACK; ++i)
        C->stackBase[i] = vez_MakeNull();
    C->stackCapacity = VEZ_INITIAL_STACK;
    C->frameBase = C->top = C->stackBase;
    C->rootThisCaller = vez_MakeNull();
    S->root = C;
    S->contexts = C;
    S->contextCount = 1;

    S->objectPool = static_cast<vez_ObjectPoolEntry *>(
        vez_Alloc(C, sizeof(vez_ObjectPoolEntry) * VEZ_OBJECT_POOL_SIZE));

    vez_VarTableInit(&S->typeTable, C, 32, 32);
    vez_VarTableInit(&S->stringTable, C, 256, 256);
    vez_VarTableInit(&S->interfaceCache, C, 64, 64);

    // The registry `_R` with `_SYM` and `_INC`, the root environment, then
    // the core library.
    vez_CreateRegistries(C);
    vez_LoadCoreLibrary(C);
    return C;
}

// Called while the last context of the engine is being freed.
void vez_FreeEngineTables(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    // The destroy of this context is the outermost one: what it and the
    // tables released must be gone before the collection and the checks.
    vez_ReleaseRegistries(C);
    releaseVar(C, &S->arrayInterface);
    vez_DrainReleases(C);
    vez_CollectGarbage(S, 1);

    freeTableArrays(C, &S->interfaceCache);
    vez_VarTableFree(&S->typeTable, C);

    vez_FreeRoutedNames(C);

    // Strings still interned now were never released by their holders.
    vez_VarTable *strings = &S->stringTable;
    for (int32_t i = 0; i < strings->count; ++i)
        vez_Free(C, strings->entries[i].key.u.s);
    strings->count = 0;
    freeTableArrays(C, strings);
}

void vez_FreeSharedState(vez_SharedState *S)
{
    vez_FreeTrustedFolders(S);
    vez_FreeGCWork(S);
    for (int32_t i = 0; i < S->objectPoolCount; ++i)
        vez_EngineRealloc(S, S->objectPool[i].block, 0);
    vez_EngineRealloc(S, S->objectPool, 0);
    while (vez_CallFrame *f = S->framePool) {
        S->framePool = f->next;
        vez_EngineRealloc(S, f, 0);
    }
    while (vez_Context *C = S->contextPool) {
        S->contextPool = C->next;
        vez_EngineRealloc(S, C, 0);
    }
    const int64_t diff = static_cast<int64_t>(S->memBytes) - static_cast<int64_t>(sizeof(vez_SharedState));
    if (diff > 0)
        std::fprintf(stderr, "VEZudozu ERROR: not all resources have been freed (%" PRId64 " bytes)\n", diff);
    else if (diff < 0)
        std::fprintf(stderr, "VEZudozu ERROR: some resorces may have been freed more than once (%" PRId64 " bytes)\n",
                     diff);
    vez_ReleaseSmallBlocks(&S->smallBlocks, S->memFunc, S->memUser);
    S->memFunc(S->memUser, S, 0);
}

void vez_DumpOnRootExit(vez_Context *anyLive)
{
    // The root context went while two or more contexts remain: show what
    // is still alive.
    vez_DumpEngine(anyLive->shared);
}

int vez_RegisterType(vez_Context *C, const char *name, const vez_ObjInterface *iface)
{
    if (!iface) {
        vez_Msg(C, VEZ_APIERR, "vez_RegisterType: cannot register NULL interface");
        return 0;
    }
    vez_VarTable *types = &C->shared->typeTable;
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    if (vez_VarTableGetString(types, name, length, vez_HashStringBytes(name, length)))
        return 0;
    vez_Variable key;
    vez_MakeString(C, &key, name, length);
    vez_Variable value = vez_MakePtr(const_cast<vez_ObjInterface *>(iface));
    vez_VarTableSet(types, C, key, &value);
    vez_ReleaseValue(C, &key);
    return 1;
}

const vez_ObjInterface *vez_FindType(vez_Context *C, const char *name)
{
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    vez_VarTableEntry *e =
        vez_VarTableGetString(&C->shared->typeTable, name, length, vez_HashStringBytes(name, length));
    return e && e->value.type == VT_PTR ? static_cast<const vez_ObjInterface *>(e->value.u.p) : nullptr;
}

void vez_DefaultOutputFunc(void *userData, vez_Context *, const char *bytes, size_t length)
{
    if (length)
        std::fwrite(bytes, 1, length, static_cast<FILE *>(userData));
}

int vez_DefaultFileSysFunc(void *, vez_Context *, int operation, vez_FileRecord *file)
{
    switch (operation) {
    case VEZ_FS_EXISTS: {
        FILE *f = openRegularFile(file->path);
        if (!f)
            return -1;
        std::fclose(f);
        return 0;
    }
    case VEZ_FS_OPEN: {
        FILE *f = openRegularFile(file->path);
        if (!f)
            return -1;
        if (fseeko(f, 0, SEEK_END) != 0) {
            std::fclose(f);
            return VEZ_EINPROC;
        }
        const off_t size = ftello(f);
        if (size < 0) {
            std::fclose(f);
            return VEZ_EINPROC;
        }
        file->handle = f;
        file->size = size;
        return 0;
    }
    case VEZ_FS_READ: {
        FILE *f = static_cast<FILE *>(file->handle);
        if (!f || file->size < 0 || fseeko(f, 0, SEEK_SET) != 0)
            return VEZ_EINPROC;
        size_t want = static_cast<size_t>(file->size);
        return std::fread(file->buffer, 1, want, f) == want ? 0 : VEZ_EINPROC;
    }
    case VEZ_FS_CLOSE:
        if (file->handle)
            std::fclose(static_cast<FILE *>(file->handle));
        file->handle = nullptr;
        return 0;
    default:
        return VEZ_ENOTSUP;
    }
}
