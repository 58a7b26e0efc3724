// The interpreter's instructions: jumps and loops, iteration, globals,
// literals, closures' cell words, classes and `new`, symbols, the
// subthread tests and message suppression.
#include <utility>

#include "vezudozu/vm/vez_literal_sizes.h"
#include "vezudozu/vm_fixture.h"

namespace {

using Op = vez_Opcode;

class InterpTest : public VmTest {
protected:
    // Builds the assembled function, calls it with no arguments and renders a single result with
    // show(), or "N results" for any other count, so a call that returns nothing reads "0
    // results". The results are released before returning, so only the text is left.
    std::string runOne(Asm &a)
    {
        Held fn(C, a.build());
        auto r = callWith(fn.v, {});
        std::string s = r.size() == 1 ? show(r[0]) : std::to_string(r.size()) + " results";
        release(r);
        return s;
    }

    // Calls the function, which returns a table: its entries and its room.
    std::pair<int32_t, int32_t> tableMadeBy(const vez_Variable &fn)
    {
        auto r = callWith(fn, {});
        // Stays {-1, -1} when the call did not give exactly one result; the EXPECT_EQ above has
        // already reported that.
        std::pair<int32_t, int32_t> countAndRoom{-1, -1};
        EXPECT_EQ(r.size(), 1u);
        if (r.size() == 1) {
            const vez_VarTable *t = vez_GetTable(r[0].u.o);
            // count is the number of entries and capacity the room, so a literal sized ahead of
            // its writes shows equal numbers.
            countAndRoom = {t->count, t->capacity};
        }
        release(r);
        return countAndRoom;
    }
};

// sum of the loop variable over a numeric loop
std::string numericLoop(vez_Context *C, vez_Variable start, vez_Variable end, vez_Variable step,
                        bool real)
{
    Asm a(C);
    // The body adds R0 to R4, so R0 carries the loop variable while R1, R2 and R3 hold start, end
    // and step and R4 is the running sum.
    a.tempCount = 5;
    a.set(1, a.k(start));
    a.set(2, a.k(end));
    a.set(3, a.k(step));
    // The sum starts as int 0 or real 0, so an integer loop gives "int N".
    a.set(4, real ? a.kReal(0) : a.kInt(0));
    // The same C operand goes on both loop instructions. It is 256 only in the real case.
    const uint32_t h = real ? 256u : 0u;
    // Prep is patched below to jump past the loop, so a loop with nothing to do skips the body.
    // Counting 10 to 0 by 1 returns the untouched "int 0".
    const size_t prep = a.jc(VEZ_OP_NUM_FOR_PREP, 0, h);
    const size_t body = a.abc(VEZ_OP_ADD, 4, 4, 0);
    const size_t back = a.jc(VEZ_OP_NUM_FOR_JUMP, 0, h);
    // The loop's jump goes back to the ADD, so each pass adds the current R0 once.
    a.patch(back, body);
    // Prep's target is the return that follows the loop.
    a.patch(prep, a.here());
    a.ret1(4);
    Held fn(C, a.build());
    // Calls through the stack rather than runOne so the result's type name can be read with
    // vez_TypeName.
    vez_PushVariable(C, &fn.v);
    vez_XFCall(C, 0, 0);
    vez_Variable r;
    vez_PopVariable(C, &r);
    vez_Variable s;
    vez_ToString(C, &s, &r);
    // For example "int 45" for 0 to 10 by 1: 0+1+…+9, the end itself never being added.
    std::string out = std::string(vez_TypeName(r.type)) + " " + vez_StringBytes(s.u.s);
    vez_ReleaseValue(C, &s);
    vez_ReleaseValue(C, &r);
    return out;
}

TEST_F(InterpTest, NumericLoops)
{
    EXPECT_EQ(numericLoop(C, vez_MakeInt(0), vez_MakeInt(10), vez_MakeInt(1), false), "int 45");
    EXPECT_EQ(numericLoop(C, vez_MakeInt(10), vez_MakeInt(0), vez_MakeInt(1), false), "int 0");
    // Counting down from 10 by -1 adds 10+9+…+1 = 55, so the end 0 is left out here too.
    EXPECT_EQ(numericLoop(C, vez_MakeInt(10), vez_MakeInt(0), vez_MakeInt(-1), false), "int 55");
    EXPECT_EQ(numericLoop(C, vez_MakeReal(0.5), vez_MakeInt(3), vez_MakeInt(1), false), "int 3");
    // Quarter steps from 0 below 1: 0+0.25+0.5+0.75 = 1.5.
    EXPECT_EQ(numericLoop(C, vez_MakeInt(0), vez_MakeInt(1), vez_MakeReal(0.25), true), "real 1.5");
    // Counting up to the largest integer ends without overflowing.
    EXPECT_EQ(numericLoop(C, vez_MakeInt(INT64_MAX - 1), vez_MakeInt(INT64_MAX), vez_MakeInt(1), false),
              "int 9223372036854775806");
}

TEST_F(InterpTest, ConditionalJumps)
{
    // Each case names a conditional jump, the value it tests and whether it should take the jump.
    // Real 0 counts as false, and bool false is not null.
    struct Case {
        uint32_t op;
        vez_Variable v;
        bool jumps;
    } cases[] = {
        {VEZ_OP_JUMP_IF_TRUE, vez_MakeInt(1), true},   {VEZ_OP_JUMP_IF_TRUE, vez_MakeNull(), false},
        {VEZ_OP_JUMP_IF_FALSE, vez_MakeReal(0), true}, {VEZ_OP_JUMP_IF_FALSE, vez_MakeBool(true), false},
        {VEZ_OP_JUMP_IF_NULL, vez_MakeNull(), true},   {VEZ_OP_JUMP_IF_NULL, vez_MakeBool(false), false},
    };
    for (const Case &c : cases) {
        Asm a(C);
        a.tempCount = 1;
        // The tested value is a constant in C. J = 1 skips the first return, so "jumped" is
        // returned only when the jump is taken.
        a.jc(c.op, 1, a.k(c.v));
        a.ret1(a.kStr("fell through"));
        a.ret1(a.kStr("jumped"));
        EXPECT_EQ(runOne(a), c.jumps ? "string jumped" : "string fell through") << vez_OpNames[c.op];
    }
}

// Iterates R1 with a for loop: key and value strings joined into R4.
std::string iterate(vez_Context *C, const vez_Variable &container, bool wantKey, uint32_t extraBodyWord = 0)
{
    Asm a(C);
    // R0 holds the iterator, R1 the container, R2 and R3 the key and value, R4 the text built so
    // far.
    a.tempCount = 6;
    a.set(1, a.k(container));
    a.set(4, a.kStr(""));
    // Makes the iterator in R0 from the container in R1. It must run once, before the loop's first
    // jump.
    a.abc(VEZ_OP_FOR_PREP, 0, 1, 0);
    // Leaves the loop when the iteration is over. Its target is patched to the return once the
    // body's end is known.
    const size_t top = a.jc(VEZ_OP_FOR_JUMP, 0, 0);
    // B = 511 in place of a key register asks for the value only. R2 is then never written, which
    // is why the key reads "null".
    a.abc(VEZ_OP_FOR_LOAD, 0, wantKey ? 2 : 511, 3);
    // Five pieces go on the stack (text so far, key, "=", value, ";"), and MCONCAT's B = 5 joins
    // them into R4.
    a.push(4);
    a.push(2);
    a.push(a.kStr("="));
    a.push(3);
    a.push(a.kStr(";"));
    a.abc(VEZ_OP_MCONCAT, 4, 5, 0);
    // The extra word runs after each entry's text is added, so a word that stops the loop leaves
    // the first entry in the result.
    if (extraBodyWord)
        a.emit(extraBodyWord);
    // The jump lands on next + J. J = top − here − 1 brings it back to the FOR_JUMP at top.
    a.jc(VEZ_OP_JUMP, static_cast<int32_t>(top) - static_cast<int32_t>(a.here()) - 1, 0);
    // FOR_JUMP leaves the loop to the return that gives R4.
    a.patch(top, a.here());
    a.ret1(4);
    Held fn(C, a.build());
    vez_PushVariable(C, &fn.v);
    vez_XFCall(C, 0, 0);
    vez_Variable r;
    vez_PopVariable(C, &r);
    // "not a string" tells a result of another type apart from an empty text.
    std::string out = r.type == VT_STRING ? vez_StringBytes(r.u.s) : "not a string";
    vez_ReleaseValue(C, &r);
    return out;
}

TEST_F(InterpTest, ForLoopsOverArraysAndDicts)
{
    pushStr("a");
    pushStr("b");
    vez_Variable array;
    // Takes the two pushed strings as the array's items, in push order.
    vez_CreateArray(C, &array, 2);
    Held arrayHeld(C, array);
    EXPECT_EQ(iterate(C, array, true), "0=a;1=b;");
    EXPECT_EQ(iterate(C, array, false), "null=a;null=b;");

    pushStr("x");
    pushInt(1);
    pushStr("y");
    pushInt(2);
    vez_Variable dict;
    // The four pushed values are taken as the pairs x=1 and y=2.
    vez_CreateDict(C, &dict, 4);
    Held dictHeld(C, dict);
    EXPECT_EQ(iterate(C, dict, true), "x=1;y=2;");
    EXPECT_EQ(takeMessages(), "");
}

TEST_F(InterpTest, ArrayChangingSizeStopsTheLoop)
{
    pushInt(1);
    pushInt(2);
    vez_Variable array;
    vez_CreateArray(C, &array, 2);
    Held arrayHeld(C, array);
    // Body appends to the array being iterated.
    EXPECT_EQ(iterate(C, array, true, vez_InstrABC(VEZ_OP_ARRPUSH, 1, 0, 3)), "0=1;");
    EXPECT_EQ(takeMessages(), "300: array changed size during iteration");
}

TEST_F(InterpTest, IteratingAPlainValueFails)
{
    // An int has no iterator, so FOR_PREP reports twice and the body never runs; R4 keeps its
    // empty text.
    EXPECT_EQ(iterate(C, vez_MakeInt(3), true), "");
    EXPECT_EQ(takeMessages(), "300: Variable of type 'int' doesn't have an iterator | 300: iterator is not an object");
}

TEST_F(InterpTest, GlobalsAreReadAndWritten)
{
    Asm a(C);
    a.tempCount = 1;
    // SETVAR names the global with the B constant and takes the value from the C constant; GETVAR
    // then reads it back into R0.
    a.abc(VEZ_OP_SETVAR, 0, a.kStr("g"), a.kInt(5));
    a.abc(VEZ_OP_GETVAR, 0, a.kStr("g"), 0);
    a.ret1(0);
    EXPECT_EQ(runOne(a), "int 5");
    vez_Variable g;
    // vez_GetGlobalByName returns 1 when the name exists, and g must be released.
    EXPECT_EQ(vez_GetGlobalByName(C, "g", &g), 1);
    EXPECT_EQ(show(g), "int 5");
    vez_ReleaseValue(C, &g);

    Asm b(C);
    b.tempCount = 1;
    // R0 is set to 1 first, so the null result shows that a failed GETVAR overwrites its register.
    b.set(0, b.kInt(1));
    b.abc(VEZ_OP_GETVAR, 0, b.kStr("nope"), 0);
    b.ret1(0);
    EXPECT_EQ(runOne(b), "null null");
    EXPECT_EQ(takeMessages(), "200: variable 'nope' was not found");
}

TEST_F(InterpTest, MessageSuppressionBrackets)
{
    Asm a(C);
    a.tempCount = 1;
    // Messages raised between QUIET_ON and QUIET_OFF are dropped, so only the lookup of "loud"
    // reports.
    a.abc(VEZ_OP_INT, 0, 0, VEZ_INT_QUIET_ON);
    a.abc(VEZ_OP_GETVAR, 0, a.kStr("quiet"), 0);
    a.abc(VEZ_OP_INT, 0, 0, VEZ_INT_QUIET_OFF);
    a.abc(VEZ_OP_GETVAR, 0, a.kStr("loud"), 0);
    a.ret1(0);
    runOne(a);
    EXPECT_EQ(takeMessages(), "200: variable 'loud' was not found");
}

TEST_F(InterpTest, LiteralsBuildContainers)
{
    Asm a(C);
    a.tempCount = 3;
    // The array literal is made with room for 4, and it is filled to 5 items below.
    a.ce(VEZ_OP_ARRAY, 0, 4);
    a.abc(VEZ_OP_ARRPUSH, 0, 0, a.kInt(1));
    a.abc(VEZ_OP_ARRPUSH, 0, 0, a.kStr("two"));
    a.ce(VEZ_OP_DICT, 1, 0);
    a.abc(VEZ_OP_SETINDEX, 1, a.kInt(3), a.kInt(4));
    // The dict is pushed as item 2 while R1 still holds it; R1 is reused afterwards.
    a.abc(VEZ_OP_ARRPUSH, 0, 0, 1);
    a.ce(VEZ_OP_MAP, 2, 0);
    a.abc(VEZ_OP_SETINDEX, 2, a.kInt(5), a.kInt(6));
    a.abc(VEZ_OP_ARRPUSH, 0, 0, 2);
    // Item 0 (the int 1) becomes 10.
    a.abc(VEZ_OP_SETINDEX, 0, a.kInt(0), a.kInt(10));
    // R1 now takes item 1, "two", and pushes it as a fifth item.
    a.abc(VEZ_OP_GETINDEX, 1, 0, a.kInt(1));
    a.abc(VEZ_OP_ARRPUSH, 0, 0, 1);
    a.ret1(0);
    Held fn(C, a.build());
    auto r = callWith(fn.v, {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(text(r[0]), "[10,two,dict,map,two]");
    // The fifth push overflows the room of 4, and the array grows to 8.
    EXPECT_EQ(vez_GetArrayData(r[0].u.o)->capacity, 8);
    // Read without a reference of its own; it is used only while r still holds the array.
    const vez_Variable dict = vez_GetArrayData(r[0].u.o)->items[2];
    EXPECT_EQ(text(dict), "{3=4}");
    release(r);
}

// A literal's table is made with room for the index writes into its
// register that follow, counted up to the first jump or return.
TEST_F(InterpTest, LiteralTablesAreMadeForTheirEntries)
{
    struct Case {
        const char *name;
        bool map;
        int writes;        // index writes into the literal's register
        bool jumpFirst;    // a jump comes before the writes
        int32_t capacity;  // the table's room when it is returned
    } cases[] = {
        {"empty", false, 0, false, 0},
        {"three", false, 3, false, 3},
        {"map of two", true, 2, false, 2},
        {"writes after a jump", false, 2, true, VEZ_VARTABLE_MIN_GROWTH},
    };
    for (const Case &c : cases) {
        Asm a(C);
        a.tempCount = 2;
        // The literal under test is in R0; a second dict in R1 checks that writes to other
        // registers are not counted.
        a.ce(c.map ? VEZ_OP_MAP : VEZ_OP_DICT, 0, 0);
        // A write into another register is not the literal's.
        a.ce(VEZ_OP_DICT, 1, 0);
        a.abc(VEZ_OP_SETINDEX, 1, a.kStr("other"), a.kInt(0));
        // A jump ends the count, so the writes after it find a table made without room, and it
        // grows by VEZ_VARTABLE_MIN_GROWTH.
        if (c.jumpFirst) {
            const size_t jump = a.jc(VEZ_OP_JUMP, 0, 0);
            // A jump to the next instruction changes nothing when run; only the counting sees it.
            a.patch(jump, a.here());  // to the next instruction
        }
        for (int i = 0; i < c.writes; ++i)
            a.abc(VEZ_OP_SETINDEX, 0, a.kStr(("k" + std::to_string(i)).c_str()), a.kInt(i));
        a.ret1(0);
        Held fn(C, a.build());
        // Every case ends with as many entries as writes; the room matches them unless a jump came
        // first.
        EXPECT_EQ(tableMadeBy(fn.v), std::make_pair(c.writes, c.capacity)) << c.name;
    }
}

// Writes through a copy of the literal count as its entries: a register
// it was copied into, or one read back from a closure cell it was stored
// in. A register written anew is no longer a copy.
TEST_F(InterpTest, LiteralSizingFollowsCopiesOfTheTable)
{
    struct Case {
        const char *name;
        void (*body)(Asm &a);
        int32_t entries;   // the literal's entries when returned
        int32_t capacity;  // and its room
    } cases[] = {
        {"copied by set",
         [](Asm &a) {
             // After SET, R1 and R0 hold the same table, so writes through both count: 2 entries,
             // room 2.
             a.abc(VEZ_OP_SET, 1, 0, 0);
             a.abc(VEZ_OP_SETINDEX, 1, a.kStr("a"), a.kInt(1));
             a.abc(VEZ_OP_SETINDEX, 0, a.kStr("b"), a.kInt(2));
         },
         2, 2},
        {"through a cell",
         [](Asm &a) {
             // The table goes into closure cell 0 and is read back into R1, so the write before
             // and the two after all count: 3 and 3.
             a.abc(VEZ_OP_SETCLSR, 0, 0, 0);
             a.abc(VEZ_OP_SETINDEX, 0, a.kStr("a"), a.kInt(1));
             a.abc(VEZ_OP_GETCLSR, 1, 0, 0);
             a.abc(VEZ_OP_SETINDEX, 1, a.kStr("b"), a.kInt(2));
             a.abc(VEZ_OP_SETINDEX, 1, a.kStr("c"), a.kInt(3));
         },
         3, 3},
        {"copy replaced by another table",
         [](Asm &a) {
             a.abc(VEZ_OP_SET, 1, 0, 0);
             // R1 now holds a new dict, so "a" and "b" go to that one and only "c" reaches the
             // literal: 1 and 1.
             a.ce(VEZ_OP_DICT, 1, 0);
             a.abc(VEZ_OP_SETINDEX, 1, a.kStr("a"), a.kInt(1));
             a.abc(VEZ_OP_SETINDEX, 1, a.kStr("b"), a.kInt(2));
             a.abc(VEZ_OP_SETINDEX, 0, a.kStr("c"), a.kInt(3));
         },
         1, 1},
    };
    for (const Case &c : cases) {
        Asm a(C);
        a.tempCount = 2;
        // Gives the closure cell used by the "through a cell" case.
        a.closureCount = 1;
        a.ce(VEZ_OP_DICT, 0, 0);
        c.body(a);
        a.ret1(0);
        Held fn(C, a.build());
        EXPECT_EQ(tableMadeBy(fn.v), std::make_pair(c.entries, c.capacity)) << c.name;
    }
}

// A literal's count is worked out once and kept, until its function is
// freed (a function made later in the same memory starts afresh).
TEST_F(InterpTest, ALiteralsCountIsKeptUntilItsFunctionGoes)
{
    Asm a(C);
    a.tempCount = 1;
    a.ce(VEZ_OP_DICT, 0, 0);
    for (int i = 0; i < 3; ++i)
        a.abc(VEZ_OP_SETINDEX, 0, a.kStr(("k" + std::to_string(i)).c_str()), a.kInt(i));
    a.ret1(0);
    Held fn(C, a.build());
    EXPECT_EQ(tableMadeBy(fn.v), std::make_pair(3, 3));
    // The last write becomes a nop: the kept count still sizes the table.
    uint32_t *code = vez_FuncInstrs(fn.v.u.f);
    uint32_t *last = code;
    for (uint32_t i = 0; i < vez_FuncInstrCount(fn.v.u.f); ++i)
        if (vez_InstrOp(code[i]) == VEZ_OP_SETINDEX)
            last = code + i;
    *last = vez_InstrABC(VEZ_OP_NOP, 0, 0, 0);
    // Only two writes run now, but the room of 3 is the kept count from the first call.
    EXPECT_EQ(tableMadeBy(fn.v), std::make_pair(2, 3));
    // After the kept sizes are dropped, the next call counts again from the code: 2 entries, room
    // 2.
    vez_ForgetLiteralSizes(fn.v.u.f);
    EXPECT_EQ(tableMadeBy(fn.v), std::make_pair(2, 2));
}

TEST_F(InterpTest, ConstantsBeyondTheOperandRangeAreLoaded)
{
    Asm a(C);
    a.tempCount = 1;
    // Adds 300 int constants, constant i holding 2·i.
    for (int i = 0; i < 300; ++i)
        a.kInt(i * 2);
    // LOADCONST with 299 gives constant 299, that is 299·2 = 598.
    a.ce(VEZ_OP_LOADCONST, 0, 299);
    a.ret1(0);
    EXPECT_EQ(runOne(a), "int 598");
}

TEST_F(InterpTest, MakeClosureReadsThreeCellIndicesPerWord)
{
    Asm inner(C);
    // Five cells, four of them taken from the maker; the fifth is the closure's own.
    inner.closureCount = 5;
    inner.inClosureCount = 4;
    Held innerFn(C, inner.build("inner"));

    // maker: cells 0..3 hold 0, 10, 20, 30; the closure shares cells
    // 3, 2, 1, 0 (two index words) and gets a fifth cell of its own.
    Asm maker(C);
    maker.tempCount = 1;
    maker.closureCount = 4;
    // The maker's cells 0 to 3 get 0, 10, 20 and 30.
    for (uint32_t i = 0; i < 4; ++i)
        maker.abc(VEZ_OP_SETCLSR, 0, i, maker.kInt(10 * i));
    // C = 4 is the number of shared cells whose indices follow in CLSRINFO words, three per word.
    maker.abc(VEZ_OP_MAKECLSR, 0, maker.k(innerFn.v), 4);
    maker.emit(vez_InstrABC(VEZ_OP_CLSRINFO, 3, 2, 1));
    // The second word carries only index 0; 0x1FF in C fills the unused slot.
    maker.emit(vez_InstrABC(VEZ_OP_CLSRINFO, 0, 0, 0x1FF));
    maker.ret1(0);
    Held makerFn(C, maker.build("maker"));
    auto r = callWith(makerFn.v, {});
    ASSERT_EQ(r.size(), 1u);
    ASSERT_TRUE(vez_IsClosureVar(r[0]));
    vez_ClosureData *d = vez_GetClosureData(r[0].u.o);
    ASSERT_EQ(d->count, 5u);
    vez_ClosureCell **cells = vez_ClosureCells(d);
    // The closure's cell 0 is the maker's cell 3 (30), and its cell 3 is the maker's cell 0 (0).
    EXPECT_EQ(show(cells[0]->value), "int 30");
    EXPECT_EQ(show(cells[3]->value), "int 0");
    EXPECT_EQ(show(cells[4]->value), "null null");
    EXPECT_EQ(cells[0]->refcount, 1);  // the maker's frame is gone
    release(r);
}

int recordInherited(vez_Context *C)
{
    vez_UnlockThis(C);
    // Per the test below, the hook is called with the parent as item 0 and the new class's name as
    // item 1; the name is stored on the parent under "seen".
    vez_Variable name = vez_PeekStackItem(C, 1);
    vez_Variable self = vez_PeekStackItem(C, 0);
    vez_Variable key;
    vez_MakeCString(C, &key, "seen");
    vez_SetIndex(C, &self, &key, &name, 0);
    vez_ReleaseValue(C, &key);
    // Returns no results.
    return 0;
}

TEST_F(InterpTest, ClassesRegisterAndInherit)
{
    // A parent with an "__inherited" hook.
    vez_Variable parent;
    vez_NewDict(C, &parent);
    Held parentHeld(C, parent);
    Held hookKey(C, str("__inherited"));
    const vez_Variable hook = vez_MakeCFunc(recordInherited);
    vez_SetIndex(C, &parent, &hookKey.v, &hook, 0);
    // CLASS looks the parent up by this global name.
    vez_SetGlobalByName(C, "Base", &parent);

    Asm a(C);
    a.tempCount = 2;
    a.abc(VEZ_OP_CLASS, 0, a.kStr("Foo"), a.kStr("Base"));
    a.abc(VEZ_OP_CLASS, 1, a.kStr("Bar"), 1);  // C = A: no parent
    a.push(0);
    a.push(1);
    a.ret(2);
    Held fn(C, a.build());
    auto r = callWith(fn.v, {});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(takeMessages(), "");
    Held name(C, str("__name")), inherit(C, str("__inherit")), seen(C, str("seen"));
    vez_Variable v;
    vez_GetIndexQuiet(C, &r[0], &name.v, &v, 0);
    EXPECT_EQ(show(v), "string Foo");
    vez_ReleaseValue(C, &v);
    vez_GetIndexQuiet(C, &r[0], &inherit.v, &v, 0);
    EXPECT_EQ(show(v), "string Base");
    vez_ReleaseValue(C, &v);
    vez_GetIndexQuiet(C, &r[1], &inherit.v, &v, 0);
    EXPECT_EQ(show(v), "null null");
    vez_ReleaseValue(C, &v);
    // The new class uses the parent as its metaobject, with metamethods on.
    EXPECT_EQ(r[0].u.o->metaobject, parent.u.o);
    EXPECT_TRUE(r[0].u.o->metaEnabled);
    // The parent's "__inherited" hook ran with the child's name.
    vez_GetIndexQuiet(C, &parent, &seen.v, &v, 0);
    EXPECT_EQ(show(v), "string Foo");
    vez_ReleaseValue(C, &v);

    // The symbol table knows the class both ways.
    vez_Variable symbols;
    // Subtype 1 is the symbol table, which maps the name to the class and the class back to its
    // name.
    vez_Registry(C, &symbols, 1);
    Held foo(C, str("Foo"));
    vez_GetIndexQuiet(C, &symbols, &foo.v, &v, 0);
    EXPECT_EQ(v.u.o, r[0].u.o);
    vez_ReleaseValue(C, &v);
    vez_GetIndexQuiet(C, &symbols, &r[0], &v, 0);
    EXPECT_EQ(show(v), "string Foo");
    vez_ReleaseValue(C, &v);
    release(r);
    const vez_Variable null = vez_MakeNull();
    // Clears the global so that it no longer holds the parent once the test ends.
    vez_SetGlobalByName(C, "Base", &null);
}

TEST_F(InterpTest, ClassWithAMissingParentIsStillMade)
{
    Asm a(C);
    a.tempCount = 1;
    a.abc(VEZ_OP_CLASS, 0, a.kStr("Bar"), a.kStr("Nope"));
    a.ret1(0);
    const std::string r = runOne(a);
    // Without a parent the class is still made with its "__name", and the message reports the
    // missing global.
    EXPECT_EQ(r.substr(0, 21), "object {__name=Bar,__");
    EXPECT_EQ(takeMessages(), "300: Class 'Bar' cannot inherit from 'Nope' - no such global object");
}

// A constructor function: this.x = its argument.
vez_Variable constructor(vez_Context *C)
{
    Asm a(C);
    // With usesThis the instance is in R0 and the one argument in R1, hence SETPROP on R0 from R1.
    a.usesThis = 1;
    a.argCount = 1;
    a.abc(VEZ_OP_SETPROP, 0, a.kStr("x"), 1);
    return a.build("ctor");
}

TEST_F(InterpTest, NewCallsFunctionsAndConstructors)
{
    Held ctor(C, constructor(C));
    Asm a(C);
    a.tempCount = 2;
    a.set(0, a.k(ctor.v));
    a.set(1, a.kInt(7));
    // NEW takes the callee from R0 and one argument from R1, and leaves the new instance in R0. A
    // plain function is run as the constructor of a fresh object.
    a.abc(VEZ_OP_NEW, 0, 0, 1);
    a.ret1(0);
    EXPECT_EQ(runOne(a), "object {x=7}");

    // An object: the instance gets it as metaobject and its "__construct"
    // runs on the instance.
    vez_Variable cls;
    vez_NewDict(C, &cls);
    Held clsHeld(C, cls);
    Held key(C, str("__construct"));
    // An object as callee needs "__construct" to build the instance.
    vez_SetIndex(C, &cls, &key.v, &ctor.v, 0);
    Asm b(C);
    b.tempCount = 2;
    b.set(0, b.k(cls));
    b.set(1, b.kStr("y"));
    b.abc(VEZ_OP_NEW, 0, 0, 1);
    b.ret1(0);
    Held fn(C, b.build());
    auto r = callWith(fn.v, {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].u.o->metaobject, cls.u.o);
    EXPECT_TRUE(r[0].u.o->metaEnabled);
    Held x(C, str("x"));
    vez_Variable v;
    vez_GetIndexQuiet(C, &r[0], &x.v, &v, 1);
    EXPECT_EQ(show(v), "string y");
    vez_ReleaseValue(C, &v);
    release(r);

    Asm c(C);
    c.tempCount = 1;
    c.set(0, c.kInt(3));
    // NEW on an int reports an error and leaves R0 as it was, so "int 3" comes back.
    c.abc(VEZ_OP_NEW, 0, 0, 0);
    c.ret1(0);
    EXPECT_EQ(runOne(c), "int 3");
    EXPECT_EQ(takeMessages(), "300: new: expected object");
}

TEST_F(InterpTest, SymbolsAreRegisteredBothWays)
{
    Asm a(C);
    // RSYM records "answer" → 42 and 42 → "answer" in the symbol table.
    a.abc(VEZ_OP_RSYM, 0, a.kStr("answer"), a.kInt(42));
    runOne(a);
    vez_Variable symbols, v;
    vez_Registry(C, &symbols, 1);
    Held key(C, str("answer"));
    vez_GetIndexQuiet(C, &symbols, &key.v, &v, 0);
    EXPECT_EQ(show(v), "int 42");
    const vez_Variable k = vez_MakeInt(42);
    vez_GetIndexQuiet(C, &symbols, &k, &v, 0);
    EXPECT_EQ(show(v), "string answer");
    vez_ReleaseValue(C, &v);
    // Subtypes other than the known ones are rejected with a level-330 message.
    vez_Registry(C, &v, 3);
    EXPECT_EQ(takeMessages(), "330: vez_Registry: invalid subtype (3)");
}

TEST_F(InterpTest, SubthreadTestsAndTheWaitTimer)
{
    // A freshly forked context has no frames, so testing its thread counts as done.
    vez_Context *T = vez_ForkContext(C);
    const vez_Variable t = threadVar(T);
    Held thread(C, t);
    struct Case {
        vez_Variable v;
        bool done;
    } cases[] = {
        {t, true},                      // no frames left
        {vez_MakeBool(true), true},     {vez_MakeBool(false), false},
        {vez_MakeInt(2), true},         {vez_MakeInt(3), false},
        {vez_MakeReal(2.5), true},      {vez_MakeReal(2.6), false},
        {vez_MakeNull(), false},
    };
    for (const Case &c : cases) {
        Asm a(C);
        a.tempCount = 2;
        a.set(0, a.kStr("untouched"));
        a.set(1, a.kStr("untouched"));
        // COTRT writes true into R0 only when the test holds; COTRF writes false into R1 only when
        // it does not. The other register keeps "untouched".
        a.abc(VEZ_OP_COTRT, 0, a.k(c.v), 0);
        a.abc(VEZ_OP_COTRF, 1, a.k(c.v), 0);
        a.push(0);
        a.push(1);
        a.ret(2);
        Held fn(C, a.build());
        // Set again before each case so that no case depends on the one before.
        C->waitTimer = 2.5;
        auto r = callWith(fn.v, {});
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(show(r[0]), c.done ? "bool true" : "string untouched") << show(c.v);
        EXPECT_EQ(show(r[1]), c.done ? "string untouched" : "bool false") << show(c.v);
        release(r);
    }
    Asm z(C);
    // WAIT_RESET puts the wait timer back to 0.
    z.abc(VEZ_OP_INT, 0, 0, VEZ_INT_WAIT_RESET);
    runOne(z);
    EXPECT_EQ(C->waitTimer, 0);
}

TEST_F(InterpTest, CoabortAbortsTheTestedThreads)
{
    // A paused thread: its script yields at once.
    vez_Context *T = vez_ForkContext(C);
    // The thread reports through the same message callback as C.
    T->msgFunc = C->msgFunc;
    T->msgUser = C->msgUser;
    const vez_Variable t = threadVar(T);
    Held thread(C, t);
    Asm y(T);
    y.tempCount = 1;
    y.set(0, y.kBool(false));
    // J = −2 jumps back to this instruction, so the script yields on each pass and never ends
    // alone.
    y.jc(VEZ_OP_YLDJMP, -2, 0);
    Held yielding(C, y.build());
    vez_PushVariable(T, &yielding.v);
    vez_XFCall(T, 0, 0);
    // The first yield leaves T paused with its frame still in place.
    ASSERT_TRUE(T->flags & VEZ_CTX_PAUSED);

    Asm a(C);
    a.tempCount = 1;
    const size_t test = a.abc(VEZ_OP_COTRF, 0, a.k(t), 0);
    const size_t abort = a.jc(VEZ_OP_COABORT, 0, a.kBool(true));
    a.patch(abort, test - 1);  // the range starts at next + J + 1 = the cotrf
    EXPECT_EQ(runOne(a), "0 results");
    // COABORT marks the frames of each thread tested in the range, and here that is T.
    EXPECT_TRUE(T->firstFrame->flags & VEZ_FRAME_ABORTED);
    // Resuming runs the abort through: the call returns 1, T's frames are gone and T is marked
    // aborted.
    EXPECT_EQ(vez_ResumeContext(T, 0, 0), 1);
    EXPECT_EQ(T->lastFrame, nullptr);
    EXPECT_TRUE(T->flags & VEZ_CTX_ABORTED);
}

// Counts hook events by kind. The hook is a static function so it can be stored as the plain
// callback, with the counter passed as user data.
struct StepCounter {
    int steps = 0, enters = 0, leaves = 0;
    static void hook(void *user, vez_Context *, int event)
    {
        auto *c = static_cast<StepCounter *>(user);
        // A bool adds 0 or 1, so each event raises exactly one of the three counts.
        c->steps += event == VEZ_HOOK_STEP;
        c->enters += event == VEZ_HOOK_ENTER;
        c->leaves += event == VEZ_HOOK_LEAVE;
    }
};

TEST_F(InterpTest, HookSeesEveryInstructionAndFrame)
{
    Asm a(C);
    a.tempCount = 1;
    a.set(0, a.kInt(1));
    a.abc(VEZ_OP_ADD, 0, 0, 0);
    a.ret1(0);
    Held fn(C, a.build());
    StepCounter counter;
    C->hook = &StepCounter::hook;
    C->hookUser = &counter;
    auto r = callWith(fn.v, {});
    C->hook = nullptr;
    EXPECT_EQ(show(r[0]), "int 2");
    // One step for each of the three instructions (set, add, return), with one frame entered and
    // left.
    EXPECT_EQ(counter.steps, 3);
    EXPECT_EQ(counter.enters, 1);
    EXPECT_EQ(counter.leaves, 1);
    release(r);
}

// The native gets only the context, so the counter it installs is passed here.
StepCounter *g_installedCounter = nullptr;

int installStepCounter(vez_Context *C)
{
    C->hook = &StepCounter::hook;
    C->hookUser = g_installedCounter;
    return 0;
}

void stepOnceThenUnhook(void *user, vez_Context *C, int event)
{
    // Counts the event first, so the one step it unhooks at is still recorded.
    StepCounter::hook(user, C, event);
    if (event == VEZ_HOOK_STEP)
        C->hook = nullptr;
}

TEST_F(InterpTest, HookChangesTakeEffectAtTheNextInstruction)
{
    // A native called from the code installs the hook: the three
    // instructions after the call are stepped.
    Asm a(C);
    a.tempCount = 2;
    a.set(0, a.k(vez_MakeCFunc(installStepCounter)));
    // The native called here installs the hook, and stepping starts with the instruction after the
    // call.
    a.abc(VEZ_OP_CALL, 0, 0, 0);
    a.set(1, a.kInt(20));
    a.abc(VEZ_OP_ADD, 1, 1, 1);
    a.ret1(1);
    Held fn(C, a.build());
    StepCounter installed;
    g_installedCounter = &installed;
    auto r = callWith(fn.v, {});
    C->hook = nullptr;
    EXPECT_EQ(show(r[0]), "int 40");
    // Set, add and return after the call: three steps. The result is 20+20 = 40.
    EXPECT_EQ(installed.steps, 3);
    release(r);

    // A hook that removes itself at its first step sees only that one.
    StepCounter once;
    C->hook = &stepOnceThenUnhook;
    C->hookUser = &once;
    r = callWith(fn.v, {});
    C->hook = nullptr;
    EXPECT_EQ(show(r[0]), "int 40");
    EXPECT_EQ(once.steps, 1);
    release(r);
}

} // namespace
