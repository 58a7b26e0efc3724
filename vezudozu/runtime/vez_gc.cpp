// Destroying values, the object destructor protocol and the mark-and-sweep
// collector (roots by trial deletion, see vez_gc.h).
#include "vezudozu/runtime/vez_gc.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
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
// be visited, the cells whose holders the counting pass counted, and the
// object list as the counting pass found it (see countReferences).
struct vez_GCWork {
    std::vector<vez_Object *> pending;
    std::vector<vez_ClosureCell *> countedCells;
    std::vector<vez_Object *> listed;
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

// How far ahead of the object being visited the walks over all objects
// fetch: its record this many objects ahead, and what the pass reaches
// through the record half as many ahead (when the record is in). The
// objects lie all over the heap, so a walk that only follows the links
// waits for memory at every object.
constexpr size_t PREFETCH_RECORD_AHEAD = 8;
constexpr size_t PREFETCH_DATA_AHEAD = PREFETCH_RECORD_AHEAD / 2;

// What a pass reads besides the record, fetched ahead with it.
enum class AlsoFetch {
    Nothing,
    Data,         // the object's data (its callbacks run)
    BlockHeader,  // the allocator's header in front of the block (it is freed)
};

void prefetchFor(const vez_Object *o, AlsoFetch also)
{
    switch (also) {
    case AlsoFetch::Nothing:
        break;
    case AlsoFetch::Data:
        __builtin_prefetch(o->data, 1);
        break;
    case AlsoFetch::BlockHeader:
        __builtin_prefetch(reinterpret_cast<const char *>(o) - VEZ_MEM_HEADER, 1);
        break;
    }
}

// Counting pass: for every listed object, the references to it from the
// other listed objects. Objects made meanwhile go to the head of the list,
// before this walk; they are not counted and keep their colour.
//
// The walk also takes the snapshot of the list that the later passes walk
// instead of the links (S->gcWork->listed, newest first). It stays true
// for the whole collection: while S->gcRunning is set no object leaves the
// list (an object whose count drops to 0 stays listed for the sweep, see
// vez_DestroyValue) and new objects only ever go to its head
// (vez_LinkObject). So until the free pass takes objects out, the list is
// the objects made since the snapshot followed by exactly the snapshot, in
// the same order (see forEachListed).
//
// The links themselves can only be followed one after another; they are
// followed PREFETCH_RECORD_AHEAD objects ahead of the counting, so that
// each record is on its way while the objects before it are counted.
void countReferences(vez_SharedState *S)
{
    S->gcPhase = VEZ_GC_COUNTING;
    std::vector<vez_Object *> &listed = S->gcWork->listed;
    listed.clear();
    listed.reserve(static_cast<size_t>(S->objectCount));
    vez_Object *ahead = S->objects;
    for (size_t i = 0; i < PREFETCH_RECORD_AHEAD && ahead; ++i) {
        listed.push_back(ahead);
        ahead = ahead->next;
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        if (ahead) {
            __builtin_prefetch(ahead, 1);
            listed.push_back(ahead);
        }
        if (i + PREFETCH_DATA_AHEAD < listed.size())
            prefetchFor(listed[i + PREFETCH_DATA_AHEAD], AlsoFetch::Data);
        vez_Object *const o = listed[i];
        reportChildren(S, o);
        if (o->metaobject)
            o->metaobject->gcRefs++;
        if (ahead)
            ahead = ahead->next;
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

// Visits, in list order, every object listed when the walk starts: those
// made since the snapshot was taken (at the head, before its first object)
// by the links, then the snapshot's from the vector, fetching ahead. Objects
// made during the walk are not visited, as by a walk from the head over
// the links. An object's successor is read before the object is visited,
// so `visit` may free it.
template <typename Visit>
void forEachListed(vez_SharedState *S, const std::vector<vez_Object *> &listed, AlsoFetch also, Visit visit)
{
    vez_Object *const firstListed = listed.empty() ? nullptr : listed.front();
    for (vez_Object *o = S->objects; o != firstListed;) {
        vez_Object *const next = o->next;
        visit(o);
        o = next;
    }
    const size_t n = listed.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + PREFETCH_RECORD_AHEAD < n)
            __builtin_prefetch(listed[i + PREFETCH_RECORD_AHEAD], 1);
        if (i + PREFETCH_DATA_AHEAD < n)
            prefetchFor(listed[i + PREFETCH_DATA_AHEAD], also);
        visit(listed[i]);
    }
}

// Every object referenced more often than the other objects account for is
// held from outside: a root. Clears the counts on the way.
void markHeldFromOutside(vez_SharedState *S)
{
    const vez_Variable noContext = threadVar(nullptr);
    forEachListed(S, S->gcWork->listed, AlsoFetch::Nothing, [&](vez_Object *o) {
        // More references from objects than the count has means a gcmark
        // that reports what it does not hold; keeping the object is safe.
        if (o->refcount > 0 && o->refcount != o->gcRefs)
            markRoot(S, o, noContext);
        o->gcRefs = 0;
    });
}

// Two passes so that destructors of cycle members still see their peers.
// Objects that destructors make are not destructed; the free pass meets
// them and keeps them by their colour.
int sweepUnmarked(vez_SharedState *S, const std::vector<vez_Object *> &listed)
{
    forEachListed(S, listed, AlsoFetch::Data, [S](vez_Object *o) {
        if (o->colour != S->gcColour) {
            static constexpr char lead[] = "GC DESTRUCT\n";
            destructObject(S->root, o, lead, sizeof lead - 1);
        }
    });
    // Freeing reads a block's allocator header: the object's, or that of
    // the pooled block it takes the place of (one freed shortly before).
    // Taking the object out of the list costs no further miss: the walk
    // goes in list order, so its neighbours are the last object it kept
    // (touched at every step since) and the next one (fetched ahead).
    int freed = 0;
    forEachListed(S, listed, AlsoFetch::BlockHeader, [S, &freed](vez_Object *o) {
        if (o->colour != S->gcColour) {
            vez_FreeObject(S->root, o);
            ++freed;
        }
    });
    return freed;
}

// A pass without a sweep keeps everything: all objects take the current
// colour, so the next collection starts with every one of them unmarked (an
// object left unmarked now would look marked once the colour flips back).
void keepUnmarked(vez_SharedState *S, const std::vector<vez_Object *> &listed)
{
    forEachListed(S, listed, AlsoFetch::Nothing, [S](vez_Object *o) { o->colour = S->gcColour; });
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

namespace {

// Keeps the work lists of a finished collection for the next one, so that
// the snapshot's storage is not taken and given back (and its pages faulted
// in anew) every time. The snapshot may have outgrown the heap by much (a
// collection that freed most of it is followed by one over a small list),
// so storage over twice this collection's list is let go: what is kept is
// at most two pointers for each object the last collection found.
void keepWork(vez_SharedState *S, std::unique_ptr<vez_GCWork> work)
{
    std::vector<vez_Object *> &listed = work->listed;
    if (listed.capacity() > 2 * listed.size())
        std::vector<vez_Object *>().swap(listed);
    listed.clear();
    S->gcSpareWork = work.release();
}

} // namespace

void vez_FreeGCWork(vez_SharedState *S)
{
    delete S->gcSpareWork;
    S->gcSpareWork = nullptr;
}

int vez_CollectGarbage(vez_SharedState *S, int sweep)
{
    // A collection asked for from inside one (a destructor calling the
    // script's collect) would sweep a half-marked heap; it does nothing.
    if (S->gcRunning)
        return 0;
    std::unique_ptr<vez_GCWork> work(S->gcSpareWork ? S->gcSpareWork : new vez_GCWork);
    S->gcSpareWork = nullptr;
    vez_GCWork &lists = *work;
    S->gcWork = &lists;
    S->gcColour ^= 1;
    S->gcRunning = 1;

    countReferences(S);
    markEngineRoots(S);
    markHeldFromOutside(S);
    S->gcPhase = VEZ_GC_IDLE;
    S->gcWork = nullptr;

    int freed = 0;
    if (sweep)
        freed = sweepUnmarked(S, lists.listed);
    else
        keepUnmarked(S, lists.listed);
    S->gcRunning = 0;
    keepWork(S, std::move(work));
    return freed;
}
