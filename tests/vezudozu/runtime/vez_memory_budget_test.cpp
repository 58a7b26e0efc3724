// Sizes that scripts choose are checked before anything is allocated, and
// the host-set memory budget stops a script that grows past it with a
// level-300 message instead of the process running out of memory.
#include "vezudozu/corelib_fixture.h"
#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/runtime/vez_memory.h"

namespace {

class MemoryBudgetTest : public CoreLibTest {
protected:
    void SetUp() override
    {
        CoreLibTest::SetUp();
        vez_LoadStringLibrary(C);
        vez_LoadFmtLibrary(C);
    }
};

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
    EXPECT_EQ(runPrinted("println(string_repeat(\"x\", 1000).length, array_sized(1000).size);"), "10001000\n");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(MemoryBudgetTest, AScriptGrowingPastTheBudgetIsStopped)
{
    vez_SetMemoryBudget(C, C->shared->memBytes + 2000000);
    runPrinted("global a = []; for (i = 0; i < 10000000; i++) a.push(i $ \"\"); println(\"not reached\");");
    const std::string message = takeMessage();
    EXPECT_EQ(message.rfind("300: memory budget exceeded (", 0), 0u) << message;
    EXPECT_EQ(out, "");
    // The engine goes on: once the values are let go, scripts run again.
    EXPECT_EQ(runPrinted("a = null; println(\"after\");"), "after\n");
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
