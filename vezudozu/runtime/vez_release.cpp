// The queue of objects and contexts waiting to be destroyed (see
// vez_release.h for why and for the invariants).
#include "vezudozu/runtime/vez_release.h"

#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/vm/vez_engine.h"

namespace {

// The items in front of `older` were queued by the destroy that just ran,
// newest first: turn them round so that the first queued goes first.
template <typename T, typename Link>
void putNewestLast(T **head, T *older, Link link)
{
    T *reversed = older;
    T *item = *head;
    while (item != older) {
        T *next = link(item);
        link(item) = reversed;
        reversed = item;
        item = next;
    }
    *head = reversed;
}

vez_Object *&objectLink(vez_Object *o)
{
    return o->next;
}

vez_Context *&contextLink(vez_Context *c)
{
    return c->pendingNext;
}

// Destructors need a context with a stack; one destroyed meanwhile has
// none, and the engine's root is then a live one.
vez_Context *liveContext(vez_Context *C)
{
    return C->stackBase ? C : C->shared->root;
}

} // namespace

bool vez_BeginRelease(vez_SharedState *S)
{
    if (S->releasing)
        return false;
    S->releasing = 1;
    return true;
}

bool vez_DrainReleases(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    for (;;) {
        vez_Object *const olderObjects = S->pendingObjects;
        vez_Context *const olderContexts = S->pendingContexts;
        if (vez_Object *obj = olderObjects) {
            S->pendingObjects = obj->next;
            vez_Object *const rest = S->pendingObjects;
            // Out of the list while it is destructed, so that a collection
            // its destructor starts cannot take it too.
            vez_Context *const live = liveContext(C);
            vez_DestructObject(live, obj);
            vez_LinkObject(S, obj);
            vez_FreeObject(live, obj);
            putNewestLast(&S->pendingObjects, rest, objectLink);
            putNewestLast(&S->pendingContexts, olderContexts, contextLink);
        } else if (vez_Context *ctx = olderContexts) {
            S->pendingContexts = ctx->pendingNext;
            ctx->pendingNext = nullptr;
            ctx->flags &= ~VEZ_CTX_RELEASE_QUEUED;
            vez_Context *const rest = S->pendingContexts;
            if (vez_DestroyQueuedContext(ctx))
                return true;
            putNewestLast(&S->pendingObjects, static_cast<vez_Object *>(nullptr), objectLink);
            putNewestLast(&S->pendingContexts, rest, contextLink);
        } else {
            return false;
        }
    }
}

void vez_EndRelease(vez_Context *C)
{
    // Everything waiting was queued by the one outermost destroy.
    vez_SharedState *S = C->shared;
    putNewestLast(&S->pendingObjects, static_cast<vez_Object *>(nullptr), objectLink);
    putNewestLast(&S->pendingContexts, static_cast<vez_Context *>(nullptr), contextLink);
    if (!vez_DrainReleases(C))
        S->releasing = 0;
}

void vez_DestroyObjectOrQueue(vez_Context *C, vez_Object *obj)
{
    vez_SharedState *S = C->shared;
    vez_UnlinkObject(S, obj);
    obj->next = S->pendingObjects;
    S->pendingObjects = obj;
    if (vez_BeginRelease(S))
        vez_EndRelease(C);
}
