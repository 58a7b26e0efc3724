// The containers and core functions as compiled functions reach them:
// method calls through the array metaobject, globals, the variadic
// functions seen from a script function, and callbacks that change a
// container while a method walks it.
#include "vezudozu/lib/core/vez_corelib_funcs.h"

#include "vezudozu/vm_fixture.h"

namespace {

using Op = vez_Opcode;

// Fixture for tests that build script functions with the assembler and call them; it adds one
// helper that turns a call's results into text.
class CoreVmTest : public VmTest {
protected:
    std::string textOf(std::vector<vez_Variable> &results)
    {
        std::string s = results.empty() ? "<none>" : text(results.back());
        release(results);
        return s;
    }
};

TEST_F(CoreVmTest, MethodsAreFoundThroughTheArrayMetaobject)
{
    // function(a) { a.push(3); return a.size; }
    Asm a(C);
    a.argCount = 1;
    a.tempCount = 3;
    // Register 0 holds the argument; registers 1 to 3 are filled before the call with the
    // looked-up method, a copy of the array, and the constant 3.
    a.abc(Op::VEZ_OP_GETPROP, 1, 0, a.kStr("push"));
    a.set(2, 0);
    a.set(3, a.kInt(3));
    a.abc(Op::VEZ_OP_CALL, 0, 256u | 1u, 3);
    // Register 1 is reused: the call's value is not kept, and the size lookup overwrites it.
    a.abc(Op::VEZ_OP_GETPROP, 1, 0, a.kStr("size"));
    a.ret1(1);
    Held fn(C, a.build("pushThree"));
    pushInt(1);
    pushInt(2);
    vez_Variable arr;
    // Builds a two-item array from the two values just pushed, so it starts as [1,2].
    ASSERT_TRUE(vez_CreateArray(C, &arr, 2));
    Held array(C, arr);
    auto results = callWith(fn.v, {array.v});
    EXPECT_EQ(textOf(results), "3");
    // The function received the caller's array object, not a new one, so the push made inside it
    // shows up here.
    EXPECT_EQ(text(array.v), "[1,2,3]");
    EXPECT_EQ(takeMessages(), "");
}

TEST_F(CoreVmTest, GlobalArrayConstructsAndGlobalsReadThroughGetvar)
{
    // return array(1, "x", RAND_MAX);
    Asm a(C);
    a.tempCount = 4;
    // The global "array" is read like any other global and then called with registers 1 to 3 as
    // its arguments.
    a.abc(Op::VEZ_OP_GETVAR, 0, a.kStr("array"), 0);
    a.set(1, a.kInt(1));
    a.set(2, a.kStr("x"));
    // RAND_MAX is also read as a global, and the expected text shows it as 32767.
    a.abc(Op::VEZ_OP_GETVAR, 3, a.kStr("RAND_MAX"), 0);
    a.abc(Op::VEZ_OP_CALL, 1, 0, 3);
    a.ret1(0);
    Held fn(C, a.build("make"));
    auto results = callWith(fn.v, {});
    EXPECT_EQ(textOf(results), "[1,x,32767]");
    EXPECT_EQ(takeMessages(), "");
}

TEST_F(CoreVmTest, SpecialGlobalsInsideAFunction)
{
    // return [_F, _T];
    Asm a(C);
    a.tempCount = 2;
    // _F reads back as the running function itself, and _T reads back as the context running it,
    // as the checks below confirm.
    a.abc(Op::VEZ_OP_GETVAR, 0, a.kStr("_F"), 0);
    a.abc(Op::VEZ_OP_GETVAR, 1, a.kStr("_T"), 0);
    // Both registers are pushed and two values are returned, so this uses ret rather than ret1.
    a.push(0);
    a.push(1);
    a.ret(2);
    Held fn(C, a.build("who"));
    auto results = callWith(fn.v, {});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].type, VT_FUNC);
    EXPECT_EQ(results[0].u.f, fn.v.u.f);
    EXPECT_EQ(results[1].type, VT_THREAD);
    EXPECT_EQ(results[1].u.t, C);
    release(results);
}

// A function declared with `declared` arguments (using 'this' when asked)
// that returns fn() for a core function of no arguments.
vez_Variable variadicProbe(vez_Context *C, vez_CFunc probe, uint8_t declared, bool usesThis)
{
    Asm a(C);
    a.usesThis = usesThis ? 1 : 0;
    a.argCount = declared;
    a.tempCount = 1;
    // The first free register comes after 'this' (when used) and the declared arguments. For
    // example, declared 2 with usesThis gives r = 3. The callee goes into r, and its result is
    // read back from r.
    const uint32_t r = a.usesThis + declared;
    a.set(r, a.k(vez_MakeCFunc(probe)));
    a.abc(Op::VEZ_OP_CALL, 1, r, r);
    a.ret1(r);
    return a.build("probe");
}

// Each probe is built twice per case, once for the count and once for the list, and is called with
// the same three values.
TEST_F(CoreVmTest, VariadicFunctionsSeeSurplusArgumentsInOrder)
{
    const vez_Variable b = str("b");
    Held bHeld(C, b);
    struct Case {
        uint8_t declared;
        bool usesThis;
    };
    // The cases include declaring fewer, exactly as many, and more arguments (5) than the three
    // that are passed, each with and without 'this'.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{3, false}, Case{5, false}, Case{1, true}, Case{2, true}}) {
        Held count(C, variadicProbe(C, vez_core_va_arg_count, c.declared, c.usesThis));
        Held args(C, variadicProbe(C, vez_core_va_get_args, c.declared, c.usesThis));
        // The 99 passed as 'this' must not appear in the count or the list. Every case expects 3
        // and [10,b,30], whatever the declared count.
        const vez_Variable self = vez_MakeInt(99);
        auto n = callWith(count.v, {vez_MakeInt(10), b, vez_MakeInt(30)}, c.usesThis ? &self : nullptr);
        EXPECT_EQ(textOf(n), "3") << int(c.declared);
        auto all = callWith(args.v, {vez_MakeInt(10), b, vez_MakeInt(30)}, c.usesThis ? &self : nullptr);
        EXPECT_EQ(textOf(all), "[10,b,30]") << int(c.declared) << c.usesThis;
    }
    EXPECT_EQ(takeMessages(), "");
}

TEST_F(CoreVmTest, VaGetArgChecksTheIndex)
{
    // function(x) { return va_get_arg(i); } with i as the constant below
    for (int64_t index : {0, 2, 3, -1}) {
        Asm a(C);
        a.argCount = 1;
        a.tempCount = 2;
        // Register 0 is the declared argument x, so the callee goes into register 1 and the index
        // into register 2.
        a.set(1, a.k(vez_MakeCFunc(vez_core_va_get_arg)));
        a.set(2, a.kInt(index));
        a.abc(Op::VEZ_OP_CALL, 1, 1, 2);
        a.ret1(1);
        Held fn(C, a.build("pick"));
        auto r = callWith(fn.v, {vez_MakeInt(10), vez_MakeInt(20), vez_MakeInt(30)});
        const std::string got = textOf(r);
        // Messages are not taken for indexes 0 and 2, so a message from either one would make the
        // later check fail. Index 3 (one past the last) and -1 must both give null with a 200
        // message.
        if (index == 0)
            EXPECT_EQ(got, "10");
        else if (index == 2)
            EXPECT_EQ(got, "30");
        else {
            EXPECT_EQ(got, "null");
            EXPECT_EQ(takeMessages(), "200: va_get_arg(): argument ID out of bounds");
        }
    }
}

// A native that reports an error; counts its calls.
int errorCalls = 0;
// Records each call and then reports the error. The test below expects its VEZ_ERROR report to
// appear as a 300 message.
int raiseError(vez_Context *C)
{
    ++errorCalls;
    return vez_Msg(C, VEZ_ERROR, "comparator failed");
}

TEST_F(CoreVmTest, SortStopsCallingAComparatorThatWasAborted)
{
    // With this set, the error raised inside the comparator must end the sort after the first
    // comparison.
    abortOnError = true;
    // function(x, y) { raise(); return x - y; }
    Asm a(C);
    a.argCount = 2;
    a.tempCount = 1;
    // Register 2 is the first temp after the two declared arguments, x and y.
    a.set(2, a.k(vez_MakeCFunc(raiseError)));
    a.abc(Op::VEZ_OP_CALL, 1, 2, 2);
    a.abc(Op::VEZ_OP_SUB, 2, 0, 1);
    a.ret1(2);
    Held comparator(C, a.build("cmp"));
    pushInt(3);
    pushInt(1);
    pushInt(2);
    pushInt(5);
    vez_Variable arr;
    ASSERT_TRUE(vez_CreateArray(C, &arr, 4));
    Held array(C, arr);
    // sort_custom is taken straight from the array interface's table (11 is the length of its
    // name) and called with the array as 'this'.
    const vez_VarTableEntry *e =
        vez_VarTableGetString(vez_GetTable(C->shared->arrayInterface.u.o), "sort_custom", 11,
                              vez_HashStringBytes("sort_custom", 11));
    errorCalls = 0;
    auto r = callWith(e->value, {comparator.v}, &array.v);
    // The failed sort returns nothing, calls the comparator once, and leaves the order unchanged.
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(errorCalls, 1);
    EXPECT_EQ(text(array.v), "[3,1,2,5]");
    EXPECT_EQ(takeMessages(), "300: comparator failed");
}

// Items whose "__compare" metamethod empties the array being walked.
vez_Variable walked;
// Clears the array under test during a comparison and still returns 1, so the calling method has
// to notice that the array shrank.
int emptyingCompare(vez_Context *C)
{
    vez_ArrayClear(C, vez_GetArrayData(walked.u.o));
    const vez_Variable r = vez_MakeInt(1);
    vez_PushVariable(C, &r);
    return 1;
}

// Fixture whose array "walked" holds five dicts that share one metaobject. Its "__compare" entry
// is emptyingCompare.
class CompareMutationTest : public CoreVmTest {
protected:
    void SetUp() override
    {
        CoreVmTest::SetUp();
        vez_CreateDict(C, &meta, 0);
        const vez_Variable key = str("__compare");
        const vez_Variable fn = vez_MakeCFunc(emptyingCompare);
        vez_VarTableSet(vez_GetTable(meta.u.o), C, key, &fn);
        // Copied because key is const, so the local string reference can be released after it is
        // stored.
        vez_Variable k = key;
        vez_ReleaseValue(C, &k);
        // Five items that die as soon as the array lets go of them.
        for (int i = 0; i < 5; ++i) {
            vez_Variable item;
            vez_CreateDict(C, &item, 0);
            vez_SetMetaobject(C, item.u.o, meta.u.o);
            // The metaobject is set, but its methods are only used once this flag is on.
            item.u.o->metaEnabled = 1;
            push(item);
            vez_ReleaseValue(C, &item);
        }
        // Takes the five pushed items into the array.
        ASSERT_TRUE(vez_CreateArray(C, &walked, 5));
    }
    void TearDown() override
    {
        vez_ReleaseValue(C, &walked);
        vez_ReleaseValue(C, &meta);
        CoreVmTest::TearDown();
    }
    // Finds an array method by name in the shared array interface and calls it with "walked" as
    // 'this'.
    std::vector<vez_Variable> callMethod(const char *name, std::initializer_list<vez_Variable> args)
    {
        const vez_VarTableEntry *e =
            vez_VarTableGetString(vez_GetTable(C->shared->arrayInterface.u.o), name,
                                  static_cast<uint32_t>(std::strlen(name)),
                                  vez_HashStringBytes(name, std::strlen(name)));
        return callWith(e->value, args, &walked);
    }
    vez_Variable meta = vez_MakeNull();
};

TEST_F(CompareMutationTest, SortStopsWhenCompareChangesTheArray)
{
    // The first comparison of the five items empties the array, so sort reports the change and
    // returns nothing.
    auto r = callMethod("sort", {});
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(takeMessages(), "200: array.sort(): array was changed while it was being sorted");
    EXPECT_EQ(vez_GetArrayData(walked.u.o)->size, 0);
}

TEST_F(CompareMutationTest, FindRemoveAndUniqueStopAtTheNewEnd)
{
    auto probe = [&] {
        vez_Variable d;
        vez_CreateDict(C, &d, 0);
        return d;
    };
    // Puts back three items whose comparison (through the metaobject)
    // empties the array.
    auto refill = [&] {
        for (int i = 0; i < 3; ++i) {
            Held item(C, probe());
            vez_SetMetaobject(C, item.v.u.o, meta.u.o);
            item.v.u.o->metaEnabled = 1;
            push(item.v);
            vez_ArrayPush(C, &walked, 1);
        }
    };
    Held other(C, probe());
    // Runs on the five items from SetUp. The first comparison empties the array, so find gives
    // nothing and stops at the new size of 0.
    auto found = callMethod("find", {other.v});
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(vez_GetArrayData(walked.u.o)->size, 0);
    release(found);

    refill();
    // remove still returns one result, 0, after the array empties under it.
    auto removed = callMethod("remove", {other.v, vez_MakeBool(false), vez_MakeBool(true)});
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].u.i, 0);
    release(removed);

    refill();
    auto unique = callMethod("unique", {});
    ASSERT_EQ(unique.size(), 1u);
    // Items 0 and 1 were taken before the first comparison emptied the
    // array; item 2 was gone before its turn.
    EXPECT_EQ(vez_GetArrayData(unique[0].u.o)->size, 2);
    release(unique);
    EXPECT_EQ(takeMessages(), "");
}

} // namespace
