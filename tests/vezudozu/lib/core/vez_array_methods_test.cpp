// The array methods: results, edge cases and warning texts, called as
// methods (a.push(x)) and as plain functions (push(a, x)).
#include "vezudozu/lib/core/vez_corelib_random.h"

#include "vezudozu/corelib_fixture.h"

namespace {

// Fixture that keeps one array in `self` and calls the array methods on it. Each method's C
// function is taken from the shared array interface dict, and `self` is slotted in below the
// pushed arguments; TearDown gives back the reference `self` holds.
class ArrayMethodTest : public CoreLibTest {
protected:
    // Looks the name up in the interface's table by its bytes, length and string hash, and returns
    // the stored C function. An unknown name fails the test and yields nullptr.
    vez_CFunc method(const char *name)
    {
        const vez_VarTable *t = vez_GetTable(C->shared->arrayInterface.u.o);
        const uint32_t length = static_cast<uint32_t>(std::strlen(name));
        const vez_VarTableEntry *e = vez_VarTableGetString(t, name, length, vez_HashStringBytes(name, length));
        EXPECT_NE(e, nullptr) << name;
        return e ? e->value.u.cf : nullptr;
    }

    // Builds an array from the ints and keeps it in `self` (one reference).
    void makeSelf(std::initializer_list<int64_t> items)
    {
        pushIntArray(items);
        // The popped reference moves into `self` without releasing what `self` held before, so
        // loops that rebuild `self` release it first.
        vez_PopVariable(C, &self);
    }

    // self.name(args...) with the arguments pushed before: the results.
    int invoke(const char *name, int argCount)
    {
        // Inserting at -argCount - 1 puts `self` just below the arguments. The final `true` passes
        // that slot as 'this', which is why a non-array there is reported as 'this' rather than as
        // argument 1.
        vez_InsertVariable(C, -argCount - 1, &self);
        return call(method(name), argCount, true);
    }

    // The result left on the stack as a string form, popped.
    std::string result(int results)
    {
        EXPECT_EQ(results, 1);
        return results == 1 ? popString() : "<none>";
    }

    std::string selfString()
    {
        // Pushes a copy, so popping the string form leaves the reference held by `self` alone.
        push(self);
        return popString();
    }

    void TearDown() override
    {
        // `self` is released before the base fixture's own teardown runs.
        vez_ReleaseValue(C, &self);
        CoreLibTest::TearDown();
    }

    // Starts as null; tests that build an array another way release it and then assign the new
    // one.
    vez_Variable self = vez_MakeNull();
};

// push appends every argument in order and returns the very same object. With zero arguments it
// still returns the array, unchanged.
TEST_F(ArrayMethodTest, PushAppendsAndReturnsTheArray)
{
    makeSelf({1});
    pushInt(2);
    pushStr("x");
    const int n = invoke("push", 2);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(C->top[-1].u.o, self.u.o);
    vez_Pop(C, 1);
    EXPECT_EQ(selfString(), "[1,2,x]");
    EXPECT_EQ(invoke("push", 0), 1);
    vez_Pop(C, 1);
    EXPECT_EQ(selfString(), "[1,2,x]");
}

// reserve(3) fixes capacity at 3, so three single pushes fit without growing. Each push must leave
// exactly one item (the array) on the stack.
TEST_F(ArrayMethodTest, PushOfOneItemKeepsCountsCapacityAndStack)
{
    makeSelf({});
    pushInt(3);
    EXPECT_EQ(result(invoke("reserve", 1)), "[]");
    vez_Variable text;
    vez_MakeCString(C, &text, "pushed text");
    // Taken after `text` exists and before the loop, so every later check compares against the
    // stack with no stray items.
    const int base = stackSize();
    for (int i = 0; i < 3; ++i) {
        push(text);
        ASSERT_EQ(invoke("push", 1), 1);
        EXPECT_EQ(stackSize(), base + 1);
        EXPECT_EQ(C->top[-1].u.o, self.u.o);
        vez_Pop(C, 1);
    }
    // Ours and one per item; the array itself is held by `self` alone again.
    EXPECT_EQ(text.u.s->refcount, 4);
    EXPECT_EQ(self.u.o->refcount, 1);
    EXPECT_EQ(vez_GetArrayData(self.u.o)->capacity, 3);
    // Full: the next one doubles the storage. As a plain function too.
    push(self);
    push(text);
    EXPECT_EQ(result(call(method("push"), 2)), "[pushed text,pushed text,pushed text,pushed text]");
    EXPECT_EQ(vez_GetArrayData(self.u.o)->capacity, 6);
    push(self);
    pushInt(7);
    EXPECT_EQ(result(call(method("push"), 2)), "[pushed text,pushed text,pushed text,pushed text,7]");
    // One reference is held by `text` and one by each of the four stored copies, so 1 + 4 = 5.
    EXPECT_EQ(text.u.s->refcount, 5);
    EXPECT_EQ(self.u.o->refcount, 1);
    vez_ReleaseValue(C, &text);
    EXPECT_EQ(stackSize(), base);
}

TEST_F(ArrayMethodTest, WorksAsPlainFunctionTakingTheArrayFirst)
{
    makeSelf({1});
    push(self);
    pushInt(5);
    EXPECT_EQ(result(call(method("push"), 2)), "[1,5]");
}

// With the method flag, the item below the arguments is checked as 'this'. Without it, the first
// argument is checked, and an empty argument list reads "got nothing".
TEST_F(ArrayMethodTest, NonArrayThisOrFirstArgumentIsReported)
{
    pushInt(3);
    pushInt(4);
    EXPECT_EQ(call(method("push"), 1, true), 0);
    EXPECT_EQ(takeMessage(), "200: array.push(): 'this' - expected array, got int");
    pushStr("s");
    EXPECT_EQ(call(method("pop"), 1), 0);
    EXPECT_EQ(takeMessage(), "200: array.pop(): argument 1 - expected array, got string");
    EXPECT_EQ(call(method("sort"), 0), 0);
    EXPECT_EQ(takeMessage(), "200: array.sort(): argument 1 - expected array, got nothing");
}

// pop takes from the end and shift from the front. On an empty array both warn and return no
// value.
TEST_F(ArrayMethodTest, PopAndShiftMoveItemsOut)
{
    makeSelf({1, 2, 3});
    EXPECT_EQ(result(invoke("pop", 0)), "3");
    EXPECT_EQ(result(invoke("shift", 0)), "1");
    EXPECT_EQ(selfString(), "[2]");
    EXPECT_EQ(result(invoke("pop", 0)), "2");
    EXPECT_EQ(invoke("pop", 0), 0);
    EXPECT_EQ(takeMessage(), "200: array.pop(): array is empty, cannot pop");
    EXPECT_EQ(invoke("shift", 0), 0);
    EXPECT_EQ(takeMessage(), "200: array.shift(): array is empty, cannot shift");
}

TEST_F(ArrayMethodTest, UnshiftInsertsAllInOrderAtTheFront)
{
    makeSelf({3});
    pushInt(1);
    pushInt(2);
    EXPECT_EQ(result(invoke("unshift", 2)), "[1,2,3]");
}

// A negative position counts from one past the end. For size 3, -1 gives 3 + 1 - 1 = 3 (append),
// -4 gives 0 and -2 gives 2. All values after the position go in together, in order.
TEST_F(ArrayMethodTest, InsertPositions)
{
    struct Case {
        int64_t position;
        const char *want;
    };
    const Case cases[] = {
        {0, "[9,8,1,2,3]"}, {1, "[1,9,8,2,3]"}, {3, "[1,2,3,9,8]"},
        {-1, "[1,2,3,9,8]"}, {-4, "[9,8,1,2,3]"}, {-2, "[1,2,9,8,3]"},
    };
    for (const Case &c : cases) {
        makeSelf({1, 2, 3});
        pushInt(c.position);
        pushInt(9);
        pushInt(8);
        EXPECT_EQ(result(invoke("insert", 3)), c.want) << c.position;
        vez_ReleaseValue(C, &self);
    }
}

// With size 3, only 0..3 and -4..-1 are valid, so 4 and -5 fail. A position with no value fails on
// argument 2, and the array stays untouched.
TEST_F(ArrayMethodTest, InsertOutOfRangeOrWithoutValueFails)
{
    makeSelf({1, 2, 3});
    for (int64_t position : {4, -5}) {
        pushInt(position);
        pushInt(9);
        EXPECT_EQ(invoke("insert", 2), 0);
        EXPECT_EQ(takeMessage(), "200: array.insert(): index out of bounds");
    }
    pushInt(0);
    EXPECT_EQ(invoke("insert", 1), 0);
    EXPECT_EQ(takeMessage(), "200: array.insert(): argument 2 - expected any, got nothing");
    EXPECT_EQ(selfString(), "[1,2,3]");
}

// One index erases one item: -1 on size 4 resolves to 3. Two indices erase an inclusive range, so
// {1, 2} removes 2 and 3. A reversed or out-of-range pair leaves the array whole. Successful cases
// expect no message, which shows as "".
TEST_F(ArrayMethodTest, EraseRanges)
{
    struct Case {
        std::vector<int64_t> args;
        const char *want;
        const char *message;
    };
    const Case cases[] = {
        {{1}, "[1,3,4]", ""},
        {{-1}, "[1,2,3]", ""},
        {{1, 2}, "[1,4]", ""},
        {{0, -1}, "[]", ""},
        {{2, 1}, nullptr, "200: array.erase(): after resolving, index #1 must be smaller or equal than index #2"},
        {{4}, nullptr, "200: array.erase(): index out of bounds"},
        {{-5}, nullptr, "200: array.erase(): index out of bounds"},
        {{0, 4}, nullptr, "200: array.erase(): index out of bounds"},
    };
    for (const Case &c : cases) {
        makeSelf({1, 2, 3, 4});
        for (int64_t a : c.args)
            pushInt(a);
        const int n = invoke("erase", static_cast<int>(c.args.size()));
        if (c.want) {
            EXPECT_EQ(result(n), c.want);
        } else {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(selfString(), "[1,2,3,4]");
        }
        EXPECT_EQ(takeMessage(), c.message);
        vez_ReleaseValue(C, &self);
    }
}

// part(start, count) copies at most count items from the resolved start, clipped to the array. For
// size 3, -10 resolves to -7, and -7 + 8 = 1 keeps only index 0. With count 2147483647 the end is
// still clipped to the array, so {2, ...} and {-1, ...} give [3]. The source array never changes.
TEST_F(ArrayMethodTest, PartSelections)
{
    struct Case {
        std::vector<int64_t> args;
        const char *want;
    };
    const Case cases[] = {
        {{-2}, "[2,3]"},  {{1, 0}, "[]"},         {{5}, "[]"},         {{-10, 8}, "[1]"},
        {{0}, "[1,2,3]"}, {{1, 1}, "[2]"},        {{-3, 2}, "[1,2]"},  {{2, 2147483647}, "[3]"},
        {{-1, 2147483647}, "[3]"},
    };
    for (const Case &c : cases) {
        makeSelf({1, 2, 3});
        for (int64_t a : c.args)
            pushInt(a);
        EXPECT_EQ(result(invoke("part", static_cast<int>(c.args.size()))), c.want);
        EXPECT_EQ(selfString(), "[1,2,3]");
        vez_ReleaseValue(C, &self);
    }
    makeSelf({1});
    pushInt(0);
    pushInt(-1);
    EXPECT_EQ(invoke("part", 2), 0);
    EXPECT_EQ(takeMessage(), "200: array.part(): argument 2 (count) cannot be negative");
}

// The copy's capacity equals the number of items selected (2 here), not the source's capacity of
// 4.
TEST_F(ArrayMethodTest, PartReservesExactlyTheSelection)
{
    makeSelf({1, 2, 3, 4});
    pushInt(1);
    pushInt(2);
    ASSERT_EQ(invoke("part", 2), 1);
    EXPECT_EQ(vez_GetArrayData(C->top[-1].u.o)->capacity, 2);
}

// Growing with resize fills nulls and raises capacity to the new size. Shrinking and clear keep
// the storage: capacity stays 5, and later 12 after reserve.
TEST_F(ArrayMethodTest, ClearReverseResizeReserve)
{
    makeSelf({1, 2, 3});
    EXPECT_EQ(result(invoke("reverse", 0)), "[3,2,1]");
    pushInt(5);
    EXPECT_EQ(result(invoke("resize", 1)), "[3,2,1,null,null]");
    EXPECT_EQ(vez_GetArrayData(self.u.o)->capacity, 5);
    pushInt(2);
    EXPECT_EQ(result(invoke("resize", 1)), "[3,2]");
    pushInt(0);
    EXPECT_EQ(result(invoke("resize", 1)), "[]");
    EXPECT_EQ(vez_GetArrayData(self.u.o)->capacity, 5);
    pushInt(12);
    EXPECT_EQ(result(invoke("reserve", 1)), "[]");
    EXPECT_EQ(vez_GetArrayData(self.u.o)->capacity, 12);
    pushInt(-1);
    EXPECT_EQ(invoke("resize", 1), 0);
    EXPECT_EQ(takeMessage(), "200: array.resize(): argument 1 (size) must be bigger than or equal to 0");
    pushInt(-1);
    EXPECT_EQ(invoke("reserve", 1), 0);
    EXPECT_EQ(takeMessage(), "200: array.reserve(): argument 1 (size) must be bigger than or equal to 0");
    pushInt(1);
    pushInt(2);
    // Moves the two pushed ints straight into `self`, so clear has items to drop.
    vez_ArrayPush(C, &self, 2);
    EXPECT_EQ(result(invoke("clear", 0)), "[]");
    EXPECT_EQ(vez_GetArrayData(self.u.o)->capacity, 12);
    pushInt(1);
    EXPECT_EQ(invoke("reverse", 1), 0);
    EXPECT_EQ(takeMessage(), "200: array.reverse(): function expects exactly 0 arguments, 1 given");
}

TEST_F(ArrayMethodTest, SortAscendingAndReversed)
{
    makeSelf({3, 1, 2, 5, 4, 9, 0, 7, 8, 6});
    EXPECT_EQ(result(invoke("sort", 0)), "[0,1,2,3,4,5,6,7,8,9]");
    pushBool(true);
    EXPECT_EQ(result(invoke("sort", 1)), "[9,8,7,6,5,4,3,2,1,0]");
}

// Sorts the ints over their full range, then the same values in reverse.
TEST_F(ArrayMethodTest, SortOrdersIntegersOverTheirWholeRange)
{
    // Extremes whose difference overflows, repeated values, and an int among
    // reals (compared as numbers).
    makeSelf({INT64_MAX, -1, INT64_MIN, 0, INT64_MAX, 1, INT64_MIN, -1});
    EXPECT_EQ(result(invoke("sort", 0)),
              "[-9223372036854775808,-9223372036854775808,-1,-1,0,1,9223372036854775807,9223372036854775807]");
    pushBool(true);
    EXPECT_EQ(result(invoke("sort", 1)),
              "[9223372036854775807,9223372036854775807,1,0,-1,-1,-9223372036854775808,-9223372036854775808]");
    // These four values become the array's items; `self` is released before it takes over the new
    // array's reference.
    push(vez_MakeReal(0.5));
    pushInt(2);
    push(vez_MakeReal(-3.5));
    pushInt(0);
    vez_Variable mixed;
    ASSERT_TRUE(vez_CreateArray(C, &mixed, 4));
    vez_ReleaseValue(C, &self);
    self = mixed;
    EXPECT_EQ(result(invoke("sort", 0)), "[-3.5,0,0.5,2]");
}

// The expected order places null before the int, and the int before both strings.
TEST_F(ArrayMethodTest, SortMixedTypesByTheEngineComparison)
{
    pushStr("b");
    pushInt(2);
    pushStr("a");
    pushNull();
    vez_Variable a;
    ASSERT_TRUE(vez_CreateArray(C, &a, 4));
    vez_ReleaseValue(C, &self);
    self = a;
    EXPECT_EQ(result(invoke("sort", 0)), "[null,2,a,b]");
}

// Comparator: a negative difference puts the first argument earlier. The result is a real even for
// int inputs.
int subtract(vez_Context *C)
{
    const double r = vez_GetReal(C, 0) - vez_GetReal(C, 1);
    const vez_Variable v = vez_MakeReal(r);
    vez_PushVariable(C, &v);
    return 1;
}

TEST_F(ArrayMethodTest, SortCustomWithAComparator)
{
    makeSelf({3, 10, 1, 2});
    push(vez_MakeCFunc(subtract));
    EXPECT_EQ(result(invoke("sort_custom", 1)), "[1,2,3,10]");
    push(vez_MakeCFunc(subtract));
    pushBool(true);
    // A true second argument reverses the comparator's order.
    EXPECT_EQ(result(invoke("sort_custom", 2)), "[10,3,2,1]");
    pushInt(5);
    EXPECT_EQ(invoke("sort_custom", 1), 0);
    EXPECT_EQ(takeMessage(), "200: array.sort_custom(): argument 1 - expected callable, got int");
}

// A comparator that empties the array it sorts.
vez_Variable victim;
int clearingComparator(vez_Context *C)
{
    // Every comparison empties the array first, and then returns the int difference.
    vez_ArrayClear(C, vez_GetArrayData(victim.u.o));
    const vez_Variable v = vez_MakeInt(vez_GetInt(C, 0) - vez_GetInt(C, 1));
    vez_PushVariable(C, &v);
    return 1;
}

// Each item is a one-item array, so emptying the array frees them mid-sort.
TEST_F(ArrayMethodTest, SortAbortsWhenTheComparatorChangesTheArray)
{
    // Items that die when the array lets go of them: a freed item must
    // never be read by the sort.
    for (int i = 0; i < 6; ++i)
        pushIntArray({6 - i});
    vez_Variable a;
    ASSERT_TRUE(vez_CreateArray(C, &a, 6));
    vez_ReleaseValue(C, &self);
    self = a;
    victim = self;
    push(vez_MakeCFunc(clearingComparator));
    EXPECT_EQ(invoke("sort_custom", 1), 0);
    EXPECT_EQ(takeMessage(), "200: array.sort_custom(): array was changed while it was being sorted");
    EXPECT_EQ(selfString(), "[]");
}

// Keys pair by position: 10 gets 2.5, 20 gets -1 and 30 gets "1". Ascending gives -1, "1", 2.5,
// that is [20,30,10], with "1" placed between the two reals.
TEST_F(ArrayMethodTest, SortMapped)
{
    makeSelf({10, 20, 30});
    pushReal(2.5);
    pushInt(-1);
    pushStr("1");
    vez_Variable keys;
    ASSERT_TRUE(vez_CreateArray(C, &keys, 3));
    push(keys);
    EXPECT_EQ(result(invoke("sort_mapped", 1)), "[20,30,10]");
    push(keys);
    pushBool(true);
    // The keys keep their own order, so they now pair with the sorted [20,30,10]: 20 gets 2.5, 30
    // gets -1 and 10 gets "1". Descending gives [20,10,30].
    EXPECT_EQ(result(invoke("sort_mapped", 2)), "[20,10,30]");
    vez_ReleaseValue(C, &keys);

    // A one-item key array against three items fails on the size check, and a non-array key
    // argument fails on its type.
    pushIntArray({1});
    EXPECT_EQ(invoke("sort_mapped", 1), 0);
    EXPECT_EQ(takeMessage(), "200: array.sort_mapped(): array sizes must match");
    pushInt(1);
    EXPECT_EQ(invoke("sort_mapped", 1), 0);
    EXPECT_EQ(takeMessage(), "200: array.sort_mapped(): argument 1 - expected array, got int");
}

// find(value, strict, start) returns the first matching index, or no value. 1.0 matches 1 unless
// strict. start 2 skips to the second 2 at index 3. start 4 on size 4 finds nothing. A start of -3
// still finds the 1 at index 0.
TEST_F(ArrayMethodTest, FindWithStrictAndStart)
{
    makeSelf({1, 2, 3, 2});
    struct Case {
        std::vector<vez_Variable> args;
        int64_t want;  // -1: no result
    };
    const Case cases[] = {
        {{vez_MakeInt(2)}, 1},
        {{vez_MakeInt(2), vez_MakeBool(false), vez_MakeInt(2)}, 3},
        {{vez_MakeInt(7)}, -1},
        {{vez_MakeReal(1.0)}, 0},
        {{vez_MakeReal(1.0), vez_MakeBool(true)}, -1},
        {{vez_MakeInt(1), vez_MakeBool(true), vez_MakeInt(4)}, -1},
        {{vez_MakeInt(1), vez_MakeBool(false), vez_MakeInt(-3)}, 0},
    };
    for (const Case &c : cases) {
        for (const vez_Variable &v : c.args)
            push(v);
        const int n = invoke("find", static_cast<int>(c.args.size()));
        if (c.want < 0) {
            EXPECT_EQ(n, 0);
        } else {
            ASSERT_EQ(n, 1);
            EXPECT_EQ(C->top[-1].u.i, c.want);
            vez_Pop(C, 1);
        }
    }
    pushStr("1");
    ASSERT_EQ(invoke("find", 1), 1);  // 1 == "1" by the engine comparison
    vez_Pop(C, 1);
    EXPECT_EQ(takeMessage(), "");
}

// remove(value, strict, all, start) returns how many items it removed. Only the first match goes
// unless all is true. A strict 3.0 misses the int 3. start 1 skips the 2 at index 0.
TEST_F(ArrayMethodTest, RemoveFirstOrAllMatches)
{
    makeSelf({1, 2, 1, 1, 3});
    pushInt(1);
    EXPECT_EQ(result(invoke("remove", 1)), "1");
    EXPECT_EQ(selfString(), "[2,1,1,3]");
    pushInt(1);
    pushBool(false);
    pushBool(true);
    EXPECT_EQ(result(invoke("remove", 3)), "2");
    EXPECT_EQ(selfString(), "[2,3]");
    pushInt(9);
    EXPECT_EQ(result(invoke("remove", 1)), "0");
    pushReal(3.0);
    pushBool(true);
    EXPECT_EQ(result(invoke("remove", 2)), "0");
    pushInt(2);
    pushBool(false);
    pushBool(false);
    pushInt(1);
    EXPECT_EQ(result(invoke("remove", 4)), "0");
    EXPECT_EQ(selfString(), "[2,3]");
}

// Without the flag, duplicates are dropped by type-aware equality: the second 1 goes, while "1"
// and 2.0 stay. With true, items are compared by string form, and the first item of each form is
// kept.
TEST_F(ArrayMethodTest, UniqueByTypeOrByStringForm)
{
    pushInt(1);
    pushStr("1");
    pushInt(1);
    pushReal(2.0);
    pushInt(2);
    vez_Variable a;
    ASSERT_TRUE(vez_CreateArray(C, &a, 5));
    vez_ReleaseValue(C, &self);
    self = a;
    EXPECT_EQ(result(invoke("unique", 0)), "[1,1,2,2]");
    pushBool(true);
    ASSERT_EQ(invoke("unique", 1), 1);
    vez_ArrayData *d = vez_GetArrayData(C->top[-1].u.o);
    ASSERT_EQ(d->size, 2);
    EXPECT_EQ(d->items[0].type, VT_INT);  // the item, not its string form
    EXPECT_EQ(d->items[1].type, VT_REAL);
    vez_Pop(C, 1);
    // unique returns a new array; `self` still holds all five items.
    EXPECT_EQ(selfString(), "[1,1,1,2,2]");
}

// random(count) draws count items with replacement, item draws[i] % 3 each, and sizes the result
// exactly. Reseeding with 7 replays the same draws.
TEST_F(ArrayMethodTest, RandomAndShuffleDrawFromTheEngineGenerator)
{
    makeSelf({10, 20, 30});
    vez_SRand(7);
    int draws[4];
    for (int &d : draws)
        d = vez_Rand();
    vez_SRand(7);
    pushInt(4);
    ASSERT_EQ(invoke("random", 1), 1);
    vez_ArrayData *picked = vez_GetArrayData(C->top[-1].u.o);
    ASSERT_EQ(picked->size, 4);
    EXPECT_EQ(picked->capacity, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(picked->items[i].u.i, 10 * (draws[i] % 3 + 1));
    vez_Pop(C, 1);

    pushInt(-1);
    EXPECT_EQ(invoke("random", 1), 0);
    EXPECT_EQ(takeMessage(), "200: array.random(): argument 1 (count) cannot be negative");

    // shuffle swaps from the last index down: index 2 with rand() % 3, then index 1 with rand() %
    // 2. `want` replays those two swaps from seed 1.
    vez_SRand(1);
    const int k2 = vez_Rand() % 3;
    const int k1 = vez_Rand() % 2;
    int64_t want[3] = {10, 20, 30};
    std::swap(want[2], want[k2]);
    std::swap(want[1], want[k1]);
    vez_SRand(1);
    ASSERT_EQ(invoke("shuffle", 0), 1);
    vez_Pop(C, 1);
    vez_ArrayData *d = vez_GetArrayData(self.u.o);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d->items[i].u.i, want[i]);
}

// Drawing from nothing yields an empty array rather than a warning.
TEST_F(ArrayMethodTest, RandomFromAnEmptyArrayIsEmpty)
{
    makeSelf({});
    pushInt(3);
    EXPECT_EQ(result(invoke("random", 1)), "[]");
}

// Calling the interface dict itself builds an array from the arguments, with capacity equal to
// their count. With no arguments, no storage is allocated and items stays nullptr.
TEST_F(ArrayMethodTest, CallingTheGlobalArrayConstructs)
{
    push(C->shared->arrayInterface);
    pushInt(1);
    pushStr("two");
    ASSERT_EQ(vez_XFCall(C, 2, 0), 1);
    vez_ArrayData *d = vez_GetArrayData(C->top[-1].u.o);
    EXPECT_EQ(d->size, 2);
    EXPECT_EQ(d->capacity, 2);
    EXPECT_EQ(popString(), "[1,two]");

    push(C->shared->arrayInterface);
    ASSERT_EQ(vez_XFCall(C, 0, 0), 1);
    d = vez_GetArrayData(C->top[-1].u.o);
    EXPECT_EQ(d->size, 0);
    EXPECT_EQ(d->items, nullptr);
    vez_Pop(C, 1);
}

// The dict lists its 20 entries in registration order, "__call" last, and has metaEnabled set.
TEST_F(ArrayMethodTest, InterfaceObjectHoldsTwentyMethodsAndTheirSymbols)
{
    const vez_Variable iface = C->shared->arrayInterface;
    ASSERT_TRUE(vez_IsDictVar(iface));
    EXPECT_TRUE(iface.u.o->metaEnabled);
    EXPECT_EQ(vez_GetTable(iface.u.o)->count, 20);
    const char *names[] = {"push", "pop", "shift", "unshift", "insert", "erase", "part",
                           "clear", "reverse", "resize", "reserve", "sort", "sort_custom", "sort_mapped",
                           "find", "remove", "unique", "random", "shuffle", "__call"};
    const vez_VarTable *t = vez_GetTable(iface.u.o);
    for (int i = 0; i < 20; ++i) {
        const vez_Variable &key = t->entries[i].key;
        EXPECT_EQ(std::string(vez_StringBytes(key.u.s), key.u.s->length), names[i]);
        // Serialization finds each method by the name "array." + name.
        const vez_VarTableEntry *e = vez_VarTableGet(vez_GetTable(C->shared->symbols.u.o), t->entries[i].value);
        ASSERT_NE(e, nullptr) << names[i];
        EXPECT_EQ(std::string(vez_StringBytes(e->value.u.s)), std::string("array.") + names[i]);
    }
}

} // namespace
