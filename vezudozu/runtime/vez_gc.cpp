// Destroying values, the object destructor protocol and the mark-and-sweep
// collector (roots by trial deletion, see vez_gc.h).
#include "vezudozu/runtime/vez_gc.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/runtime/vez_release.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/types/vez_closure.h"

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

namespace {

// Writes `lead` and, when the object is still referenced, the line
// "DESTRUCTING: <type>:<count>\n" on standard output, as printf would write
// it. A sweep writes both for every object it frees, so they are put
// together here and written at once.
void printDestructing(const char *lead, size_t leadLength, const vez_Object *obj)
{
    static constexpr char prefix[] = "DESTRUCTING: ";
    const char *typeName = obj->iface && obj->iface->name ? obj->iface->name : "<unnamed>";
    char line[160];
    if (obj->refcount <= 0) {
        if (leadLength)
            std::fwrite(lead, 1, leadLength, stdout);
        return;
    }
    const size_t nameLength = std::strlen(typeName);
    if (leadLength + nameLength > sizeof line - sizeof prefix - 16) {
        std::fwrite(lead, 1, leadLength, stdout);
        std::printf("DESTRUCTING: %s:%i\n", typeName, obj->refcount);
        return;
    }
    char *p = line;
    std::memcpy(p, lead, leadLength);
    p += leadLength;
    std::memcpy(p, prefix, sizeof prefix - 1);
    p += sizeof prefix - 1;
    std::memcpy(p, typeName, nameLength);
    p += nameLength;
    *p++ = ':';
    p = std::to_chars(p, line + sizeof line - 1, obj->refcount).ptr;
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<size_t>(p - line), stdout);
}

// Destructs the object after writing `lead` (see printDestructing).
void destructObject(vez_Context *C, vez_Object *obj, const char *lead, size_t leadLength)
{
    printDestructing(lead, leadLength, obj);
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

}  // namespace

void vez_DestructObject(vez_Context *C, vez_Object *obj)
{
    destructObject(C, obj, "", 0);
}

void vez_DestroyObject(vez_Context *C, vez_Object *obj)
{
    vez_DestructObject(C, obj);
    vez_FreeObject(C, obj);
}

// Work lists of one collection: objects marked whose children are still to
// be visited, and the cells whose holders the counting pass counted.
struct vez_GCWork {
    std::vector<vez_Object *> pending;
    std::vector<vez_ClosureCell *> countedCells;
};

namespace {

// Gives the object the current colour and queues it for its children.
void markAndQueue(vez_SharedState *S, vez_Object *obj)
{
    obj->colour = S->gcColour;
    S->gcWork->pending.push_back(obj);
}

// Runs the object's gcmark callback with the object as the current parent.
void reportChildren(vez_SharedState *S, vez_Object *obj)
{
    if (!obj->iface || !obj->iface->gcmark)
        return;
    vez_Object *savedParent = S->gcParent;
    S->gcParent = obj;
    vez_Context *root = S->root;
    onEmptyFrame(root, [&] { return obj->iface->gcmark(root, obj); });
    S->gcParent = savedParent;
}

// Visits the children of every queued object until none is left.
void drain(vez_SharedState *S)
{
    std::vector<vez_Object *> &pending = S->gcWork->pending;
    while (!pending.empty()) {
        vez_Object *obj = pending.back();
        pending.pop_back();
        reportChildren(S, obj);
        if (vez_Object *meta = obj->metaobject) {
            reportEdge(S, meta, vez_MakeObjectVar(obj));
            if (meta->colour != S->gcColour)
                markAndQueue(S, meta);
        }
    }
}

// A root: reported, then marked with all it reaches.
void markRoot(vez_SharedState *S, vez_Object *obj, const vez_Variable &parent)
{
    if (!obj)
        return;
    reportEdge(S, obj, parent);
    if (obj->colour != S->gcColour) {
        markAndQueue(S, obj);
        drain(S);
    }
}

// Counting pass: for every listed object, the references to it from the
// other listed objects. Objects made meanwhile go to the head of the list,
// before this walk; they are not counted and keep their colour.
void countReferences(vez_SharedState *S)
{
    S->gcPhase = VEZ_GC_COUNTING;
    for (vez_Object *o = S->objects; o; o = o->next) {
        reportChildren(S, o);
        if (o->metaobject)
            o->metaobject->gcRefs++;
    }
    for (vez_ClosureCell *cell : S->gcWork->countedCells)
        cell->gcHolders = 0;
    S->gcWork->countedCells.clear();
    S->gcPhase = VEZ_GC_MARKING;
}

// The engine's own roots.
void markEngineRoots(vez_SharedState *S)
{
    if (S->arrayInterface.type == VT_OBJECT)
        markRoot(S, S->arrayInterface.u.o, threadVar(S->root));
    vez_GCMarkValue(S->root, S->registry);
    vez_GCMarkValue(S->root, S->includes);
    vez_GCMarkValue(S->root, S->symbols);
    drain(S);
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
        drain(S);
    }
}

// Every object referenced more often than the other objects account for is
// held from outside: a root. Clears the counts on the way.
void markHeldFromOutside(vez_SharedState *S)
{
    const vez_Variable noContext = threadVar(nullptr);
    for (vez_Object *o = S->objects; o; o = o->next) {
        // More references from objects than the count has means a gcmark
        // that reports what it does not hold; keeping the object is safe.
        if (o->refcount > 0 && o->refcount != o->gcRefs)
            markRoot(S, o, noContext);
        o->gcRefs = 0;
    }
}

// Two passes so that destructors of cycle members still see their peers.
int sweepUnmarked(vez_SharedState *S)
{
    int freed = 0;
    for (vez_Object *o = S->objects; o; o = o->next) {
        if (o->colour != S->gcColour) {
            static constexpr char lead[] = "GC DESTRUCT\n";
            destructObject(S->root, o, lead, sizeof lead - 1);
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
    return freed;
}

// A pass without a sweep keeps everything: all objects take the current
// colour, so the next collection starts with every one of them unmarked (an
// object left unmarked now would look marked once the colour flips back).
void keepUnmarked(vez_SharedState *S)
{
    for (vez_Object *o = S->objects; o; o = o->next)
        o->colour = S->gcColour;
}

} // namespace

void vez_GCMarkObject(vez_SharedState *S, vez_Object *obj)
{
    if (!obj)
        return;
    vez_GCWork local;
    const bool ownWork = !S->gcWork;
    if (ownWork)
        S->gcWork = &local;
    const uint8_t savedPhase = S->gcPhase;
    S->gcPhase = VEZ_GC_MARKING;
    markAndQueue(S, obj);
    drain(S);
    S->gcPhase = savedPhase;
    if (ownWork)
        S->gcWork = nullptr;
}

void vez_GCMarkChild(vez_Context *C, vez_Object *obj)
{
    if (!obj)
        return;
    vez_SharedState *S = C->shared;
    if (S->gcPhase == VEZ_GC_COUNTING) {
        obj->gcRefs++;
        return;
    }
    reportEdge(S, obj, vez_MakeObjectVar(S->gcParent));
    if (obj->colour == S->gcColour)
        return;
    if (S->gcWork)
        markAndQueue(S, obj);
    else
        vez_GCMarkObject(S, obj);
}

void vez_GCMarkCell(vez_Context *C, vez_ClosureCell *cell)
{
    if (!cell || cell->value.type != VT_OBJECT)
        return;
    vez_SharedState *S = C->shared;
    if (S->gcPhase != VEZ_GC_COUNTING) {
        vez_GCMarkChild(C, cell->value.u.o);
        return;
    }
    if (cell->gcHolders++ == 0)
        S->gcWork->countedCells.push_back(cell);
    if (cell->gcHolders == cell->refcount)
        cell->value.u.o->gcRefs++;
}

int vez_CollectGarbage(vez_SharedState *S, int sweep)
{
    // A collection asked for from inside one (a destructor calling the
    // script's collect) would sweep a half-marked heap; it does nothing.
    if (S->gcRunning)
        return 0;
    vez_GCWork work;
    S->gcWork = &work;
    S->gcColour ^= 1;
    S->gcRunning = 1;

    countReferences(S);
    markEngineRoots(S);
    markHeldFromOutside(S);
    S->gcPhase = VEZ_GC_IDLE;
    S->gcWork = nullptr;

    int freed = 0;
    if (sweep)
        freed = sweepUnmarked(S);
    else
        keepUnmarked(S);
    S->gcRunning = 0;
    return freed;
}
