// The collector: roots (the engine's and objects held from outside),
// cycles, destructors, objects released mid-sweep, objects made while a
// collection runs, edges, deep chains and threads released during a pass.
#include <algorithm>
#include <string>
#include <vector>

#include "vezudozu/test_engine.h"
#include "vezudozu/vm/vez_frame.h"

namespace {

// What a holder does with an object it makes while a collection runs.
enum class MadeObject { Nothing, Dropped, Kept };

// A test type holding one value; it can be told to let go of it while the
// collector marks it, to make an object then or in its destructor, to keep
// its value from the collector (as a type whose gcmark forgets a child),
// and counts its destructor calls. Its destructor reads the holder it holds
// (its peer in a cycle): holders are too big for the engine's pool of
// object blocks, so a peer freed too early is caught by the address
// sanitizer.
struct Holder {
    vez_Variable held = vez_MakeNull();
    int releaseOnMark = 0;
    // An object made by the gcmark call of this phase (once): dropped, or
    // kept as the held value when there is none yet.
    MadeObject makeOnMark = MadeObject::Nothing;
    vez_GCPhase makeInPhase = VEZ_GC_COUNTING;
    int hideHeld = 0;
    int *destructed = nullptr;
    // An object made by the destructor: dropped, or kept in *keepMadeIn.
    MadeObject makeOnDestruct = MadeObject::Nothing;
    vez_Variable *keepMadeIn = nullptr;
    char unpooled[VEZ_POOLED_INLINE_MAX] = {};
};

// Makes a holder holding nothing into *out.
vez_Object *newHolder(vez_Context *C, vez_Variable *out, int *destructed = nullptr);

const vez_ObjInterface *holderType();

int holderDestruct(vez_Context *C, vez_Object *o)
{
    auto *h = static_cast<Holder *>(o->data);
    if (h->destructed)
        ++*h->destructed;
    if (h->held.type == VT_OBJECT && h->held.u.o->iface == holderType()) {
        const Holder *peer = static_cast<const Holder *>(h->held.u.o->data);
        EXPECT_EQ(peer->releaseOnMark, 0);
    }
    vez_ReleaseValue(C, &h->held);
    if (h->makeOnDestruct != MadeObject::Nothing) {
        vez_Variable fresh;
        newHolder(C, &fresh);
        if (h->makeOnDestruct == MadeObject::Kept)
            *h->keepMadeIn = fresh;
        else
            vez_ReleaseValue(C, &fresh);  // down to 0 while the collector runs
    }
    return 0;
}

int holderMark(vez_Context *C, vez_Object *o)
{
    auto *h = static_cast<Holder *>(o->data);
    if (h->makeOnMark != MadeObject::Nothing && C->shared->gcPhase == h->makeInPhase) {
        vez_Variable fresh;
        newHolder(C, &fresh);
        if (h->makeOnMark == MadeObject::Kept && h->held.type == VT_NULL)
            h->held = fresh;
        else
            vez_ReleaseValue(C, &fresh);  // down to 0 while the collector runs
        h->makeOnMark = MadeObject::Nothing;
    }
    if (h->releaseOnMark) {
        h->releaseOnMark = 0;
        vez_ReleaseValue(C, &h->held);
        return 0;
    }
    if (!h->hideHeld)
        vez_GCMarkValue(C, h->held);
    return 0;
}

const vez_ObjInterface holderInterface = {"holder", holderDestruct, holderMark, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const vez_ObjInterface *holderType() { return &holderInterface; }

vez_Object *newHolder(vez_Context *C, vez_Variable *out, int *destructed)
{
    vez_Object *o = vez_NewObject(C, out, nullptr, &holderInterface, sizeof(Holder));
    Holder fresh;
    fresh.destructed = destructed;
    *static_cast<Holder *>(o->data) = fresh;
    return o;
}

class GCTest : public EngineTest {
protected:
    vez_Object *make(vez_Variable *out, int *destructed = nullptr) { return newHolder(C, out, destructed); }
    static Holder &of(vez_Object *o) { return *static_cast<Holder *>(o->data); }
    static void hold(vez_Object *o, const vez_Variable &v)
    {
        of(o).held = v;
        vez_AddRef(v);
    }

    // Makes a ring of n holders, each holding the next and the last the
    // first; returns the first (the caller's reference).
    vez_Object *ring(int n, vez_Variable *first, int *destructed = nullptr)
    {
        vez_Object *head = make(first, destructed);
        vez_Object *tail = head;
        for (int i = 1; i < n; ++i) {
            vez_Variable next;
            vez_Object *o = make(&next, destructed);
            of(tail).held = next;  // the reference moves in
            tail = o;
        }
        hold(tail, *first);
        return head;
    }

    // Runs a collection, returning (objects freed, "GC DESTRUCT" lines).
    // Besides those lines the sweep may only write "DESTRUCTING" lines, for
    // cycle members destructed while their peers still hold them.
    std::pair<int, int> collect(int sweep = 1)
    {
        ::testing::internal::CaptureStdout();
        int freed = vez_CollectGarbage(S(), sweep);
        const std::string out = ::testing::internal::GetCapturedStdout();
        int lines = 0;
        destructingLines = 0;
        for (size_t at = 0, end; at < out.size(); at = end + 1) {
            end = out.find('\n', at);
            const std::string line = out.substr(at, end - at);
            if (line == "GC DESTRUCT")
                ++lines;
            else if (line.rfind("DESTRUCTING: holder:", 0) == 0)
                ++destructingLines;
            else
                ADD_FAILURE() << "unexpected output: " << line;
        }
        return {freed, lines};
    }
    int destructingLines = 0;
};

TEST_F(GCTest, ReferencedObjectsAreNeverFreed)
{
    vez_Variable a, b;
    vez_Object *oa = make(&a);
    vez_Object *ob = make(&b);
    hold(oa, b);
    vez_ReleaseValue(C, &b);  // b lives only inside a
    EXPECT_EQ(collect(), std::make_pair(0, 0));
    EXPECT_EQ(ob->refcount, 1);
    EXPECT_EQ(oa->colour, S()->gcColour);
    EXPECT_EQ(ob->colour, S()->gcColour);
    vez_ReleaseValue(C, &a);
}

TEST_F(GCTest, UnreachableCyclesAreFreed)
{
    // Two holders holding each other and nothing else; a holder holding
    // itself; a ring of three. Each destructor reads the peer it holds,
    // which the two-pass sweep keeps valid until all are destructed.
    for (int size : {2, 1, 3}) {
        SCOPED_TRACE(size);
        int destructed = 0;
        vez_Variable first;
        ring(size, &first, &destructed);
        const int32_t objects = S()->objectCount;
        vez_ReleaseValue(C, &first);
        EXPECT_EQ(S()->objectCount, objects);  // counting alone keeps them
        EXPECT_EQ(collect(), std::make_pair(size, size));
        EXPECT_EQ(destructed, size);
        EXPECT_EQ(destructingLines, std::max(size - 1, 1));  // all but the last one
        EXPECT_EQ(S()->objectCount, objects - size);
        EXPECT_EQ(collect(), std::make_pair(0, 0));
    }
}

TEST_F(GCTest, CyclesHeldFromOutsideSurvive)
{
    // The native code's counted reference is the only root.
    int destructed = 0;
    vez_Variable first;
    vez_Object *head = ring(2, &first, &destructed);
    vez_Object *second = of(head).held.u.o;
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(collect(), std::make_pair(0, 0));
    EXPECT_EQ(head->refcount, 2);
    EXPECT_EQ(second->refcount, 1);
    EXPECT_EQ(destructed, 0);
    // A reference to the member that is not held by the caller counts too.
    vez_Variable other = of(head).held;
    vez_AddRef(other);
    vez_ReleaseValue(C, &first);
    EXPECT_EQ(collect(), std::make_pair(0, 0));
    vez_ReleaseValue(C, &other);
    EXPECT_EQ(collect(), std::make_pair(2, 2));
    EXPECT_EQ(destructed, 2);
}

TEST_F(GCTest, ChildrenAGCMarkForgetsLookHeldFromOutside)
{
    // hideHeld makes the holder forget its child: the cycle is then kept,
    // never freed while a member is still in use.
    int destructed = 0;
    vez_Variable first;
    vez_Object *head = ring(2, &first, &destructed);
    of(head).hideHeld = 1;
    vez_ReleaseValue(C, &first);
    EXPECT_EQ(collect(), std::make_pair(0, 0));
    of(head).hideHeld = 0;
    EXPECT_EQ(collect(), std::make_pair(2, 2));
    EXPECT_EQ(destructed, 2);
}

TEST_F(GCTest, MetaobjectLinksCountAsReferencesFromObjects)
{
    // a's metaobject holds a: freed together once nothing else holds a.
    vez_Variable a, meta;
    vez_Object *oa = make(&a);
    vez_Object *om = make(&meta);
    vez_SetMetaobject(C, oa, om);
    hold(om, a);
    vez_ReleaseValue(C, &meta);
    EXPECT_EQ(collect(), std::make_pair(0, 0));
    vez_ReleaseValue(C, &a);
    EXPECT_EQ(collect(), std::make_pair(2, 2));
}

TEST_F(GCTest, DeepChainsAreMarkedAndFreedWithoutRecursion)
{
    // A ring 100,000 long: marked from its head, then freed once dropped.
    constexpr int length = 100000;
    int destructed = 0;
    vez_Variable first;
    ring(length, &first, &destructed);
    EXPECT_EQ(collect(), std::make_pair(0, 0));
    vez_ReleaseValue(C, &first);
    EXPECT_EQ(collect(), std::make_pair(length, length));
    EXPECT_EQ(destructed, length);
}

TEST_F(GCTest, ObjectsReleasedWhileMarkingAreSweptInThatPass)
{
    int destructed = 0;
    vez_Variable d, g;
    make(&d, &destructed);
    vez_Object *og = make(&g);  // newer: marked before d is reached
    hold(og, d);
    vez_ReleaseValue(C, &d);
    of(og).releaseOnMark = 1;
    const int32_t objects = S()->objectCount;
    EXPECT_EQ(collect(), std::make_pair(1, 1));
    EXPECT_EQ(destructed, 1);
    EXPECT_EQ(S()->objectCount, objects - 1);
    vez_ReleaseValue(C, &g);
}

TEST_F(GCTest, ObjectReleasedByADestructorWaitsForTheNextPass)
{
    int destructedM = 0, destructedD = 0;
    vez_Variable m, d, g;
    vez_Object *om = make(&m, &destructedM);
    vez_Object *od = make(&d, &destructedD);
    vez_Object *og = make(&g);
    hold(od, m);
    of(od).hideHeld = 1;      // so m looks held from outside and is marked
    vez_ReleaseValue(C, &m);  // m lives in d
    hold(og, d);
    vez_ReleaseValue(C, &d);  // d lives in g, which drops it while marked
    of(og).releaseOnMark = 1;

    EXPECT_EQ(collect(), std::make_pair(1, 1));  // d only
    EXPECT_EQ(destructedD, 1);
    EXPECT_EQ(destructedM, 0);
    EXPECT_EQ(om->refcount, 0);  // released by d's destructor, still listed
    EXPECT_EQ(collect(), std::make_pair(1, 1));  // now m
    EXPECT_EQ(destructedM, 1);
    vez_ReleaseValue(C, &g);
}

TEST_F(GCTest, ObjectMadeWhileMarkingSurvivesThatPass)
{
    vez_Variable g;
    vez_Object *og = make(&g);
    of(og).makeOnMark = MadeObject::Dropped;
    const int32_t objects = S()->objectCount;
    EXPECT_EQ(collect(), std::make_pair(0, 0));
    EXPECT_EQ(S()->objectCount, objects + 1);
    EXPECT_EQ(collect(), std::make_pair(1, 1));
    EXPECT_EQ(S()->objectCount, objects);

    // Kept by its maker, it lives on as any held object.
    of(og).makeOnMark = MadeObject::Kept;
    EXPECT_EQ(collect(), std::make_pair(0, 0));
    ASSERT_EQ(of(og).held.type, VT_OBJECT);
    EXPECT_EQ(of(og).held.u.o->refcount, 1);
    EXPECT_EQ(collect(), std::make_pair(0, 0));
    EXPECT_EQ(S()->objectCount, objects + 1);
    vez_ReleaseValue(C, &g);
}

TEST_F(GCTest, ObjectsMadeAnyTimeDuringACollectionSurviveIt)
{
    // Made by a gcmark call while the collector counts or marks, or by a
    // destructor while it sweeps: the new object goes to the head of the
    // list, where no walk under way meets it, takes the current colour and
    // outlives that collection. Dropped (its count at 0 meanwhile), it goes
    // with the next one; kept, it lives on. The counts the passes took are
    // all back at 0 after each collection, the new object's included.
    enum class MadeBy { Counting, Marking, Destructor };
    struct Case {
        const char *name;
        MadeBy by;
        MadeObject made;
    };
    const Case cases[] = {
        {"counting, dropped", MadeBy::Counting, MadeObject::Dropped},
        {"counting, kept", MadeBy::Counting, MadeObject::Kept},
        {"marking, dropped", MadeBy::Marking, MadeObject::Dropped},
        {"marking, kept", MadeBy::Marking, MadeObject::Kept},
        {"destructor, dropped", MadeBy::Destructor, MadeObject::Dropped},
        {"destructor, kept", MadeBy::Destructor, MadeObject::Kept},
    };
    auto expectCountsCleared = [&] {
        for (const vez_Object *o = S()->objects; o; o = o->next)
            EXPECT_EQ(o->gcRefs, 0) << (o->iface && o->iface->name ? o->iface->name : "?");
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t objects = S()->objectCount;
        vez_Variable holder = vez_MakeNull(), kept = vez_MakeNull();
        int garbage = 0;  // what the first collection frees
        if (c.by == MadeBy::Destructor) {
            vez_Variable first;
            vez_Object *cycle = ring(1, &first);
            of(cycle).makeOnDestruct = c.made;
            of(cycle).keepMadeIn = &kept;
            vez_ReleaseValue(C, &first);
            garbage = 1;
        } else {
            vez_Object *oh = make(&holder);  // held from outside
            of(oh).makeOnMark = c.made;
            of(oh).makeInPhase = c.by == MadeBy::Counting ? VEZ_GC_COUNTING : VEZ_GC_MARKING;
        }
        const int32_t holders = holder.type == VT_OBJECT ? 1 : 0;
        EXPECT_EQ(collect(), std::make_pair(garbage, garbage));
        EXPECT_EQ(S()->objectCount, objects + holders + 1);
        expectCountsCleared();
        if (c.made == MadeObject::Kept && c.by != MadeBy::Destructor) {
            ASSERT_EQ(of(holder.u.o).held.type, VT_OBJECT);
            EXPECT_EQ(of(holder.u.o).held.u.o->refcount, 1);
        }
        if (c.made == MadeObject::Kept && c.by == MadeBy::Destructor) {
            ASSERT_EQ(kept.type, VT_OBJECT);
            EXPECT_EQ(kept.u.o->refcount, 1);
            EXPECT_EQ(kept.u.o->colour, S()->gcColour);
        }
        const int dropped = c.made == MadeObject::Dropped ? 1 : 0;
        EXPECT_EQ(collect(), std::make_pair(dropped, dropped));
        EXPECT_EQ(S()->objectCount, objects + holders + 1 - dropped);
        expectCountsCleared();
        EXPECT_EQ(collect(), std::make_pair(0, 0));
        vez_ReleaseValue(C, &holder);  // with the object it keeps
        vez_ReleaseValue(C, &kept);
        EXPECT_EQ(S()->objectCount, objects);
    }
}

TEST_F(GCTest, SweepZeroOnlyRecolours)
{
    vez_Variable g, d;
    vez_Object *og = make(&g);
    make(&d);
    hold(og, d);
    vez_ReleaseValue(C, &d);
    of(og).releaseOnMark = 1;
    vez_Variable first;
    ring(2, &first);
    vez_ReleaseValue(C, &first);  // an unreachable cycle
    const int32_t objects = S()->objectCount;
    EXPECT_EQ(collect(0), std::make_pair(0, 0));
    EXPECT_EQ(S()->objectCount, objects);  // d (count 0) is left for later
    EXPECT_EQ(og->colour, S()->gcColour);
    // The next collection frees both, whatever colour the pass left.
    EXPECT_EQ(collect(), std::make_pair(3, 3));
    vez_ReleaseValue(C, &g);
}

TEST_F(GCTest, ReleasesDuringACollectionAreDeferredButStringsDie)
{
    const int32_t strings = S()->stringTable.count;
    vez_Variable s = str("transient");
    vez_Variable o;
    vez_Object *obj = make(&o);
    S()->gcRunning = 1;
    vez_ReleaseValue(C, &s);
    EXPECT_EQ(S()->stringTable.count, strings);  // strings never wait
    vez_ReleaseValue(C, &o);
    EXPECT_EQ(obj->refcount, 0);                 // objects do
    S()->gcRunning = 0;
    EXPECT_EQ(collect(), std::make_pair(1, 1));
}

TEST_F(GCTest, StackItemsAndFrameClosuresAreRoots)
{
    vez_Variable onStack, inClosure;
    make(&onStack);
    vez_Object *closure = make(&inClosure);
    *C->top++ = onStack;  // the stack takes this reference
    vez_CallFrame *frame = vez_AllocFrame(C);
    frame->closure = closure;  // and the frame this one
    C->firstFrame = C->lastFrame = frame;
    // Counts dropped to 0 while a pass runs (as in a destructor) leave only
    // the stack and the frame to keep them.
    S()->gcRunning = 1;
    onStack.u.o->refcount = 0;
    closure->refcount = 0;
    S()->gcRunning = 0;
    EXPECT_EQ(collect(), std::make_pair(0, 0));
    onStack.u.o->refcount = 1;
    closure->refcount = 1;
    C->firstFrame = C->lastFrame = nullptr;
    vez_ReturnFrame(C, frame);
    vez_ReleaseValue(C, &inClosure);
    --C->top;
    vez_ReleaseValue(C, C->top);
}

TEST_F(GCTest, MetaobjectsAreMarkedAndEdgesReported)
{
    struct Edge {
        vez_Object *child;
        uint32_t parentType;
        void *parent;
    };
    std::vector<Edge> edges;
    S()->gcEdge = [](vez_Context *, void *user, vez_Object *child, const vez_Variable *parent) {
        static_cast<std::vector<Edge> *>(user)->push_back({child, parent->type, parent->u.p});
    };
    S()->gcEdgeUser = &edges;

    vez_Variable a, b, meta;
    vez_Object *oa = make(&a);
    vez_Object *ob = make(&b);
    vez_Object *om = make(&meta);
    hold(oa, b);
    vez_SetMetaobject(C, oa, om);
    vez_ReleaseValue(C, &b);
    vez_ReleaseValue(C, &meta);
    EXPECT_EQ(collect(), std::make_pair(0, 0));

    auto has = [&](vez_Object *child, uint32_t type, void *parent) {
        for (const Edge &e : edges)
            if (e.child == child && e.parentType == type && e.parent == parent)
                return true;
        return false;
    };
    EXPECT_TRUE(has(ob, VT_OBJECT, oa));   // member edge
    EXPECT_TRUE(has(om, VT_OBJECT, oa));   // metaobject edge
    EXPECT_TRUE(has(oa, VT_THREAD, nullptr));  // a root by its count
    S()->gcEdge = nullptr;
    vez_ReleaseValue(C, &a);
}

TEST_F(GCTest, ReleasingTheLastThreadValueDuringAPassDestroysTheContext)
{
    vez_Context *F = vez_ForkContext(C);
    vez_Variable thread;
    thread.type = VT_THREAD;
    thread.u.t = F;
    vez_Variable g;
    vez_Object *og = make(&g);
    hold(og, thread);
    of(og).releaseOnMark = 1;
    EXPECT_EQ(S()->contextCount, 2);
    collect();
    EXPECT_EQ(S()->contextCount, 1);
    vez_ReleaseValue(C, &g);
}

TEST_F(GCTest, DestroyValueOfAnObjectDuringACollectionWaits)
{
    vez_Variable o;
    vez_Object *obj = make(&o);
    const int32_t objects = S()->objectCount;
    S()->gcRunning = 1;
    vez_ReleaseValue(C, &o);
    EXPECT_EQ(S()->objectCount, objects);
    EXPECT_EQ(obj->refcount, 0);
    S()->gcRunning = 0;
    // A nested request for a collection during one does nothing.
    S()->gcRunning = 1;
    EXPECT_EQ(vez_CollectGarbage(S()), 0);
    S()->gcRunning = 0;
    EXPECT_EQ(collect(), std::make_pair(1, 1));
}

} // namespace
