// Destroying values, the object destructor protocol and the mark-and-sweep
// collector.
#include "vezudozu/runtime/vez_gc.h"

#include <cstdio>
#include <vector>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/runtime/vez_release.h"
#include "vezudozu/runtime/vez_string.h"

// Last release of a thread value (vez_context.cpp).
void vez_DestroyValueContext(vez_Context *C);

namespace {

// Releases the items above `keep` (stack positions survive reallocation
// because they are kept as offsets by the callers).
void popToOffset(vez_Context *C, ptrdiff_t keep)
{
    while (C->top - C->stackBase > keep) {
        --C->top;
        vez_ReleaseValue(C, C->top);
    }
}

// Runs fn on an empty frame of C and drops whatever it left.
template <typename Fn>
int onEmptyFrame(vez_Context *C, Fn fn)
{
    const ptrdiff_t savedBase = C->frameBase - C->stackBase;
    const ptrdiff_t savedTop = C->top - C->stackBase;
    C->frameBase = C->top;
    int r = fn();
    popToOffset(C, savedTop);
    C->frameBase = C->stackBase + savedBase;
    return r;
}

void reportEdge(vez_SharedState *S, vez_Object *child, const vez_Variable &parent)
{
    if (S->gcEdge)
        S->gcEdge(S->root, S->gcEdgeUser, child, &parent);
}

vez_Variable threadVar(vez_Context *C)
{
    vez_Variable v;
    v.type = VT_THREAD;
    v.u.t = C;
    return v;
}

void markRoot(vez_SharedState *S, vez_Object *obj, const vez_Variable &parent)
{
    if (!obj)
        return;
    reportEdge(S, obj, parent);
    if (obj->colour != S->gcColour)
        vez_GCMarkObject(S, obj);
}

void markRootVar(vez_SharedState *S, const vez_Variable &v)
{
    if (v.type == VT_OBJECT)
        vez_GCMarkChild(S->root, v.u.o);
}

} // namespace

void vez_DestroyValue(vez_Context *C, vez_Variable *v)
{
    switch (v->type) {
    case VT_STRING:
        vez_FreeString(C, v->u.s);
        break;
    case VT_FUNC:
        vez_FreeFunction(C, v->u.f);
        break;
    case VT_OBJECT:
        // During a collection the object stays listed; a sweep frees it.
        if (C->shared->gcRunning)
            break;
        vez_DestroyObjectOrQueue(C, v->u.o);
        break;
    case VT_THREAD:
        vez_DestroyValueContext(v->u.t);
        break;
    default:
        break;
    }
}

void vez_DestructObject(vez_Context *C, vez_Object *obj)
{
    const char *typeName = obj->iface && obj->iface->name ? obj->iface->name : "<unnamed>";
    if (obj->refcount > 0)
        std::printf("DESTRUCTING: %s:%i\n", typeName, obj->refcount);
    if (obj->iface && obj->iface->destruct) {
        int r = onEmptyFrame(C, [&] { return obj->iface->destruct(C, obj); });
        if (r < 0)
            vez_Msg(C, VEZ_ERROR, "failed to call the destructor");
    }
    if (obj->metaobject) {
        vez_Variable meta = vez_MakeObjectVar(obj->metaobject);
        obj->metaobject = nullptr;
        vez_ReleaseValue(C, &meta);
    }
}

void vez_DestroyObject(vez_Context *C, vez_Object *obj)
{
    vez_DestructObject(C, obj);
    vez_FreeObject(C, obj);
}

void vez_GCMarkObject(vez_SharedState *S, vez_Object *obj)
{
    while (obj) {
        obj->colour = S->gcColour;  // first, so cycles end here
        if (obj->iface && obj->iface->gcmark) {
            vez_Object *savedParent = S->gcParent;
            S->gcParent = obj;
            vez_Context *root = S->root;
            onEmptyFrame(root, [&] { return obj->iface->gcmark(root, obj); });
            S->gcParent = savedParent;
        }
        vez_Object *meta = obj->metaobject;
        if (!meta)
            break;
        reportEdge(S, meta, vez_MakeObjectVar(obj));
        if (meta->colour == S->gcColour)
            break;
        obj = meta;
    }
}

void vez_GCMarkChild(vez_Context *C, vez_Object *obj)
{
    if (!obj)
        return;
    vez_SharedState *S = C->shared;
    reportEdge(S, obj, vez_MakeObjectVar(S->gcParent));
    if (obj->colour != S->gcColour)
        vez_GCMarkObject(S, obj);
}

int vez_CollectGarbage(vez_SharedState *S, int sweep)
{
    // A collection asked for from inside one (a destructor calling the
    // script's collect) would sweep a half-marked heap; it does nothing.
    if (S->gcRunning)
        return 0;
    int freed = 0;
    S->gcColour ^= 1;
    S->gcRunning = 1;

    if (S->arrayInterface.type == VT_OBJECT)
        markRoot(S, S->arrayInterface.u.o, threadVar(S->root));
    markRootVar(S, S->registry);
    markRootVar(S, S->includes);
    markRootVar(S, S->symbols);
    // A gcmark callback may destroy a context (releasing the last thread
    // value on it), so walk a snapshot. A context destroyed meanwhile is a
    // pooled record (the running one keeps the engine alive) holding
    // nothing, so visiting it marks nothing.
    std::vector<vez_Context *> contexts;
    contexts.reserve(static_cast<size_t>(S->contextCount));
    for (vez_Context *C = S->contexts; C; C = C->next)
        contexts.push_back(C);
    for (vez_Context *C : contexts) {
        const vez_Variable parent = threadVar(C);
        // By index: gcmark callbacks run on the root context's stack and
        // may move it.
        for (ptrdiff_t i = 0; C->stackBase && i < C->top - C->stackBase; ++i)
            if (C->stackBase[i].type == VT_OBJECT)
                markRoot(S, C->stackBase[i].u.o, parent);
        for (vez_CallFrame *f = C->firstFrame; f; f = f->next)
            markRoot(S, f->closure, parent);
        vez_GCMarkChild(S->root, C->env);
        vez_GCMarkChild(S->root, C->endEvents);
    }
    const vez_Variable noContext = threadVar(nullptr);
    for (vez_Object *o = S->objects; o; o = o->next)
        if (o->refcount > 0)
            markRoot(S, o, noContext);

    if (sweep) {
        for (vez_Object *o = S->objects; o; o = o->next) {
            if (o->colour != S->gcColour) {
                std::printf("GC DESTRUCT\n");
                vez_DestructObject(S->root, o);
            }
        }
        for (vez_Object *o = S->objects; o;) {
            vez_Object *next = o->next;
            if (o->colour != S->gcColour) {
                vez_FreeObject(S->root, o);
                ++freed;
            }
            o = next;
        }
    }
    S->gcRunning = 0;
    return freed;
}
