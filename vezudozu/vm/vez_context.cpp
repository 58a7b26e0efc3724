// Forking, releasing and destroying contexts; the frame pool; file names.
#include "vezudozu/vm/vez_context.h"

#include <cstring>

#include "vezudozu/vm/vez_coro.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_frame.h"
#include "vezudozu/runtime/vez_release.h"
#include "vezudozu/runtime/vez_string.h"

// Engine teardown steps that belong to the shared state (vez_engine.cpp).
void vez_FreeEngineTables(vez_Context *last);
void vez_FreeSharedState(vez_SharedState *S);
void vez_DumpOnRootExit(vez_Context *anyLive);
// A count-based destroy: deferred like a release while calls run.
void vez_DestroyValueContext(vez_Context *C);

namespace {

bool isRunning(const vez_Context *C)
{
    return C->lastFrame && !(C->flags & VEZ_CTX_PAUSED);
}

vez_Variable *newStack(vez_Context *C)
{
    auto *stack = static_cast<vez_Variable *>(vez_Alloc(C, sizeof(vez_Variable) * VEZ_INITIAL_STACK));
    for (int i = 0; i < VEZ_INITIAL_STACK; ++i)
        stack[i] = vez_MakeNull();
    return stack;
}

void releaseObjectField(vez_Context *C, vez_Object **field)
{
    if (*field) {
        vez_Variable v = vez_MakeObjectVar(*field);
        *field = nullptr;
        vez_ReleaseValue(C, &v);
    }
}

void removeSubthread(vez_Context *parent, vez_Context *child)
{
    for (vez_Context **link = &parent->firstSub; *link; link = &(*link)->nextSibling) {
        if (*link == child) {
            *link = child->nextSibling;
            child->nextSibling = nullptr;
            return;
        }
    }
}

// Everything a context holds, released once.
void teardown(vez_Context *C)
{
    C->flags |= VEZ_CTX_DESTROYING;
    C->flags &= ~(VEZ_CTX_RELEASE_PENDING | VEZ_CTX_DESTROY_PENDING);
    vez_HookEvent(C, VEZ_HOOK_DESTROY);
    C->hook = nullptr;
    C->hookUser = nullptr;

    // The stack block itself stays until the record goes: destructors that
    // run from here on still get an (empty) frame to work in.
    while (C->top > C->stackBase) {
        --C->top;
        vez_ReleaseValue(C, C->top);
    }
    C->frameBase = C->top;
    releaseObjectField(C, &C->env);

    while (vez_Context *sub = C->firstSub) {
        C->firstSub = sub->nextSibling;
        sub->nextSibling = nullptr;
        sub->parent = nullptr;
        vez_ReleaseContext(sub);
    }
    if (vez_Context *parent = C->parent) {
        C->parent = nullptr;
        removeSubthread(parent, C);
        C->refcount--;  // the parent's list held it
        if (parent->refcount <= 0)
            vez_DestroyValueContext(parent);
    }
    releaseObjectField(C, &C->endEvents);

    while (vez_CallFrame *f = C->lastFrame) {
        C->lastFrame = f->prev;
        releaseObjectField(C, &f->closure);
        vez_ReturnFrame(C, f);
    }
    C->firstFrame = nullptr;
    C->depth = 0;

    vez_ReleaseValue(C, &C->rootThisCaller);
    vez_ReleaseStringSlot(C, &C->fileName);
}

void unlink(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    if (C->prev)
        C->prev->next = C->next;
    else
        S->contexts = C->next;
    if (C->next)
        C->next->prev = C->prev;
    C->prev = C->next = nullptr;
    S->contextCount--;
}

bool destroyNow(vez_Context *C);

// A script's waiting coroutines and threads hold the environment, which
// can hold their thread values: a cycle that no count ever breaks. When the
// root goes and nothing but such contexts is left, the engine is ending:
// they are destroyed first, so that everything is freed.
void destroyScriptThreadsWithRoot(vez_Context *root)
{
    vez_SharedState *S = root->shared;
    if (S->root != root)
        return;
    for (const vez_Context *c = S->contexts; c; c = c->next)
        if (c != root && (!(c->flags & VEZ_CTX_SCRIPT_THREAD) || isRunning(c)))
            return;
    for (;;) {
        vez_Context *c = S->contexts;
        while (c && (c == root || (c->flags & VEZ_CTX_DESTROYING)))
            c = c->next;
        if (!c)
            return;
        c->refcount++;  // thread values released later find a pooled record
        destroyNow(c);
    }
}

// True when the engine went with its last context.
bool destroyNow(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    destroyScriptThreadsWithRoot(C);
    teardown(C);

    const bool last = S->contextCount == 1;
    if (last)
        vez_FreeEngineTables(C);
    vez_Free(C, C->stackBase);
    C->stackBase = C->frameBase = C->top = nullptr;
    C->stackCapacity = 0;

    const bool wasRoot = S->root == C;
    unlink(C);
    if (S->contextCount > 0) {
        // Callbacks that need the root context get a live one.
        if (wasRoot)
            S->root = S->contexts;
        C->next = S->contextPool;
        S->contextPool = C;
        S->contextPoolCount++;
        if (wasRoot && S->contextCount >= 2)
            vez_DumpOnRootExit(S->root);
        return false;
    }
    vez_Free(C, C);
    vez_FreeSharedState(S);
    return true;
}

} // namespace

vez_Context *vez_ForkContext(vez_Context *parent)
{
    vez_SharedState *S = parent->shared;
    vez_Context *C = S->contextPool;
    if (C) {
        S->contextPool = C->next;
        S->contextPoolCount--;
    } else {
        C = static_cast<vez_Context *>(vez_Alloc(parent, sizeof(vez_Context)));
    }
    std::memcpy(static_cast<void *>(C), parent, sizeof(vez_Context));
    C->refcount = 0;
    C->hook = nullptr;
    C->hookUser = nullptr;
    C->parent = nullptr;
    C->firstSub = nullptr;
    C->nextSibling = nullptr;
    C->endEvents = nullptr;
    C->waitTimer = 0;
    C->subTimeout = 0;
    C->timeSinceResume = 0;
    C->serialization = nullptr;
    C->compiler = nullptr;
    C->lastResultCount = 0;
    C->pendingNext = nullptr;
    // Run state describes the parent's calls, not the new context.
    C->flags &= ~(VEZ_CTX_PAUSED | VEZ_CTX_DESTROYING | VEZ_CTX_ABORTED | VEZ_CTX_NOT_STARTED |
                  VEZ_CTX_RELEASE_PENDING | VEZ_CTX_DESTROY_PENDING | VEZ_CTX_SCRIPT_THREAD |
                  VEZ_CTX_RELEASE_QUEUED);
    C->stackBase = newStack(C);
    C->stackCapacity = VEZ_INITIAL_STACK;
    C->frameBase = C->top = C->stackBase;
    C->firstFrame = C->lastFrame = nullptr;
    C->depth = 0;
    C->rootThisCaller = vez_MakeNull();
    // A protected call's message filter belongs to the call on the parent
    // and ends with it: the fork gets the callback that filter wraps.
    while (vez_UnwrapMessageFilter(C)) {
    }
    if (C->fileName)
        C->fileName->refcount++;
    if (C->env)
        C->env->refcount++;

    C->prev = nullptr;
    C->next = S->contexts;
    if (S->contexts)
        S->contexts->prev = C;
    S->contexts = C;
    S->contextCount++;
    if (parent->hook)
        parent->hook(parent->hookUser, C, VEZ_HOOK_FORK);
    return C;
}

namespace {

// Destroys now, or marks the context to go when its running calls end. A
// release that arrives while another destroy runs waits for its turn in the
// engine's queue, so that chains of contexts never recurse.
void destroyOrDefer(vez_Context *C, uint32_t pendingFlag)
{
    if (C->flags & (VEZ_CTX_DESTROYING | VEZ_CTX_RELEASE_QUEUED))
        return;
    if (isRunning(C)) {
        // Frames of a running call still point into this record.
        C->flags |= pendingFlag;
        return;
    }
    vez_SharedState *S = C->shared;
    if (pendingFlag == VEZ_CTX_RELEASE_PENDING && S->releasing) {
        C->flags |= VEZ_CTX_RELEASE_QUEUED;
        C->pendingNext = S->pendingContexts;
        S->pendingContexts = C;
        return;
    }
    const bool outermost = vez_BeginRelease(S);
    C->refcount++;  // keep releases made during teardown from re-entering
    if (destroyNow(C))
        return;
    if (outermost)
        vez_EndRelease(C);
}

} // namespace

void vez_DestroyContext(vez_Context *C)
{
    destroyOrDefer(C, VEZ_CTX_DESTROY_PENDING);
}

void vez_ReleaseContext(vez_Context *C)
{
    if (--C->refcount > 0)
        return;
    destroyOrDefer(C, VEZ_CTX_RELEASE_PENDING);
}

void vez_DestroyValueContext(vez_Context *C)
{
    destroyOrDefer(C, VEZ_CTX_RELEASE_PENDING);
}

bool vez_DestroyQueuedContext(vez_Context *C)
{
    if (C->refcount > 0 || (C->flags & VEZ_CTX_DESTROYING))
        return false;  // referenced again meanwhile
    if (isRunning(C)) {
        C->flags |= VEZ_CTX_RELEASE_PENDING;
        return false;
    }
    C->refcount++;
    return destroyNow(C);
}

int vez_ContextCallsDone(vez_Context *C)
{
    const uint32_t pending = C->flags & (VEZ_CTX_RELEASE_PENDING | VEZ_CTX_DESTROY_PENDING);
    if (!pending || isRunning(C))
        return 0;
    C->flags &= ~(VEZ_CTX_RELEASE_PENDING | VEZ_CTX_DESTROY_PENDING);
    if (!(pending & VEZ_CTX_DESTROY_PENDING) && C->refcount > 0)
        return 0;  // referenced again meanwhile
    destroyOrDefer(C, 0);
    return 1;
}

void vez_SetFileName(vez_Context *C, const char *name)
{
    vez_Variable v = vez_MakeNull();
    if (name)
        vez_MakeCString(C, &v, name);
    vez_ReleaseStringSlot(C, &C->fileName);
    C->fileName = name ? v.u.s : nullptr;
}

const char *vez_GetFileName(const vez_Context *C)
{
    return C->fileName ? vez_StringBytes(C->fileName) : nullptr;
}
