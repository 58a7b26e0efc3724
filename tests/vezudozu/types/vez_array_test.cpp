// Array storage, the native creation API and the array interface callbacks.
#include "vezudozu/corelib_fixture.h"

namespace {

// Adds helpers that build int arrays through the native API, render their items and drive
// interface callbacks directly; the push, pop, dump and message helpers used here are inherited
// from CoreLibTest.
class ArrayTest : public CoreLibTest {
protected:
    // An array of the given ints in *out (owned by the caller).
    vez_ArrayData *makeInts(vez_Variable *out, std::initializer_list<int64_t> items)
    {
        // Items are pushed in list order, so vez_CreateArray, which takes the top count stack
        // items in order, stores them as index 0 upward.
        for (int64_t i : items)
            pushInt(i);
        // An empty list passes a count of 0; the check only needs vez_CreateArray to return
        // nonzero.
        EXPECT_TRUE(vez_CreateArray(C, out, static_cast<int32_t>(items.size())));
        // The returned data belongs to the array in *out and is valid only until the caller
        // releases *out.
        return vez_GetArrayData(out->u.o);
    }

    // Renders items joined by commas: ints as digits, nulls as "null" and anything else as "?", so
    // an int 1 followed by a string gives "1,?".
    std::string ints(const vez_ArrayData *d)
    {
        std::string s;
        for (int32_t i = 0; i < d->size; ++i) {
            s += i ? "," : "";
            const vez_Variable &v = d->items[i];
            s += v.type == VT_INT ? std::to_string(v.u.i) : v.type == VT_NULL ? "null" : "?";
        }
        return s;
    }

    // Runs an interface callback on a frame of its own holding `items`;
    // returns its status and leaves what it pushed on the stack.
    int runCallback(vez_ObjProc fn, vez_Object *obj, std::initializer_list<vez_Variable> items, int arg)
    {
        // The old frame base is kept as an offset from stackBase and restored from it. This stays
        // correct even if the stack storage moves while the callback runs.
        vez_Variable *savedBase = C->frameBase;
        const ptrdiff_t baseOffset = savedBase - C->stackBase;
        // The new frame starts at the current top, so the callback sees only `items`, with the
        // first of them at frame index 0.
        C->frameBase = C->top;
        for (const vez_Variable &v : items)
            push(v);
        // The mode reaches the callback through callbackArg; the bounds test shows that 1 makes
        // getindex return VEZ_ENOTFND and setindex return VEZ_ENOTSUP.
        C->callbackArg = arg;
        const int r = fn(C, obj);
        // Keep what it pushed, drop the items it was given.
        const int pushed = stackSize() - static_cast<int>(items.size());
        // Each result is copied down over the input slots from frame index 0. Then popping
        // items.size() removes the stale tail. With one item in and one result pushed, the result
        // moves to slot 0 and the pop drops slot 1. A callback that pushed nothing leaves an empty
        // frame.
        for (int i = 0; i < pushed; ++i)
            vez_SetStackItem(C, i, &C->frameBase[static_cast<int>(items.size()) + i]);
        vez_Pop(C, static_cast<int>(items.size()));
        // Restores the caller's frame, so stackSize() afterwards counts only what the callback
        // left.
        C->frameBase = C->stackBase + baseOffset;
        return r;
    }
};

TEST_F(ArrayTest, CreateArrayTakesStackItemsInOrderAndPopsThem)
{
    // The 99 sits below the three items and must survive, which shows CreateArray consumes exactly
    // count items from the top.
    pushInt(99);
    vez_Variable a;
    vez_ArrayData *d = makeInts(&a, {1, 2, 3});
    EXPECT_EQ(d->size, 3);
    EXPECT_EQ(d->capacity, 3);
    EXPECT_EQ(ints(d), "1,2,3");
    EXPECT_EQ(stackSize(), 1);  // only the 99 below is left
    EXPECT_EQ(a.u.o->metaobject, C->shared->arrayInterface.u.o);
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, CreateArrayWithNegativeCountReservesEmptyStorage)
{
    vez_Variable a;
    // A negative count reserves that many slots with size 0 instead of taking stack items; all
    // eight reserved slots read as null.
    ASSERT_TRUE(vez_CreateArray(C, &a, -8));
    vez_ArrayData *d = vez_GetArrayData(a.u.o);
    EXPECT_EQ(d->size, 0);
    EXPECT_EQ(d->capacity, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d->items[i].type, VT_NULL);
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, CreateArrayWithShortStackReportsAndMakesNothing)
{
    pushInt(1);
    pushInt(2);
    const int32_t objects = C->shared->objectCount;
    vez_Variable a = vez_MakeNull();
    // With two items on the stack and a count of 3, the call returns 0 and reports code 330. It
    // leaves the output null, allocates no object and leaves both stack items.
    EXPECT_EQ(vez_CreateArray(C, &a, 3), 0);
    EXPECT_EQ(takeMessage(), "330: vez_CreateArray: not enough items on stack (need at least 3, got 2)");
    EXPECT_EQ(a.type, VT_NULL);
    EXPECT_EQ(C->shared->objectCount, objects);
    EXPECT_EQ(stackSize(), 2);
}

TEST_F(ArrayTest, CreatedItemsHoldTheirOwnReference)
{
    pushStr("shared text");
    const vez_String *s = C->top[-1].u.s;
    vez_Variable a;
    ASSERT_TRUE(vez_CreateArray(C, &a, 1));
    // A count of 1 after creation shows the array took over the stack's reference instead of
    // adding one.
    EXPECT_EQ(s->refcount, 1);  // the stack's reference went with the pop
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, ArrayPushAppendsAndPops)
{
    vez_Variable a;
    vez_ArrayData *d = makeInts(&a, {1});
    pushInt(2);
    pushInt(3);
    // Two stack items are appended in stack order and then popped, leaving an empty stack and no
    // message.
    vez_ArrayPush(C, &a, 2);
    EXPECT_EQ(ints(d), "1,2,3");
    EXPECT_EQ(stackSize(), 0);
    EXPECT_EQ(takeMessage(), "");
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, ArrayPushMisuseReportsAndChangesNothing)
{
    vez_Variable a;
    vez_ArrayData *d = makeInts(&a, {1});
    // A count of 0 is a silent no-op. A count larger than the stack, or a target that is not an
    // array, each report code 330 and change neither the array nor the stack.
    vez_ArrayPush(C, &a, 0);
    EXPECT_EQ(takeMessage(), "");
    EXPECT_EQ(d->size, 1);

    pushInt(5);
    vez_ArrayPush(C, &a, 2);
    EXPECT_EQ(takeMessage(), "330: vez_ArrayPush: too few items on stack (need: 2, got: 1)");
    EXPECT_EQ(d->size, 1);
    EXPECT_EQ(stackSize(), 1);

    vez_Variable notArray = vez_MakeInt(3);
    vez_ArrayPush(C, &notArray, 1);
    EXPECT_EQ(takeMessage(), "330: vez_ArrayPush: variable is not an array");
    EXPECT_EQ(stackSize(), 1);
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, InsertGrowsToTwiceTheCapacityOrTheNeed)
{
    vez_Variable a;
    vez_ArrayData *d = makeInts(&a, {1, 2});
    const vez_Variable v = vez_MakeInt(9);
    // Growth traced: inserting one item at size 2 and capacity 2 needs 3, twice the capacity is 4,
    // so the capacity becomes 4.
    vez_ArrayInsertValue(C, d, 1, &v);
    EXPECT_EQ(ints(d), "1,9,2");
    EXPECT_EQ(d->capacity, 4);

    for (int i = 0; i < 5; ++i)
        pushInt(10 + i);
    // With five items on the stack, this call puts all five at the front. Size 3 plus 5 needs 8,
    // which equals twice the capacity, giving 8. The stack items are copied, not popped.
    vez_ArrayInsertFromStack(C, d, 0, 0);
    EXPECT_EQ(ints(d), "10,11,12,13,14,1,9,2");
    EXPECT_EQ(d->capacity, 8);
    EXPECT_EQ(stackSize(), 5);  // the stack keeps its items
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, InsertFromStackWithNothingToInsertDoesNothing)
{
    vez_Variable a;
    vez_ArrayData *d = makeInts(&a, {1});
    // With an empty stack, inserting at the end adds nothing.
    vez_ArrayInsertFromStack(C, d, 1, 0);
    EXPECT_EQ(ints(d), "1");
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, ReserveNeverShrinksAndEraseKeepsCapacity)
{
    vez_Variable a;
    vez_ArrayData *d = makeInts(&a, {1, 2, 3, 4, 5});
    // Asking for 3 below capacity 5 is ignored, and asking for 7 sets exactly 7 with no doubling.
    // The erase range is inclusive, so (1, 3) turns "1,2,3,4,5" into "1,5". The vacated slot at
    // index 2 is reset to null.
    vez_ArrayReserve(C, d, 3);
    EXPECT_EQ(d->capacity, 5);
    vez_ArrayReserve(C, d, 7);
    EXPECT_EQ(d->capacity, 7);
    vez_ArrayEraseRange(C, d, 1, 3);
    EXPECT_EQ(ints(d), "1,5");
    EXPECT_EQ(d->items[2].type, VT_NULL);
    vez_ArrayClear(C, d);
    EXPECT_EQ(d->size, 0);
    EXPECT_EQ(d->capacity, 7);
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, SmallArraysKeepTheirItemsInTheirObjectUntilTheyGrow)
{
    // Sizes at and past the inline room: made, grown by one insert, then
    // released. Items (a counted string among them) move out intact, and
    // the block inside the object is never freed on its own (AddressSanitizer
    // reports that).
    for (int32_t n : {1, 2, VEZ_ARRAY_INLINE_MAX, VEZ_ARRAY_INLINE_MAX + 1}) {
        // Counting allocator blocks shows whether the items live inside the object (no extra
        // block) or in separate storage.
        const uint64_t blocksBefore = S()->memBlocksInUse;
        // The first item is a counted string so the move out of inline storage can be checked for
        // reference handling; the other n-1 items are the ints 1 to n-1.
        pushStr("held");
        for (int32_t i = 1; i < n; ++i)
            pushInt(i);
        vez_Variable a;
        ASSERT_TRUE(vez_CreateArray(C, &a, n));
        vez_ArrayData *d = vez_GetArrayData(a.u.o);
        const vez_String *held = d->items[0].u.s;
        // Items are inline exactly when n is at most VEZ_ARRAY_INLINE_MAX, and the capacity starts
        // equal to n either way.
        EXPECT_EQ(vez_ArrayItemsAreInline(d), n <= VEZ_ARRAY_INLINE_MAX) << n;
        EXPECT_EQ(d->capacity, n);
        // The array and its string, plus a storage block only past the room.
        EXPECT_EQ(S()->memBlocksInUse, blocksBefore + 2 + (n > VEZ_ARRAY_INLINE_MAX)) << n;
        const vez_Variable v = vez_MakeInt(-1);
        // Inserting one item needs n+1, which is over capacity n, so growth doubles to 2n and
        // always leaves inline storage, even for n = 1.
        vez_ArrayInsertValue(C, d, 1, &v);
        EXPECT_FALSE(vez_ArrayItemsAreInline(d));
        EXPECT_EQ(d->capacity, 2 * n);
        // Same string pointer and refcount 1 mean the item was moved into the new storage, not
        // copied with an extra reference.
        EXPECT_EQ(d->items[0].u.s, held);
        EXPECT_EQ(held->refcount, 1);
        // The string renders as "?" and -1 lands at index 1, ahead of the ints.
        std::string expected = "?,-1";
        for (int32_t i = 1; i < n; ++i)
            expected += "," + std::to_string(i);
        EXPECT_EQ(ints(d), expected);
        // Three blocks for every n: array, string and new storage. Past the inline room, this
        // means the old storage block was freed when the new one was made.
        EXPECT_EQ(S()->memBlocksInUse, blocksBefore + 3) << n;
        // Releasing the array releases its items (the object's own block
        // may stay in the engine's pool).
        vez_Variable ours = d->items[0];
        // A second reference to the string lets the check see that releasing the array dropped the
        // array's own reference, from 2 back to 1.
        vez_AddRef(ours);
        vez_ReleaseValue(C, &a);
        EXPECT_EQ(held->refcount, 1);
        vez_ReleaseValue(C, &ours);
    }
}

TEST_F(ArrayTest, IndexCallbacksCheckBounds)
{
    vez_Variable a;
    makeInts(&a, {10, 20});
    // getindex takes the index as its only item and pushes the value. Indices -1 and 2 on a size-2
    // array both fail with code 200, so negative indices are not counted from the end.
    EXPECT_EQ(runCallback(vez_ArrayInterface.getindex, a.u.o, {vez_MakeInt(1)}, 0), VEZ_SUCCESS);
    EXPECT_EQ(C->top[-1].u.i, 20);
    vez_Pop(C, 1);
    EXPECT_EQ(runCallback(vez_ArrayInterface.getindex, a.u.o, {vez_MakeInt(-1)}, 0), VEZ_EBOUNDS);
    EXPECT_EQ(takeMessage(), "200: array index out of bounds");
    EXPECT_EQ(runCallback(vez_ArrayInterface.getindex, a.u.o, {vez_MakeInt(2)}, 0), VEZ_EBOUNDS);
    EXPECT_EQ(takeMessage(), "200: array index out of bounds");
    EXPECT_EQ(runCallback(vez_ArrayInterface.getindex, a.u.o, {vez_MakeInt(0)}, 1), VEZ_ENOTFND);

    // setindex takes the index then the value and pushes nothing. At 346, only results that were
    // popped by hand have left the stack, so it is empty.
    EXPECT_EQ(runCallback(vez_ArrayInterface.setindex, a.u.o, {vez_MakeInt(0), vez_MakeInt(7)}, 0), VEZ_SUCCESS);
    EXPECT_EQ(vez_GetArrayData(a.u.o)->items[0].u.i, 7);
    EXPECT_EQ(runCallback(vez_ArrayInterface.setindex, a.u.o, {vez_MakeInt(5), vez_MakeInt(7)}, 0), VEZ_EBOUNDS);
    EXPECT_EQ(takeMessage(), "200: array index out of bounds");
    EXPECT_EQ(runCallback(vez_ArrayInterface.setindex, a.u.o, {vez_MakeInt(0), vez_MakeInt(7)}, 1), VEZ_ENOTSUP);
    EXPECT_EQ(stackSize(), 0);
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, StringFormUsesBriefItemForms)
{
    pushInt(1);
    pushStr("a");
    pushIntArray({2});
    vez_Variable a;
    ASSERT_TRUE(vez_CreateArray(C, &a, 3));
    push(a);
    // Items are joined by commas without spaces; strings appear bare and a nested array appears as
    // the word "array", not as its contents.
    EXPECT_EQ(popString(), "[1,a,array]");
    vez_ReleaseValue(C, &a);

    pushIntArray({});
    EXPECT_EQ(popString(), "[]");
}

TEST_F(ArrayTest, TruthValueIsNonEmpty)
{
    pushIntArray({});
    // An array is true only when it has at least one item, whatever that item's value.
    EXPECT_FALSE(vez_ToBool(C, &C->top[-1]));
    vez_Pop(C, 1);
    pushIntArray({0});
    EXPECT_TRUE(vez_ToBool(C, &C->top[-1]));
}

TEST_F(ArrayTest, DumpsNestToTheirDepth)
{
    pushIntArray({});
    EXPECT_EQ(popDump(3), "array (0)\n[\n]");
    pushIntArray({1, 2});
    EXPECT_EQ(popDump(3), "array (2)\n[\n  int (1)\n  int (2)\n]");
    pushIntArray({1});
    // Depth 1 prints the header and brackets but replaces the items with "..."; each nesting level
    // indents its lines by two more spaces.
    EXPECT_EQ(popDump(1), "array (1)\n[\n  ...\n]");
    pushIntArray({5});
    pushIntArray({});
    vez_Variable a;
    ASSERT_TRUE(vez_CreateArray(C, &a, 2));
    push(a);
    vez_ReleaseValue(C, &a);
    EXPECT_EQ(popDump(5), "array (2)\n[\n  array (1)\n  [\n    int (5)\n  ]\n  array (0)\n  [\n  ]\n]");
}

TEST_F(ArrayTest, CloneIsShallowWithSameSizeAndCapacity)
{
    pushIntArray({7});
    pushStr("x");
    vez_Variable a;
    ASSERT_TRUE(vez_CreateArray(C, &a, 2));
    // Reserving 6 before cloning shows the clone copies capacity as well as size.
    vez_ArrayReserve(C, vez_GetArrayData(a.u.o), 6);
    push(a);
    vez_Variable clone = vez_MakeNull();
    vez_PushClone(C, &a);
    vez_PopVariable(C, &clone);
    ASSERT_TRUE(vez_IsArrayVar(clone));
    vez_ArrayData *src = vez_GetArrayData(a.u.o);
    vez_ArrayData *dst = vez_GetArrayData(clone.u.o);
    EXPECT_NE(clone.u.o, a.u.o);
    EXPECT_EQ(dst->size, 2);
    EXPECT_EQ(dst->capacity, 6);
    EXPECT_EQ(dst->items[0].u.o, src->items[0].u.o);  // same inner array
    // The items are shared, not deep-copied, so the inner array is referenced by both the original
    // and the clone.
    EXPECT_EQ(src->items[0].u.o->refcount, 2);
    EXPECT_EQ(clone.u.o->metaobject, C->shared->arrayInterface.u.o);
    vez_ReleaseValue(C, &clone);
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, IteratorStepsAndStopsWhenTheSizeChanges)
{
    vez_Variable a;
    vez_ArrayData *d = makeInts(&a, {4, 5});
    vez_Variable it = vez_MakeNull();
    ASSERT_TRUE(vez_MakeIterator(C, &it, &a));
    EXPECT_EQ(it.u.o->iface, &vez_ArrayIteratorInterface);
    vez_Variable key = vez_MakeNull(), value = vez_MakeNull();
    // Iterator protocol: a call with null key and value advances and returns 1 while an item
    // remains, or 0 at the end. A following call with key and value pointers fetches the current
    // pair.
    ASSERT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 1);
    ASSERT_TRUE(vez_IterNext(C, &key, &value, &it));
    EXPECT_EQ(key.u.i, 0);
    EXPECT_EQ(value.u.i, 4);
    // Replacing an item keeps the iteration going.
    d->items[1] = vez_MakeInt(50);
    ASSERT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 1);
    ASSERT_TRUE(vez_IterNext(C, &key, &value, &it));
    EXPECT_EQ(value.u.i, 50);
    EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 0);

    // A size change is an error at the next step.
    vez_Variable it2 = vez_MakeNull();
    ASSERT_TRUE(vez_MakeIterator(C, &it2, &a));
    // Erasing the inclusive range (0, 0) removes one item, so the next step fails and returns 0.
    // The message only has to start with the code 300 text.
    vez_ArrayEraseRange(C, d, 0, 0);
    EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it2), 0);
    EXPECT_EQ(takeMessage().find("300: array changed size during iteration"), 0u);
    vez_ReleaseValue(C, &it2);
    vez_ReleaseValue(C, &it);
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, IteratorGetNextCallbackPushesKeyThenValue)
{
    vez_Variable a;
    makeInts(&a, {8});
    vez_Variable it = vez_MakeNull();
    ASSERT_TRUE(vez_MakeIterator(C, &it, &a));
    vez_ReleaseValue(C, &a);  // the iterator keeps the array alive
    vez_Object *o = it.u.o;
    // ADVANCE returns 1 for a remaining item. KEYVALUE pushes the key first and the value last, so
    // the value is on top.
    EXPECT_EQ(vez_ArrayIteratorInterface.getnext(C, o, VEZ_GETNEXT_ADVANCE), 1);
    EXPECT_EQ(vez_ArrayIteratorInterface.getnext(C, o, VEZ_GETNEXT_KEYVALUE), VEZ_SUCCESS);
    EXPECT_EQ(C->top[-1].u.i, 8);
    EXPECT_EQ(C->top[-2].u.i, 0);
    vez_Pop(C, 2);
    EXPECT_EQ(vez_ArrayIteratorInterface.getnext(C, o, VEZ_GETNEXT_ADVANCE), 0);
    vez_ReleaseValue(C, &it);
}

TEST_F(ArrayTest, CollectorKeepsItemsOfLiveArraysAndFreesReleasedCycles)
{
    vez_Variable a;
    pushIntArray({1});
    ASSERT_TRUE(vez_CreateArray(C, &a, 1));
    const int32_t before = C->shared->objectCount;
    // After a collection with argument 1, the outer array and its inner array are both kept and
    // the nested int is still readable. Releasing the outer array then frees both objects.
    EXPECT_EQ(vez_CollectGarbage(C->shared, 1), 0);
    EXPECT_EQ(C->shared->objectCount, before);
    EXPECT_EQ(vez_GetArrayData(vez_GetArrayData(a.u.o)->items[0].u.o)->items[0].u.i, 1);
    vez_ReleaseValue(C, &a);
    EXPECT_EQ(C->shared->objectCount, before - 2);
}

TEST_F(ArrayTest, MemberTableReadsSizeCapacityFirstAndLast)
{
    vez_Variable a;
    vez_ArrayData *d = makeInts(&a, {3, 4});
    vez_ArrayReserve(C, d, 10);
    const char *names[] = {"size", "capacity", "first", "last"};
    const int64_t want[] = {2, 10, 3, 4};
    for (int i = 0; i < 4; ++i) {
        vez_Variable key, out = vez_MakeNull();
        vez_MakeCString(C, &key, names[i]);
        // vez_GetIndex returns 1 when it left the result on the stack instead of in out, so the
        // result is popped into out; negative means failure.
        const int r = vez_GetIndex(C, &out, &a, &key, VEZ_ACCESS_PROPERTY);
        if (r == 1)
            vez_PopVariable(C, &out);
        EXPECT_GE(r, 0) << names[i];
        EXPECT_EQ(out.u.i, want[i]) << names[i];
        vez_ReleaseValue(C, &out);
        vez_ReleaseValue(C, &key);
    }
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, FirstAndLastOfAnEmptyArrayWarn)
{
    vez_Variable a;
    makeInts(&a, {});
    for (const char *name : {"first", "last"}) {
        vez_Variable key, out = vez_MakeNull();
        vez_MakeCString(C, &key, name);
        // Reading either end of an empty array leaves out null and warns with code 200. Writing
        // also warns and does not append, so the size stays 0.
        const int r = vez_GetIndex(C, &out, &a, &key, VEZ_ACCESS_PROPERTY);
        if (r == 1)
            vez_PopVariable(C, &out);
        EXPECT_EQ(out.type, VT_NULL);
        EXPECT_EQ(takeMessage(), std::string("200: array is empty, cannot get ") + name + " item");
        const vez_Variable v = vez_MakeInt(1);
        vez_SetIndex(C, &a, &key, &v, VEZ_ACCESS_PROPERTY);
        EXPECT_EQ(takeMessage(), std::string("200: array is empty, cannot set ") + name + " item");
        vez_ReleaseValue(C, &key);
    }
    EXPECT_EQ(vez_GetArrayData(a.u.o)->size, 0);
    vez_ReleaseValue(C, &a);
}

TEST_F(ArrayTest, FirstAndLastWritesReplaceTheEndItems)
{
    vez_Variable a;
    vez_ArrayData *d = makeInts(&a, {1, 2, 3});
    for (const char *name : {"first", "last"}) {
        vez_Variable key;
        vez_MakeCString(C, &key, name);
        const vez_Variable v = vez_MakeInt(9);
        // "first" writes index 0 and "last" writes index size-1, so {1,2,3} becomes "9,2,9" with
        // no warning.
        EXPECT_GE(vez_SetIndex(C, &a, &key, &v, VEZ_ACCESS_PROPERTY), 0);
        vez_ReleaseValue(C, &key);
    }
    EXPECT_EQ(ints(d), "9,2,9");
    EXPECT_EQ(takeMessage(), "");
    vez_ReleaseValue(C, &a);
}

} // namespace
