// Coroutines: creating, resuming, yielding and aborting them.
#include "vezudozu/vm/vez_coro.h"

#include "vezudozu/vm/vez_coro_internal.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/vm/vez_stack_room.h"

using namespace vez_corelib;

namespace vez_coro {

namespace {

// Contexts nest on the machine stack of the thread that runs scripts, so
// the count belongs to that thread.
thread_local int nestedContexts = 0;

} // namespace

NestingGuard::NestingGuard(vez_Context *C)
{
    ok_ = nestedContexts < VEZ_MAX_CONTEXT_NESTING && vez_MachineStackRoomLeft();
    if (ok_)
        ++nestedContexts;
    else
        vez_Msg(C, VEZ_ERROR, VEZ_CORO_NESTING_MESSAGE, nestedContexts);
}

NestingGuard::~NestingGuard()
{
    if (ok_)
        --nestedContexts;
}

vez_Variable threadRef(vez_Context *T)
{
    vez_Variable v = vez_MakeNull();
    v.type = VT_THREAD;
    v.u.t = T;
    vez_AddRef(v);
    return v;
}

vez_Context *forkForThread(vez_Context *from)
{
    vez_Context *T = vez_ForkContext(from);
    T->flags |= VEZ_CTX_SCRIPT_THREAD;
    return T;
}

int abortThread(vez_Context *T)
{
    const int aborted = vez_AbortContext(T);
    if (aborted && isPaused(T)) {
        // Nothing runs it any more: leave its frames and release its stack
        // now (it reads as aborted and finished from here on).
        uint32_t results = 0;
        vez_ResumeContextCore(T, 0, &results);
    }
    return aborted;
}

} // namespace vez_coro

using namespace vez_coro;

namespace {

// Moves the top `count` items of T's stack onto C's stack.
void moveResults(vez_Context *C, vez_Context *T, int count)
{
    if (count > vez_StackSize(T))
        count = vez_StackSize(T);
    vez_ReserveStack(C, count);
    for (int i = count; i > 0; --i)
        vez_PushVariable(C, T->top - i);
    vez_Pop(T, count);
}

} // namespace

int vez_core_co_create(vez_Context *C)
{
    vez_SetFuncName(C, "co_create");
    if (!vez_LoadArgs(C, "?p."))
        return 0;
    vez_Context *T = forkForThread(C);
    vez_PushVariable(T, &C->frameBase[0]);
    T->flags |= VEZ_CTX_NOT_STARTED;
    vez_Variable thread = threadRef(T);
    pushOwned(C, &thread);
    return 1;
}

int vez_core_co_resume(vez_Context *C)
{
    vez_SetFuncName(C, "co_resume");
    vez_UnlockThis(C);
    vez_Context *T = nullptr;
    if (!vez_LoadArgs(C, "@y", &T))
        return 0;
    // Item 0 holds T for the whole call: it cannot die while it runs.
    const bool notStarted = T->flags & VEZ_CTX_NOT_STARTED;
    if (!notStarted && !T->lastFrame)
        return vez_Msg(C, VEZ_WARNING, "coroutine is finished, cannot resume");
    vez_HookEvent(C, VEZ_HOOK_PAUSE);
    // A context that does not wait in a yield (it is running: it resumes
    // itself, or one of its resumers) cannot be resumed.
    if (!notStarted && !isPaused(T)) {
        vez_HookEvent(C, VEZ_HOOK_RESUME);
        return vez_Msg(C, VEZ_WARNING, "failed to resume coroutine");
    }
    NestingGuard guard(C);
    if (!guard.ok()) {
        vez_HookEvent(C, VEZ_HOOK_RESUME);
        return 0;
    }
    const int argCount = vez_StackSize(C) - 1;
    vez_ReserveStack(T, argCount);
    for (int i = 1; i <= argCount; ++i)
        vez_PushVariable(T, &C->frameBase[i]);
    int count = 0;
    if (notStarted) {
        T->flags &= ~VEZ_CTX_NOT_STARTED;
        count = vez_XFCall(T, argCount, 0);
    } else {
        uint32_t n = 0;
        vez_ResumeContextCore(T, argCount, &n);
        count = static_cast<int>(n);
    }
    vez_HookEvent(C, VEZ_HOOK_RESUME);
    moveResults(C, T, count);
    return count;
}

int vez_core_yield(vez_Context *C)
{
    vez_SetFuncName(C, "yield");
    vez_CallFrame *self = C->lastFrame;
    vez_CallFrame *caller = self->prev;
    bool canPause = caller && !(caller->flags & VEZ_FRAME_PAUSED);
    for (const vez_CallFrame *f = C->firstFrame; canPause && f != self; f = f->next)
        canPause = f->ip != nullptr;
    if (!canPause)
        return vez_Msg(C, VEZ_WARNING, "cannot yield with C functions in stack");
    caller->flags |= VEZ_FRAME_PAUSED;
    return vez_StackSize(C);
}

int vez_core_abort(vez_Context *C)
{
    vez_SetFuncName(C, "abort");
    const bool method = vez_UnlockThis(C);
    const int n = vez_StackSize(C);
    if (n == 0 && !method) {
        pushBool(C, vez_AbortContext(C) != 0);
        return 1;
    }
    // Every argument must be a thread before any is aborted.
    for (int i = 0; i < n; ++i) {
        if (!vez_LoadArgsExt(C, i, method ? "@?y" : "?y"))
            return 0;
    }
    int64_t count = 0;
    for (int i = 0; i < n; ++i)
        count += abortThread(C->frameBase[i].u.t) ? 1 : 0;
    pushInt(C, count);
    return 1;
}
