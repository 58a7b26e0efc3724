// The collector: roots, cycles, destructors, objects released mid-sweep,
// objects made while marking, edges, and threads released during a pass.
#include <vector>

#include "vezudozu/test_engine.h"

namespace {

// A test type holding one value; it can be told to let go of it while the
// collector marks it, and counts its destructor calls.
struct Holder {
    vez_Variable held;
    int releaseOnMark;
    int makeOnMark;
    int *destructed;
};

int holderDestruct(vez_Context *C, vez_Object *o)
{
    auto *h = static_cast<Holder *>(o->data);
    if (h->destructed)
        ++*h->destructed;
    vez_ReleaseValue(C, &h->held);
    return 0;
}

const vez_ObjInterface *holderType();

int holderMark(vez_Context *C, vez_Object *o)
{
    auto *h = static_cast<Holder *>(o->data);
    if (h->makeOnMark) {
        h->makeOnMark = 0;
        vez_Variable fresh;
        vez_NewObject(C, &fresh, nullptr, holderType(), sizeof(Holder));
        *static_cast<Holder *>(fresh.u.o->data) = Holder{vez_MakeNull(), 0, 0, nullptr};
        vez_ReleaseValue(C, &fresh);  // down to 0 while the collector runs
    }
    if (h->releaseOnMark) {
        h->releaseOnMark = 0;
        vez_ReleaseValue(C, &h->held);
        return 0;
    }
    if (h->held.type == VT_OBJECT)
        vez_GCMarkChild(C, h->held.u.o);
    return 0;
}

const vez_ObjInterface holderInterface = {"holder", holderDestruct, holderMark, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const vez_ObjInterface *holderType() { return &holderInterface; }

class GCTest : public EngineTest {
protected:
    vez_Object *make(vez_Variable *out, int *destructed = nullptr)
    {
        vez_Object *o = vez_NewObject(C, out, nullptr, &holderInterface, sizeof(Holder));
        *static_cast<Holder *>(o->data) = Holder{vez_MakeNull(), 0, 0, destructed};
        return o;
    }
    static Holder &of(vez_Object *o) { return *static_cast<Holder *>(o->data); }
    static void hold(vez_Object *o, const vez_Variable &v)
    {
        of(o).held = v;
        vez_AddRef(v);
    }

    // Runs a collection, returning (objects freed, "GC DESTRUCT" lines).
    std::pair<int, int> collect(int sweep = 1)
    {
        ::testing::internal::CaptureStdout();
        int freed = vez_CollectGarbage(S(), sweep);
        std::string out = ::testing::internal::GetCapturedStdout();
        int lines = 0;
        for (size_t at = 0; (at = out.find("GC DESTRUCT\n", at)) != std::string::npos; at += 12)
            ++lines;
        EXPECT_EQ(out.size(), 12u * static_cast<size_t>(lines)) << out;
        return {freed, lines};
    }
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

TEST_F(GCTest, CyclesAreLeftAlone)
{
    int destructed = 0;
    vez_Variable a, b;
    vez_Object *oa = make(&a, &destructed);
    vez_Object *ob = make(&b, &destructed);
    hold(oa, b);
    hold(ob, a);
    const int32_t objects = S()->objectCount;
    vez_ReleaseValue(C, &a);
    vez_ReleaseValue(C, &b);
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(collect(), std::make_pair(0, 0));
    EXPECT_EQ(oa->refcount, 1);
    EXPECT_EQ(ob->refcount, 1);
    EXPECT_EQ(S()->objectCount, objects);
    EXPECT_EQ(destructed, 0);
    // Break the cycle by hand so the engine ends clean.
    vez_Variable inA = of(oa).held;
    of(oa).held = vez_MakeNull();
    vez_ReleaseValue(C, &inA);
    EXPECT_EQ(destructed, 2);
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
    of(og).makeOnMark = 1;
    const int32_t objects = S()->objectCount;
    EXPECT_EQ(collect(), std::make_pair(0, 0));
    EXPECT_EQ(S()->objectCount, objects + 1);
    EXPECT_EQ(collect(), std::make_pair(1, 1));
    EXPECT_EQ(S()->objectCount, objects);
    vez_ReleaseValue(C, &g);
}

TEST_F(GCTest, SweepZeroOnlyRecolours)
{
    vez_Variable g, d;
    vez_Object *og = make(&g);
    make(&d);
    hold(og, d);
    vez_ReleaseValue(C, &d);
    of(og).releaseOnMark = 1;
    const int32_t objects = S()->objectCount;
    EXPECT_EQ(collect(0), std::make_pair(0, 0));
    EXPECT_EQ(S()->objectCount, objects);  // d (count 0) is left for later
    EXPECT_EQ(og->colour, S()->gcColour);
    EXPECT_EQ(collect(), std::make_pair(1, 1));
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
    vez_PoolFrame(C, frame);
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
