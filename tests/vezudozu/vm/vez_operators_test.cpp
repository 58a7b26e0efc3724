// Operators and conversions, one table per family. Binary operators run
// through the interpreter (with its int and real fast paths) on constant
// operands.
#include <cmath>
#include <cstdint>
#include <limits>

#include "vezudozu/vm_fixture.h"

namespace {

using Op = vez_Opcode;

// Each case is built as its own one-instruction function with constant operands. It is called with
// no arguments, and its result and any captured messages are turned into a single comparable
// string.
class OperatorTest : public VmTest {
protected:
    // Runs R0 = K(a) op K(b) (or op K(a) for unary ones) and returns
    // "type value", with any messages appended after " | ".
    std::string run(uint32_t op, const vez_Variable &a, const vez_Variable &b, bool unary = false)
    {
        // A fresh assembler per case keeps each function's constant table to just these one or two
        // operands.
        Asm as(C);
        // One temp reserves R0, which the instruction writes and RET1 returns.
        as.tempCount = 1;
        // k() adds its own reference and returns the slot index with bit 256 set, which marks the
        // operand as a constant; the caller's a and b stay the caller's.
        const uint32_t ka = as.k(a);
        // Unary operators take no second operand, so C is 0 and b is never stored.
        const uint32_t kb = unary ? 0 : as.k(b);
        as.abc(op, 0, ka, kb);
        as.ret1(0);
        // Held releases the function when the case ends; build() appends the trailing return 0.
        Held fn(C, as.build());
        auto r = callWith(fn.v, {});
        // A failing operator still returns a value here (errors show as "null null | ..."), so "no
        // result" only appears if the call returns other than one value.
        std::string s = r.size() == 1 ? show(r[0]) : "no result";
        // Results hold their own references (strings, for example), so they are dropped once
        // shown.
        release(r);
        // takeMessages also clears the list, so one case's messages never carry into the next.
        const std::string m = takeMessages();
        return m.empty() ? s : s + " | " + m;
    }
    // The null second operand is ignored because unary=true makes run() skip it.
    std::string unary(uint32_t op, const vez_Variable &a) { return run(op, a, vez_MakeNull(), true); }

    // Returns an unowned copy; the Held kept in `strings` holds the reference until TearDown, so
    // the string outlives the run() that uses it.
    vez_Variable s(const char *text)
    {
        // Held cannot be copied, so each one lives behind a unique_ptr for the vector to store.
        strings.emplace_back(std::make_unique<Held>(C, str(text)));
        return strings.back()->v;
    }
    std::vector<std::unique_ptr<Held>> strings;
    void TearDown() override
    {
        // The strings are released while the engine still exists, before VmTest tears it down.
        strings.clear();
        VmTest::TearDown();
    }
};

const int64_t MIN = std::numeric_limits<int64_t>::min();
const int64_t MAX = std::numeric_limits<int64_t>::max();

vez_Variable I(int64_t i) { return vez_MakeInt(i); }
vez_Variable D(double d) { return vez_MakeReal(d); }
vez_Variable B(bool b) { return vez_MakeBool(b); }
vez_Variable N() { return vez_MakeNull(); }

// expected is the exact string run() returns, messages included.
struct BinCase {
    uint32_t op;
    vez_Variable a, b;
    const char *expected;
};

// DIV always gives a real (6 / 3 is real 2). MOD takes the dividend's sign (-7 % 2 is -1). A zero
// divisor, whether int, real or bool false, yields null with a level-300 message. Null counts as 0
// and true as 1.
TEST_F(OperatorTest, Arithmetic)
{
    const BinCase cases[] = {
        {VEZ_OP_ADD, I(7), I(2), "int 9"},
        {VEZ_OP_SUB, I(7), I(2), "int 5"},
        {VEZ_OP_MUL, I(7), I(2), "int 14"},
        {VEZ_OP_DIV, I(7), I(2), "real 3.5"},
        {VEZ_OP_DIV, I(6), I(3), "real 2"},
        {VEZ_OP_MOD, I(7), I(2), "int 1"},
        {VEZ_OP_MOD, I(-7), I(2), "int -1"},
        {VEZ_OP_MOD, I(7), I(0), "null null | 300: Division by 0"},
        {VEZ_OP_DIV, I(7), I(0), "null null | 300: Division by 0"},
        {VEZ_OP_DIV, D(7), D(0), "null null | 300: Division by 0"},
        {VEZ_OP_MOD, D(7), D(0), "null null | 300: Division by 0"},
        {VEZ_OP_MOD, D(5.5), D(2), "real 1.5"},
        {VEZ_OP_ADD, D(1.5), D(1), "real 2.5"},
        {VEZ_OP_ADD, D(1.5), I(1), "real 2.5"},
        // 64-bit wrapping, never a trap.
        {VEZ_OP_ADD, I(MAX), I(1), "int -9223372036854775808"},
        {VEZ_OP_SUB, I(MIN), I(1), "int 9223372036854775807"},
        {VEZ_OP_MUL, I(MIN), I(-1), "int -9223372036854775808"},
        {VEZ_OP_MOD, I(MIN), I(-1), "int 0"},
        {VEZ_OP_DIV, I(MIN), I(-1), "real 9.22337e+18"},
        // Mixed operands.
        {VEZ_OP_ADD, I(2), N(), "int 2"},
        {VEZ_OP_ADD, B(true), I(1), "int 2"},
        {VEZ_OP_MUL, B(true), B(true), "int 1"},
        {VEZ_OP_SUB, N(), I(3), "int -3"},
        {VEZ_OP_MOD, I(1), B(false), "null null | 300: Division by 0"},
        {VEZ_OP_ADD, vez_MakeCFunc(nullptr), I(1),
         "null null | 300: Specified arithmetic operation is not supported on the given set of arguments"},
        {VEZ_OP_MUL, I(1), vez_MakePtr(nullptr),
         "null null | 300: Specified arithmetic operation is not supported on the given set of arguments"},
    };
    // Each failure names the opcode and both operands, so the failing row can be found.
    for (const BinCase &c : cases)
        EXPECT_EQ(run(c.op, c.a, c.b), c.expected) << vez_OpNames[c.op] << " " << show(c.a) << ", " << show(c.b);
}

// Strings make arithmetic real; a non-numeric string reads as 0. So "a" + 1 is real 1, and
// dividing by "x" is a division by 0.
TEST_F(OperatorTest, ArithmeticWithStringsIsReal)
{
    EXPECT_EQ(run(VEZ_OP_ADD, I(2), s("3")), "real 5");
    EXPECT_EQ(run(VEZ_OP_ADD, s("a"), I(1)), "real 1");
    EXPECT_EQ(run(VEZ_OP_MUL, s("2.5"), s("2")), "real 5");
    EXPECT_EQ(run(VEZ_OP_ADD, s("a"), s("b")), "real 0");
    EXPECT_EQ(run(VEZ_OP_DIV, s("1"), s("x")), "null null | 300: Division by 0");
}

// With vez_Arith called directly, a NaN divisor is not zero: the call returns 1, the quotient is
// NaN and no message is raised.
TEST_F(OperatorTest, RealDivisionByNaNIsNotAnError)
{
    vez_Variable out;
    const vez_Variable a = D(1), nan = D(std::nan(""));
    EXPECT_EQ(vez_Arith(C, &out, &a, &nan, VEZ_ARITH_DIV), 1);
    EXPECT_TRUE(std::isnan(out.u.r));
    EXPECT_EQ(takeMessages(), "");
}

// Shift counts wrap modulo 64: 1 << 65 is 2, and 1 << -1 shifts by 63 to give MIN. Right shifts
// keep the sign (-8 >> 1 is -4). Reals truncate (5.9 & 7 is 5), and a pointer takes part by its
// address (8 | 1 is 9).
TEST_F(OperatorTest, BitOperations)
{
    const BinCase cases[] = {
        {VEZ_OP_AND, I(6), I(3), "int 2"},
        {VEZ_OP_OR, I(6), I(3), "int 7"},
        {VEZ_OP_XOR, I(6), I(3), "int 5"},
        {VEZ_OP_LSH, I(1), I(3), "int 8"},
        {VEZ_OP_LSH, I(1), I(64), "int 1"},
        {VEZ_OP_LSH, I(1), I(65), "int 2"},
        {VEZ_OP_LSH, I(1), I(-1), "int -9223372036854775808"},
        {VEZ_OP_LSH, I(-1), I(63), "int -9223372036854775808"},
        {VEZ_OP_RSH, I(-1), I(1), "int -1"},
        {VEZ_OP_RSH, I(-8), I(1), "int -4"},
        {VEZ_OP_RSH, I(MIN), I(63), "int -1"},
        {VEZ_OP_RSH, I(8), I(66), "int 2"},
        {VEZ_OP_AND, D(5.9), I(7), "int 5"},
        {VEZ_OP_XOR, B(true), I(1), "int 0"},
        {VEZ_OP_AND, N(), I(1), "int 0"},
        {VEZ_OP_OR, vez_MakePtr(reinterpret_cast<void *>(8)), I(1), "int 9"},
    };
    for (const BinCase &c : cases)
        EXPECT_EQ(run(c.op, c.a, c.b), c.expected) << vez_OpNames[c.op] << " " << show(c.a) << ", " << show(c.b);
    // Strings are parsed as ints here, hex included: "0x1F" is 31, and 31 & 0xF0 is 16.
    EXPECT_EQ(run(VEZ_OP_OR, s("12"), I(1)), "int 13");
    EXPECT_EQ(run(VEZ_OP_AND, s("0x1F"), I(0xF0)), "int 16");
}

// Negating null stays null, and MIN negates to itself. Unsupported negation is reported at level
// 200, while a failed increment or decrement is reported at 300. ~2.5 truncates to ~2, which is
// -3. BOOL_INV treats NaN and a C function as true and a null pointer as false.
TEST_F(OperatorTest, UnaryOperators)
{
    struct Case {
        uint32_t op;
        vez_Variable a;
        const char *expected;
    } cases[] = {
        {VEZ_OP_NEGATE, N(), "null null"},
        {VEZ_OP_NEGATE, B(true), "int -1"},
        {VEZ_OP_NEGATE, I(5), "int -5"},
        {VEZ_OP_NEGATE, D(2.5), "real -2.5"},
        {VEZ_OP_NEGATE, I(MIN), "int -9223372036854775808"},
        {VEZ_OP_NEGATE, vez_MakeCFunc(nullptr), "null null | 200: Negating variable of type C function is not supported."},
        {VEZ_OP_INVERT, I(0), "int -1"},
        {VEZ_OP_INVERT, D(2.5), "int -3"},
        {VEZ_OP_INVERT, N(), "int -1"},
        {VEZ_OP_INC, I(1), "int 2"},
        {VEZ_OP_INC, D(1.5), "real 2.5"},
        {VEZ_OP_INC, I(MAX), "int -9223372036854775808"},
        {VEZ_OP_DEC, I(MIN), "int 9223372036854775807"},
        {VEZ_OP_DEC, D(0.5), "real -0.5"},
        {VEZ_OP_INC, N(), "null null | 300: Cannot increment non-numeric variables!"},
        {VEZ_OP_DEC, B(true), "null null | 300: Cannot decrement non-numeric variables!"},
        {VEZ_OP_BOOL_INV, N(), "bool true"},
        {VEZ_OP_BOOL_INV, I(0), "bool true"},
        {VEZ_OP_BOOL_INV, I(2), "bool false"},
        {VEZ_OP_BOOL_INV, D(std::nan("")), "bool false"},
        {VEZ_OP_BOOL_INV, D(0), "bool true"},
        {VEZ_OP_BOOL_INV, vez_MakeCFunc(nullptr), "bool false"},
        {VEZ_OP_BOOL_INV, vez_MakePtr(nullptr), "bool true"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unary(c.op, c.a), c.expected) << vez_OpNames[c.op] << " " << show(c.a);
    EXPECT_EQ(unary(VEZ_OP_NEGATE, s("a")), "null null | 200: Negating variable of type string is not supported.");
    // The empty string is false but "0" is true, so only the empty string inverts to true.
    EXPECT_EQ(unary(VEZ_OP_BOOL_INV, s("")), "bool true");
    EXPECT_EQ(unary(VEZ_OP_BOOL_INV, s("0")), "bool false");
}

// EQ converts (5 == 5.0), while SEQ and SNEQ also compare types. NaN is never equal, and every
// ordering involving NaN is false in both directions. RAWCMP gives 1 whenever either side is NaN
// and treats true as equal to 1.
TEST_F(OperatorTest, Comparisons)
{
    const double nan = std::nan("");
    const BinCase cases[] = {
        {VEZ_OP_EQ, I(5), D(5), "bool true"},
        {VEZ_OP_SEQ, I(5), D(5), "bool false"},
        {VEZ_OP_SNEQ, I(5), D(5), "bool true"},
        {VEZ_OP_EQ, D(nan), D(nan), "bool false"},
        {VEZ_OP_NEQ, D(nan), D(nan), "bool true"},
        {VEZ_OP_SEQ, D(nan), D(nan), "bool false"},
        {VEZ_OP_EQ, N(), B(false), "bool true"},
        {VEZ_OP_SEQ, N(), N(), "bool true"},
        {VEZ_OP_LT, I(1), I(2), "bool true"},
        {VEZ_OP_GTE, I(1), I(2), "bool false"},
        {VEZ_OP_GT, D(2.5), I(2), "bool true"},
        {VEZ_OP_LTE, I(2), D(2), "bool true"},
        {VEZ_OP_LT, D(nan), D(1), "bool false"},
        {VEZ_OP_GTE, D(nan), D(1), "bool false"},
        {VEZ_OP_LT, D(1), D(nan), "bool false"},
        {VEZ_OP_RAWCMP, D(nan), D(1), "int 1"},
        {VEZ_OP_RAWCMP, D(1), D(nan), "int 1"},
        {VEZ_OP_RAWCMP, I(MIN), I(MAX), "int -1"},
        {VEZ_OP_RAWCMP, B(true), I(1), "int 0"},
        // Functions and pointers order by type tag, then by identity.
        {VEZ_OP_RAWCMP, vez_MakeCFunc(nullptr), vez_MakePtr(nullptr), "int -1"},
        {VEZ_OP_RAWCMP, vez_MakePtr(reinterpret_cast<void *>(16)), vez_MakePtr(reinterpret_cast<void *>(8)), "int 1"},
        {VEZ_OP_EQ, vez_MakePtr(nullptr), vez_MakePtr(nullptr), "bool true"},
        {VEZ_OP_LT, I(1), vez_MakePtr(nullptr), "bool true"},
    };
    for (const BinCase &c : cases)
        EXPECT_EQ(run(c.op, c.a, c.b), c.expected) << vez_OpNames[c.op] << " " << show(c.a) << ", " << show(c.b);
}

// EQ converts "5", "1.5" and "true" to match the other side. 10 < "9" holds, which numerically it
// would not. Null sorts before a string, and a prefix sorts before the longer string.
TEST_F(OperatorTest, ComparisonsWithStrings)
{
    EXPECT_EQ(run(VEZ_OP_EQ, I(5), s("5")), "bool true");
    EXPECT_EQ(run(VEZ_OP_SEQ, I(5), s("5")), "bool false");
    EXPECT_EQ(run(VEZ_OP_SEQ, s("5"), s("5")), "bool true");
    EXPECT_EQ(run(VEZ_OP_LT, N(), s("a")), "bool true");
    EXPECT_EQ(run(VEZ_OP_RAWCMP, s("a"), N()), "int 1");
    EXPECT_EQ(run(VEZ_OP_LT, I(10), s("9")), "bool true");
    EXPECT_EQ(run(VEZ_OP_LT, s("abc"), s("abd")), "bool true");
    EXPECT_EQ(run(VEZ_OP_LT, s("ab"), s("abc")), "bool true");
    EXPECT_EQ(run(VEZ_OP_RAWCMP, s("b"), s("abc")), "int 1");
    EXPECT_EQ(run(VEZ_OP_EQ, D(1.5), s("1.5")), "bool true");
    EXPECT_EQ(run(VEZ_OP_EQ, B(true), s("true")), "bool true");
}

// Reals truncate toward zero (-2.75 gives -2), and values out of range clamp to MIN or MAX. A C
// function is true, converts to 0 and prints as "C function".
TEST_F(OperatorTest, Conversions)
{
    struct Case {
        vez_Variable v;
        bool truth;
        int64_t integer;
        double real;
        const char *text;
    } cases[] = {
        {N(), false, 0, 0, "null"},
        {B(true), true, 1, 1, "true"},
        {B(false), false, 0, 0, "false"},
        {I(-12), true, -12, -12, "-12"},
        {D(-2.75), true, -2, -2.75, "-2.75"},
        {D(1e20), true, MAX, 1e20, "1e+20"},
        {D(-1e20), true, MIN, -1e20, "-1e+20"},
        {D(0.1), true, 0, 0.1, "0.1"},
        {vez_MakeCFunc(nullptr), true, 0, 0, "C function"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vez_ToBool(C, &c.v), c.truth) << show(c.v);
        EXPECT_EQ(vez_ToInt(C, &c.v), c.integer) << show(c.v);
        EXPECT_EQ(vez_ToReal(C, &c.v), c.real) << show(c.v);
        EXPECT_EQ(text(c.v), c.text);
    }
    struct StringCase {
        const char *s;
        int64_t integer;
        double real;
    } strs[] = {{"12abc", 12, 12}, {"1.9", 1, 1.9}, {"0x10", 16, 16}, {"abc", 0, 0}, {"-3", -3, -3}, {"2.5e-1", 0, 0.25}};
    for (const StringCase &c : strs) {
        const vez_Variable v = s(c.s);
        EXPECT_EQ(vez_ToInt(C, &v), c.integer) << c.s;
        EXPECT_EQ(vez_ToReal(C, &v), c.real) << c.s;
        // Every string in this table is non-empty, so each one is true.
        EXPECT_TRUE(vez_ToBool(C, &v));
    }
    const vez_Variable nan = D(std::nan(""));
    // NaN converts to int 0 yet stays true, unlike real 0.
    EXPECT_EQ(vez_ToInt(C, &nan), 0);
    EXPECT_TRUE(vez_ToBool(C, &nan));
}

TEST_F(OperatorTest, ConcatenationJoinsStringForms)
{
    Asm a(C);
    a.tempCount = 1;
    a.push(a.kInt(1));
    a.push(a.kStr("a"));
    a.push(a.kNull());
    a.push(a.kReal(2.5));
    // B gives the number of values pushed before the instruction (4 here), and the joined string
    // goes to R0.
    a.abc(VEZ_OP_MCONCAT, 0, 4, 0);
    a.ret1(0);
    Held fn(C, a.build());
    auto r = callWith(fn.v, {});
    EXPECT_EQ(show(r[0]), "string 1anull2.5");
    release(r);

    // Ints, nulls and bools are written straight into the result: the
    // same texts as their string forms, down to the smallest int.
    Asm b(C);
    b.tempCount = 1;
    // INT64_MIN is the value whose magnitude does not fit in an int64, so it tests the direct
    // digit writing at its edge.
    for (const int64_t v : {int64_t{0}, int64_t{-7}, INT64_MAX, INT64_MIN})
        b.push(b.kInt(v));
    b.push(b.kBool(true));
    b.push(b.kBool(false));
    b.push(b.kNull());
    // There are seven pushed items: four ints, two bools and a null.
    b.abc(VEZ_OP_MCONCAT, 0, 7, 0);
    b.ret1(0);
    Held fn2(C, b.build());
    r = callWith(fn2.v, {});
    EXPECT_EQ(show(r[0]), "string 0-79223372036854775807-9223372036854775808truefalsenull");
    release(r);

    // No items: the empty string; one item: the item unchanged.
    EXPECT_EQ(vez_StringConcat(C, 0), 1);
    EXPECT_EQ(show(C->top[-1]), "string ");
    vez_Pop(C, 1);
    pushInt(4);
    EXPECT_EQ(vez_StringConcat(C, 1), 1);
    EXPECT_EQ(show(C->top[-1]), "int 4");
    // Asking for two items returns 0 here; the pop that follows removes the int 4 left by the
    // one-item call.
    EXPECT_EQ(vez_StringConcat(C, 2), 0);
    vez_Pop(C, 1);
}

} // namespace
