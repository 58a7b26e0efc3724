// Sizes that scripts choose are checked before anything is allocated, and
// the host-set memory budget stops a script that grows past it with a
// level-300 message instead of the process running out of memory.
#include "vezudozu/corelib_fixture.h"
#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/json/vez_json.h"
#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/runtime/vez_memory.h"

namespace {

// Loads the string, fmt and JSON functions on top of the core library, so the scripts below can
// call string_repeat, fmt_text, json_encode and the rest.
class MemoryBudgetTest : public CoreLibTest {
protected:
    void SetUp() override
    {
        CoreLibTest::SetUp();
        vez_LoadStringLibrary(C);
        vez_LoadFmtLibrary(C);
        vez_LoadJsonFunctions(C);
    }
};

// No budget is set here. Each refused size is the count times 16, e.g. 2147483647 × 16 =
// 34359738352. The call warns at level 200 and returns null instead of allocating.
TEST_F(MemoryBudgetTest, SizesScriptsChooseAreRefusedWithAWarning)
{
    const struct {
        const char *call, *message;
    } cases[] = {
        {"array_sized(2147483647)", "200: array_sized(): not enough memory for 34359738352 bytes"},
        {"[].resize(2147483647)", "200: array.resize(): not enough memory for 34359738352 bytes"},
        {"[].reserve(2147483647)", "200: array.reserve(): not enough memory for 34359738352 bytes"},
        {"[1].random(2147483647)", "200: array.random(): not enough memory for 34359738352 bytes"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(runPrinted(std::string("println(") + c.call + ");"), "null\n") << c.call;
        EXPECT_EQ(takeMessage(), c.message) << c.call;
    }
}

TEST_F(MemoryBudgetTest, WithABudgetLargeRequestsAreRefusedAndSmallOnesPass)
{
    // The budget is usage so far plus 4,000,000 bytes. In the explode cases, 200,000 pieces × 48 =
    // 9,600,000 and 100,001 pieces × 48 = 4,800,048; 1,000,000 × 16 gives the array figure.
    vez_SetMemoryBudget(C, C->shared->memBytes + 4000000);
    const struct {
        const char *call, *message;
    } cases[] = {
        {"string_repeat(\"x\", 5000000)", "200: string_repeat(): generated more string data than allowed to store"},
        {"fmt_text(\"{s5000000}\", \"x\")", "200: fmt_text(): generated more string data than allowed to store"},
        {"fmt_text(\"{d2147483647}\", 1)", "200: fmt_text(): generated more string data than allowed to store"},
        {"string_explode(string_repeat(\"ab\", 100000), \"\")",
         "200: string_explode(): not enough memory for 9600000 bytes"},
        {"string_explode(string_repeat(\"a,\", 100000), \",\")",
         "200: string_explode(): not enough memory for 4800048 bytes"},
        {"array_sized(1000000)", "200: array_sized(): not enough memory for 16000000 bytes"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(runPrinted(std::string("println(") + c.call + ");"), "null\n") << c.call;
        EXPECT_EQ(takeMessage(), c.message) << c.call;
    }
    // The two sizes print with no separator, 1000 then 1000. Small requests pass without any
    // message.
    EXPECT_EQ(runPrinted("println(string_repeat(\"x\", 1000).length, array_sized(1000).size);"), "10001000\n");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(MemoryBudgetTest, ResultsGrownFromWhatTheScriptHoldsAreRefusedPastTheBudget)
{
    // One string of 100 KB a hundred times over: 10 MB of result from
    // 100 KB held.
    runPrinted("global long = string_repeat(\"y\", 100000); global many = array_sized(100);"
               "for (i = 0; i < 100; i++) many[i] = long;");
    // The setup must run before the budget is set, with no warning of its own.
    ASSERT_EQ(takeMessage(), "");
    // Set after the setup, so the 100 KB already held does not use up the 4,000,000 bytes of
    // headroom.
    vez_SetMemoryBudget(C, C->shared->memBytes + 4000000);
    const struct {
        const char *call, *message;
    } cases[] = {
        {"string_implode(many, \",\")", "200: string_implode(): generated more string data than allowed to store"},
        {"json_encode(many)", "200: json_encode(): generated more string data than allowed to store"},
        {"string_replace(string_repeat(\"a\", 100), \"a\", long)",
         "200: string_replace(): generated more string data than allowed to store"},
        {"fmt_pack(\"5000000x\")", "200: fmt_pack(): not enough memory for 5000000 bytes"},
        {"fmt_text(5000000, \"{d}\", 7)", ""},
    };
    for (const auto &c : cases) {
        // The case with an empty message must succeed and print 7; every other case prints null.
        EXPECT_EQ(runPrinted(std::string("println(") + c.call + ");"), c.message[0] ? "null\n" : "7\n") << c.call;
        EXPECT_EQ(takeMessage(), c.message) << c.call;
    }
}

TEST_F(MemoryBudgetTest, AJoinedStringPastTheBudgetIsAnErrorBeforeItIsMade)
{
    runPrinted("global half = string_repeat(\"x\", 3000000);");
    // The 3,000,000-byte string is already counted when the budget is set.
    vez_SetMemoryBudget(C, C->shared->memBytes + 4000000);
    const uint64_t before = C->shared->memBytes;
    // Joining needs 2 × 3,000,000 = 6,000,000 bytes, more than the headroom. joined ends up with
    // length 0 and the message is level 300.
    EXPECT_EQ(runPrinted("global joined = half .. half; println(joined.length);"), "0\n");
    EXPECT_EQ(takeMessage(), "300: not enough memory for 6000000 bytes");
    // Usage grew by less than 1,000,000 bytes, so the 6,000,000-byte result was never allocated.
    EXPECT_LT(C->shared->memBytes, before + 1000000);
}

TEST_F(MemoryBudgetTest, AScriptGrowingPastTheBudgetIsStopped)
{
    // Only 2,000,000 bytes of headroom against up to ten million pushed strings.
    vez_SetMemoryBudget(C, C->shared->memBytes + 2000000);
    runPrinted("global a = []; for (i = 0; i < 10000000; i++) a.push(i $ \"\"); println(\"not reached\");");
    const std::string message = takeMessage();
    // rfind at position 0 tests that the message starts with the prefix; the rest of it varies.
    EXPECT_EQ(message.rfind("300: memory budget exceeded (", 0), 0u) << message;
    // Nothing was printed, so the script stopped before its println.
    EXPECT_EQ(out, "");
    // The engine goes on: once the values are let go, scripts run again.
    EXPECT_EQ(runPrinted("a = null; println(\"after\");"), "after\n");
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
