// The math library: results of every function, the domain checks that
// refuse with "mathematical error", argument errors, and what loading
// registers.
#include "vezudozu/lib/math/vez_mathlib.h"

#include <cmath>
#include <limits>
#include <vector>

#include "vezudozu/corelib_fixture.h"
#include "vezudozu/loader_checks.h"

namespace {

// Quiet NaN for inputs and expectations; results are checked with isnan, because NaN never equals
// itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;
// printf format for the domain warning; %s takes the function name.
constexpr const char *kWarns = "200: %s(): mathematical error";

class MathLibTest : public CoreLibTest {
protected:
    // Loads the math library after the core setup, so every test can look up its globals.
    void SetUp() override
    {
        CoreLibTest::SetUp();
        vez_LoadMathLibrary(C);
    }

    vez_Variable global(const char *name)
    {
        // Starts as null, so a lookup that leaves out untouched reads as null.
        vez_Variable out = vez_MakeNull();
        vez_GetGlobalByName(C, name, &out);
        return out;
    }

    // Calls the global function with the pushed arguments: the number of
    // results, with the result (if any) in *result.
    int callGlobal(const char *name, const std::vector<vez_Variable> &args, vez_Variable *result)
    {
        vez_Variable fn = global(name);
        // EXPECT rather than ASSERT, so a missing function is reported and the call still goes
        // ahead.
        EXPECT_EQ(fn.type, VT_CFUNC) << name;
        push(fn);
        for (const vez_Variable &a : args)
            push(a);
        // Calls the function pushed below the arguments. The returned count is how many results
        // sit on top of the stack.
        const int n = vez_XFCall(C, static_cast<int>(args.size()), 0);
        *result = n > 0 ? C->top[-1] : vez_MakeNull();
        vez_Pop(C, n);
        return n;
    }

    static std::vector<vez_Variable> reals(std::initializer_list<double> xs)
    {
        std::vector<vez_Variable> v;
        for (double x : xs)
            v.push_back(vez_MakeReal(x));
        return v;
    }
};

// Expands kWarns for one function. 80 bytes fits every name used here; snprintf would cut a longer
// one short.
std::string warning(const char *fn)
{
    char text[80];
    std::snprintf(text, sizeof text, kWarns, fn);
    return text;
}

struct Case {
    const char *fn;
    std::vector<double> args;
    double expected;  // compared exactly (NaN matches NaN; the sign of a zero counts)
};

TEST_F(MathLibTest, ResultsAreRealsComputedExactlyAsDocumented)
{
    // round sends halves upward (2.5 to 3, -2.5 to -2), unlike std::round. ceil(-0.5) must keep
    // the minus sign of its zero. pow(-2, 1e300) is +infinity because so large an exponent is an
    // even whole number.
    const Case cases[] = {
        {"abs", {-3.5}, 3.5},
        {"abs", {-0.0}, 0.0},
        {"abs", {kNaN}, kNaN},
        {"floor", {-0.5}, -1.0},
        {"floor", {2.7}, 2.0},
        {"ceil", {-0.5}, -0.0},
        {"ceil", {2.1}, 3.0},
        {"round", {2.5}, 3.0},
        {"round", {-2.5}, -2.0},
        {"round", {-2.6}, -3.0},
        {"round", {0.4}, 0.0},
        {"pow", {-8, 3}, -512.0},
        {"pow", {0, 0}, 1.0},
        {"pow", {2, -1}, 0.5},
        {"pow", {-2, 1e300}, kInf},  // a huge exponent is whole
        {"pow", {kNaN, 2}, kNaN},
        {"sqrt", {16}, 4.0},
        {"sqrt", {0}, 0.0},
        {"sqrt", {kNaN}, kNaN},
        {"exp", {0}, 1.0},
        {"log", {1, 10}, 0.0},
        {"log", {kNaN, 10}, kNaN},
        {"sin", {0}, 0.0},
        {"cos", {0}, 1.0},
        {"tan", {0}, 0.0},
        {"asin", {1}, kPi / 2},
        {"asin", {-1}, -kPi / 2},
        {"acos", {1}, 0.0},
        {"acos", {-1}, kPi},
        {"atan", {1}, kPi / 4},
        {"atan2", {1, -1}, 3 * kPi / 4},
        {"atan2", {-1, -1}, -3 * kPi / 4},
        {"deg2rad", {180}, kPi},
        {"deg2rad", {-90}, -kPi / 2},
        {"rad2deg", {kPi}, 180.0},
    };
    for (const Case &c : cases) {
        std::vector<vez_Variable> args;
        for (double a : c.args)
            args.push_back(vez_MakeReal(a));
        vez_Variable r;
        // Adds any pending message to the failure output, to show why the call gave nothing.
        ASSERT_EQ(callGlobal(c.fn, args, &r), 1) << c.fn << " " << takeMessage();
        ASSERT_EQ(r.type, VT_REAL) << c.fn;
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(r.u.r)) << c.fn << " gave " << r.u.r;
        } else {
            EXPECT_EQ(r.u.r, c.expected) << c.fn << "(" << c.args[0] << ")";
            // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign is checked on its own.
            EXPECT_EQ(std::signbit(r.u.r), std::signbit(c.expected)) << c.fn << "(" << c.args[0] << ")";
        }
        EXPECT_EQ(takeMessage(), "") << c.fn;
    }
}

TEST_F(MathLibTest, LogarithmsToABaseAreWithinRounding)
{
    // A logarithm to a base may not round to the exact value, so these checks allow a small
    // tolerance.
    vez_Variable r;
    ASSERT_EQ(callGlobal("log", reals({8, 2}), &r), 1);
    EXPECT_NEAR(r.u.r, 3.0, 1e-12);
    ASSERT_EQ(callGlobal("log", reals({100, 10}), &r), 1);
    EXPECT_NEAR(r.u.r, 2.0, 1e-12);
    ASSERT_EQ(callGlobal("exp", reals({1}), &r), 1);
    EXPECT_NEAR(r.u.r, 2.718281828459045, 1e-15);
}

TEST_F(MathLibTest, ArgumentsOutsideTheDomainWarnAndYieldNothing)
{
    // These cases include a negative base with a fractional, NaN or infinite exponent; zero to a
    // negative power; logs of zero or negatives; and a base of 0, a negative base or a base of 1.
    const Case cases[] = {
        {"pow", {-8, 0.5}, 0},  {"pow", {-8, kNaN}, 0}, {"pow", {-8, kInf}, 0}, {"pow", {0, -1}, 0},
        {"sqrt", {-1}, 0},      {"log", {0, 10}, 0},    {"log", {-1, 10}, 0},   {"log", {10, 0}, 0},
        {"log", {10, -2}, 0},   {"log", {10, 1}, 0},    {"asin", {1.5}, 0},     {"asin", {-1.5}, 0},
        {"acos", {1.0001}, 0},  {"acos", {-2}, 0},
    };
    for (const Case &c : cases) {
        std::vector<vez_Variable> args;
        for (double a : c.args)
            args.push_back(vez_MakeReal(a));
        vez_Variable r;
        EXPECT_EQ(callGlobal(c.fn, args, &r), 0) << c.fn << "(" << c.args[0] << ", ...)";
        // Each refusal leaves exactly one message, taken here so it does not spill into the next
        // case.
        EXPECT_EQ(takeMessage(), warning(c.fn));
    }
}

TEST_F(MathLibTest, IntegersAndNumericStringsBecomeReals)
{
    vez_Variable r;
    ASSERT_EQ(callGlobal("abs", {vez_MakeInt(-3)}, &r), 1);
    EXPECT_EQ(r.type, VT_REAL);
    EXPECT_EQ(r.u.r, 3.0);
    ASSERT_EQ(callGlobal("floor", {vez_MakeInt(7)}, &r), 1);
    EXPECT_EQ(r.type, VT_REAL);
    ASSERT_EQ(callGlobal("pow", {vez_MakeInt(2), vez_MakeInt(10)}, &r), 1);
    EXPECT_EQ(r.u.r, 1024.0);

    // The string stays on the stack while it is passed as an argument, and is popped afterwards.
    pushStr("2.25");
    const vez_Variable text = C->top[-1];
    ASSERT_EQ(callGlobal("sqrt", {text}, &r), 1);
    EXPECT_EQ(r.u.r, 1.5);
    vez_Pop(C, 1);
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(MathLibTest, WrongArgumentsAreReportedByTheLoader)
{
    vez_Variable r;
    // With one argument, log reports its missing second argument as nothing, not as a domain
    // error.
    EXPECT_EQ(callGlobal("log", reals({8}), &r), 0);
    EXPECT_EQ(takeMessage(), "200: log(): argument 2 - expected real, got nothing");
    EXPECT_EQ(callGlobal("sin", {vez_MakeNull()}, &r), 0);
    EXPECT_EQ(takeMessage(), "200: sin(): argument 1 - expected real, got null");
    pushStr("abc");
    const vez_Variable text = C->top[-1];
    EXPECT_EQ(callGlobal("atan2", {vez_MakeReal(1), text}, &r), 0);
    EXPECT_EQ(takeMessage(), "200: atan2(): argument 2 - expected real, got string");
    vez_Pop(C, 1);
}

TEST_F(MathLibTest, LoadingSetsConstantsGlobalsAndSymbols)
{
    const vez_Variable pi = global("M_PI"), e = global("M_E");
    ASSERT_EQ(pi.type, VT_REAL);
    EXPECT_EQ(pi.u.r, 3.141592653589793);
    ASSERT_EQ(e.type, VT_REAL);
    EXPECT_EQ(e.u.r, 2.718281828459045);

    const char *names[] = {"abs",  "floor", "ceil", "round", "pow",  "sqrt",  "exp",     "log",    "sin",
                           "cos",  "tan",   "asin", "acos",  "atan", "atan2", "deg2rad", "rad2deg"};
    for (const char *name : names)
        expectFunctionPublished(C, {name, nullptr});
    // The constants are plain globals, not symbols.
    vez_Variable symbols;
    // Fetches the registry of published symbols, where M_PI must be absent.
    vez_Registry(C, &symbols, 1);
    vez_Variable key = str("M_PI"), found = vez_MakeNull();
    // A quiet lookup, so a missing key leaves found null without adding a message.
    vez_GetIndexQuiet(C, &symbols, &key, &found, 0);
    EXPECT_EQ(found.type, VT_NULL);
    vez_ReleaseValue(C, &key);
    vez_ReleaseValue(C, &found);
}

TEST_F(MathLibTest, ScriptsCallTheFunctionsByName)
{
    const char source[] = "println(round(-2.5), \" \", abs(-3), \" \", deg2rad(180) == M_PI, \" \", sqrt(-1));";
    // abs(-3) prints as 3 although its result is a real. sqrt(-1) returns nothing, so println
    // shows null, and the warning follows.
    EXPECT_EQ(runPrinted(source), "-2 3 true null\n");
    EXPECT_EQ(takeMessage(), "200: sqrt(): mathematical error");
}

} // namespace
