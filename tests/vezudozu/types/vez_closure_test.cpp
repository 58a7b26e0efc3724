// Closure objects: shared cells, destruction, marking and the dump.
#include "vezudozu/corelib_fixture.h"

namespace {

class ClosureTest : public CoreLibTest {
protected:
    // A closure of a fresh, named script function with `count` new cells.
    vez_ClosureCell **makeClosure(vez_Variable *out, uint64_t count)
    {
        // The closure under test wraps this function, and the dump shows it by the name set here.
        vez_Function *f = vez_AllocFunction(C, 0, 1);
        vez_Variable name;
        vez_MakeCString(C, &name, "counter");
        // name is not released here because the function keeps that reference for its name.
        f->name = name.u.s;
        vez_Variable fn;
        fn.type = VT_FUNC;
        fn.u.f = f;
        // MakeClosure returns the closure's cell slots unfilled; the loop below gives each slot a
        // new cell whose refcount is 1.
        vez_ClosureCell **cells = vez_MakeClosure(C, out, &fn, count);
        vez_ReleaseValue(C, &fn);  // the closure holds the function
        for (uint64_t i = 0; i < count; ++i)
            cells[i] = vez_NewClosureCell(C);
        return cells;
    }
};

TEST_F(ClosureTest, HoldsItsFunctionAndCells)
{
    vez_Variable c;
    vez_ClosureCell **cells = makeClosure(&c, 2);
    vez_ClosureData *d = vez_GetClosureData(c.u.o);
    EXPECT_EQ(d->count, 2u);
    EXPECT_EQ(d->function.type, VT_FUNC);
    // A function refcount of 1 means only the closure still holds it once the local variable was
    // released.
    EXPECT_EQ(d->function.u.f->refcount, 1);
    EXPECT_EQ(cells[0]->refcount, 1);
    EXPECT_EQ(c.u.o->inlineSize, 24u + 16u);
    vez_ReleaseValue(C, &c);
}

TEST_F(ClosureTest, SharedCellOutlivesOneClosure)
{
    vez_Variable a, b;
    vez_ClosureCell **ca = makeClosure(&a, 1);
    vez_ClosureCell **cb = makeClosure(&b, 1);
    // b's own cell is released and replaced by a's cell, with the count raised to 2 by hand.
    // Releasing a then drops it to 1 and leaves the captured string intact.
    vez_ReleaseClosureCell(C, cb[0]);
    cb[0] = ca[0];
    ca[0]->refcount++;
    vez_MakeCString(C, &ca[0]->value, "captured");
    vez_ClosureCell *shared = ca[0];
    vez_ReleaseValue(C, &a);
    EXPECT_EQ(shared->refcount, 1);
    EXPECT_EQ(shared->value.type, VT_STRING);
    vez_ReleaseValue(C, &b);  // frees the cell and its value (no leak report)
}

TEST_F(ClosureTest, CollectorKeepsObjectsInCells)
{
    vez_Variable c;
    vez_ClosureCell **cells = makeClosure(&c, 1);
    vez_Variable d;
    vez_CreateDict(C, &d, 0);
    // The dict survives the collection and carries the current gcColour, so it was reached through
    // the cell. Releasing the closure frees two objects, the closure and the dict.
    cells[0]->value = d;  // the cell takes the reference
    const int32_t objects = C->shared->objectCount;
    EXPECT_EQ(vez_CollectGarbage(C->shared, 1), 0);
    EXPECT_EQ(C->shared->objectCount, objects);
    EXPECT_EQ(d.u.o->colour, C->shared->gcColour);
    vez_ReleaseValue(C, &c);
    EXPECT_EQ(C->shared->objectCount, objects - 2);
}

TEST_F(ClosureTest, DumpListsTheFunctionAndEachCell)
{
    vez_Variable c;
    vez_ClosureCell **cells = makeClosure(&c, 2);
    cells[0]->value = vez_MakeInt(4);
    cells[1]->refcount = 3;  // as if two frames shared it
    push(c);
    // Each cell is dumped as "#index (rc=refcount): value", after a line naming the function.
    EXPECT_EQ(popDump(3),
              "closure\n{\n  func: VEZ function 'counter'\n  #0 (rc=1): int (4)\n  #1 (rc=3): null\n}");
    // Resetting the count to 1 lets the release free the cell normally.
    cells[1]->refcount = 1;
    vez_ReleaseValue(C, &c);
}

TEST_F(ClosureTest, ApplyIsAMember)
{
    vez_Variable c;
    makeClosure(&c, 0);
    vez_Variable key, out = vez_MakeNull();
    vez_MakeCString(C, &key, "apply");
    // "apply" is read as a property and yields sys_apply itself as a native function value.
    const int r = vez_GetIndex(C, &out, &c, &key, VEZ_ACCESS_PROPERTY);
    if (r == 1)
        vez_PopVariable(C, &out);
    EXPECT_EQ(out.type, VT_CFUNC);
    EXPECT_EQ(out.u.cf, sys_apply);
    vez_ReleaseValue(C, &key);
    vez_ReleaseValue(C, &c);
}

} // namespace
