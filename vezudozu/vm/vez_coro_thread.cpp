// Timed threads and sub-threads: started at once, listed under their owner
// while they wait in a yield, resumed by process_threads when the time
// they yielded has passed, dropped when they end or are aborted.
#include "vezudozu/vm/vez_coro.h"

#include "vezudozu/vm/vez_coro_internal.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/runtime/vez_vartable.h"

using namespace vez_corelib;
using namespace vez_coro;

namespace {

// Leaves exactly one of the top n items (the first, or null), reads it as
// a real and pops it.
double takeOneReal(vez_Context *T, int n)
{
    if (n > 1)
        vez_Pop(T, n - 1);
    else if (n < 1)
        vez_PushNulls(T, 1);
    const double r = vez_ToReal(T, T->top - 1);
    vez_Pop(T, 1);
    return r;
}

// Forks the thread from its owner, runs fn(this, args...) on it until it
// yields or ends, lists it under the owner when it yields and pushes its
// thread value.
int createThread(vez_Context *C, vez_Context *owner)
{
    if (!vez_LoadArgs(C, "?p?v"))
        return 0;
    NestingGuard guard(C);
    if (!guard.ok())
        return 0;
    vez_Context *T = forkForThread(owner);
    // Held while it runs, so nothing it does can destroy it under us.
    vez_Variable thread = threadRef(T);
    const int argCount = vez_StackSize(C) - 2;
    vez_ReserveStack(T, argCount + 2);
    for (int i = 0; i < argCount + 2; ++i)
        vez_PushVariable(T, &C->frameBase[i]);
    const int n = vez_XFCall(T, argCount, 1);
    const double timeout = takeOneReal(T, n);
    if (isPaused(T)) {
        T->parent = owner;
        T->nextSibling = owner->firstSub;
        owner->firstSub = T;
        T->subTimeout = timeout;
        T->refcount++;  // the list's reference
    }
    pushOwned(C, &thread);
    return 1;
}

// The outermost context of C's parent chain.
vez_Context *outermost(vez_Context *C)
{
    while (C->parent)
        C = C->parent;
    return C;
}

// Whether any of the thread's end events is true now. Conversions run on
// the running context C, never on the waiting thread's stack.
bool endEventSignaled(vez_Context *C, vez_Context *T)
{
    if (!T->endEvents)
        return false;
    vez_Variable set = vez_MakeObjectVar(T->endEvents);
    vez_AddRef(set);  // a conversion may run script code that drops it
    bool signaled = false;
    const vez_VarTable *table = vez_GetTable(set.u.o);
    for (int32_t i = 0; !signaled && i < table->count; ++i) {
        vez_Variable key = table->entries[i].key;
        vez_AddRef(key);
        signaled = vez_ToBool(C, &key);
        vez_ReleaseValue(C, &key);
    }
    vez_ReleaseValue(C, &set);
    return signaled;
}

void unlinkSubthread(vez_Context *P, vez_Context *T)
{
    for (vez_Context **link = &P->firstSub; *link; link = &(*link)->nextSibling) {
        if (*link == T) {
            *link = T->nextSibling;
            break;
        }
    }
    T->nextSibling = nullptr;
    T->parent = nullptr;
}

// Resumes a waiting thread with the time since its last resume; what it
// yields next (or returns) becomes its timeout.
void resumeThread(vez_Context *T)
{
    if (!isPaused(T))
        return;
    const vez_Variable elapsed = vez_MakeReal(T->timeSinceResume);
    vez_PushVariable(T, &elapsed);
    T->timeSinceResume = 0;
    vez_ResumeContext(T, 1, 1);
    T->subTimeout = takeOneReal(T, 1);
}

int processThreads(vez_Context *C, vez_Context *P, double dt)
{
    P->waitTimer += dt;
    int alive = 0;
    vez_Context *T = P->firstSub;
    while (T) {
        vez_Variable hold = threadRef(T);
        if (T->firstSub) {
            NestingGuard guard(C);
            if (guard.ok())
                processThreads(C, T, dt);
        } else {
            T->waitTimer += dt;
        }
        T->subTimeout -= dt;
        T->timeSinceResume += dt;
        if (endEventSignaled(C, T)) {
            abortThread(T);
        } else if (T->subTimeout <= 0) {
            NestingGuard guard(C);
            if (guard.ok())
                resumeThread(T);
        }
        // Threads started meanwhile went to the head of the list: the
        // rest of the walk is unchanged.
        vez_Context *next = T->nextSibling;
        if (T->lastFrame && !(T->firstFrame->flags & VEZ_FRAME_ABORTED)) {
            ++alive;
        } else if (T->parent == P) {
            abortThread(T);
            unlinkSubthread(P, T);
            T->refcount--;  // the list's reference; `hold` keeps it alive
        }
        vez_ReleaseValue(C, &hold);
        T = next;
    }
    return alive;
}

} // namespace

int vez_core_thread_create(vez_Context *C)
{
    vez_SetFuncName(C, "thread_create");
    return createThread(C, outermost(C));
}

int vez_core_subthread_create(vez_Context *C)
{
    vez_SetFuncName(C, "subthread_create");
    return createThread(C, C);
}

int vez_core_process_threads(vez_Context *C)
{
    vez_SetFuncName(C, "process_threads");
    double dt = 0;
    if (!vez_LoadArgs(C, "|r", &dt))
        return 0;
    pushInt(C, processThreads(C, C, dt));
    return 1;
}
