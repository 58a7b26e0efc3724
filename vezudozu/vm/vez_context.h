// A script context: one thread of execution with its value stack, call
// frames, message settings and hook, sharing its engine and (for forked
// contexts) its global environment.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// Callbacks; the user data stored beside each comes first.
typedef void (*vez_OutputFunc)(void *userData, vez_Context *C, const char *bytes, size_t length);
typedef void (*vez_MsgFunc)(void *userData, vez_Context *C, int level, const char *text);
typedef void (*vez_HookFunc)(void *userData, vez_Context *C, int event);

// Hook events.
enum {
    VEZ_HOOK_ENTER = 1,
    VEZ_HOOK_LEAVE = 2,
    VEZ_HOOK_STEP = 3,
    VEZ_HOOK_PAUSE = 4,
    VEZ_HOOK_RESUME = 5,
    VEZ_HOOK_FORK = 6,
    VEZ_HOOK_DESTROY = 8,
};

// Context state flags.
enum : uint32_t {
    VEZ_CTX_PAUSED = 0x2,
    VEZ_CTX_DESTROYING = 0x10,
    VEZ_CTX_ABORTED = 0x20,
    VEZ_CTX_QUIET = 0x40,
    VEZ_CTX_NOT_STARTED = 0x80,
    // Its count reached zero while frames were running on it; it is
    // destroyed when the outermost call returns (vez_ContextCallsDone).
    VEZ_CTX_RELEASE_PENDING = 0x100,
    // vez_DestroyContext arrived while frames were running: destroyed when
    // the outermost call returns, whatever its count by then.
    VEZ_CTX_DESTROY_PENDING = 0x200,
    // A coroutine or thread made by a script, held only by script values
    // and thread lists; never inherited by a fork.
    VEZ_CTX_SCRIPT_THREAD = 0x400,
    // Its count reached zero while another destroy ran: waiting in the
    // engine's pending list (vez_release.h).
    VEZ_CTX_RELEASE_QUEUED = 0x800,
    VEZ_CTX_COMPILE_ERROR = 0x10000,
    VEZ_CTX_STOP_AT_ONCE = 0x20000,
};

// Call-frame flags.
enum : uint8_t {
    VEZ_FRAME_HAS_THIS = 0x1,
    VEZ_FRAME_THIS_INSIDE = 0x2,
    VEZ_FRAME_ABORTED = 0x4,
    VEZ_FRAME_INLINE = 0x8,
    VEZ_FRAME_PAUSED = 0x10,
};

constexpr int VEZ_MAX_FRAME_DEPTH = 200;
constexpr int VEZ_FRAME_POOL_MAX = 512;
constexpr int VEZ_INITIAL_STACK = 32;

struct vez_ClosureCell;

// One active call.
struct vez_CallFrame {
    vez_Variable *callee;         // stack slot of the called value
    const uint32_t *ip;           // next instruction; null for native calls
    vez_Variable *constants;      // of the running script function
    vez_ClosureCell **cells;      // closure cells of the running closure
    vez_Object *closure;          // counted closure object, or null
    const char *nativeName;       // vez_SetFuncName; message prefix
    vez_CallFrame *prev;
    vez_CallFrame *next;
    // For a call the interpreter runs inline: the caller's instruction
    // pointer just after its call instruction, so the return finds that
    // call without decoding the caller (null for other frames).
    const uint32_t *returnIp;
    int32_t argBase;              // stack index of the slot after the callee
    int32_t savedFrameBase;       // caller's frame base, bytes from stack base
    int32_t msgSuppress;          // messages dropped while > 0
    uint8_t argCount;
    uint8_t flags;
};

struct vez_Context {
    int32_t refcount;
    vez_SharedState *shared;
    vez_Context *prev;
    vez_Context *next;
    vez_Serialization *serialization;
    int32_t minLevel;             // default 100
    int32_t quietLevel;           // default 301
    vez_MsgFunc msgFunc;
    void *msgUser;
    int32_t callbackArg;          // 1 property / 0 index, or operator code
    vez_HookFunc hook;
    void *hookUser;
    uint32_t flags;
    vez_FuncState *compiler;
    // Name of the source being compiled or run. Held as a counted string so
    // forked contexts keep a valid name after the run that set it ends.
    vez_String *fileName;
    vez_Context *parent;          // not counted
    vez_Context *firstSub;        // counted by this list
    vez_Context *nextSibling;
    double subTimeout;
    vez_Object *endEvents;        // counted map, or null
    double waitTimer;
    double timeSinceResume;
    vez_Variable *stackBase;
    int32_t stackCapacity;        // in variables
    vez_Variable *frameBase;
    vez_Variable *top;            // one past the last item
    vez_CallFrame *firstFrame;
    vez_CallFrame *lastFrame;
    int32_t depth;
    int32_t lastResultCount;
    vez_Object *env;              // counted globals object, shared by forks
    // Set by the game for the call it runs on this context; the engine
    // only releases it when the context dies.
    vez_Variable rootThisCaller;
    int32_t scriptSide;         // 1 client-side code, 0 server-side
    // The error number of the last library call that reached the operating
    // system (0 after a success); the script function errno reads it.
    int32_t lastError;
    vez_Context *pendingNext;     // the engine's pending-destroy list
};

// A new context sharing the parent's engine and environment; count 0.
vez_Context *vez_ForkContext(vez_Context *parent);
// Drops one reference; the last one destroys the context.
void vez_ReleaseContext(vez_Context *C);
// Destroys the context whatever its count (deferred while calls run on it).
void vez_DestroyContext(vez_Context *C);
// To be called by the call machinery when the outermost call on a context
// returned (no frame left): finishes a release or destroy that arrived while
// frames were running. Returns 1 when the context was destroyed.
int vez_ContextCallsDone(vez_Context *C);

// Sets (or clears, with null) the name of the source being run.
void vez_SetFileName(vez_Context *C, const char *name);
// The current file name, or null.
const char *vez_GetFileName(const vez_Context *C);

// Frames are taken from and returned to the shared pool by vez_TakeFrame,
// vez_AllocFrame and vez_ReturnFrame (vez_frame.h).

// Sends a hook event when a hook is set.
inline void vez_HookEvent(vez_Context *C, int event)
{
    if (C->hook)
        C->hook(C->hookUser, C, event);
}
