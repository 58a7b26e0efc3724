// Native loops whose length a script chose run under the run deadline and
// the memory budget: past either, the loop ends within a few thousand steps,
// its native returns nothing and the script that called it stops.
#include "vezudozu/corelib_fixture.h"
#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/json/vez_json.h"
#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_native_steps.h"

#include <vector>

namespace {

class NativeStepsTest : public CoreLibTest {
protected:
    void SetUp() override
    {
        CoreLibTest::SetUp();
        vez_LoadStringLibrary(C);
        vez_LoadFmtLibrary(C);
        vez_LoadJsonFunctions(C);
    }
    void TearDown() override
    {
        vez_ClearRunDeadline(C);
        CoreLibTest::TearDown();
    }

    size_t count(const std::string &text) const
    {
        size_t n = 0;
        for (const std::string &m : messages)
            n += m.find(text) != std::string::npos;
        return n;
    }
};

// work(n): n steps of a native loop; the steps it made before it was told
// to stop are left in `done`.
int64_t done = 0;
int work(vez_Context *C)
{
    const int64_t n = vez_GetInt(C, 0);
    vez_NativeSteps steps;
    for (done = 0; done < n && steps.mayGoOn(C); ++done) {
    }
    return 0;
}

TEST_F(NativeStepsTest, ALoopRunsOnWithoutADeadlineAndStopsSoonPastOne)
{
    const vez_Variable native = vez_MakeCFunc(work);
    vez_SetGlobalByName(C, "work", &native);
    EXPECT_EQ(runPrinted("work(1000000); println(\"after\");"), "after\n");
    EXPECT_EQ(done, 1000000);
    EXPECT_EQ(takeMessage(), "");

    // Passed before the loop starts: it ends at its first check.
    vez_SetRunDeadline(C, 0);
    EXPECT_EQ(runPrinted("work(1000000); println(\"after\");"), "");
    EXPECT_LE(done, VEZ_NATIVE_STEPS_PER_CHECK);
    EXPECT_EQ(count("300: script ran for more than 0 ms"), 1u) << takeMessage();
    messages.clear();
    vez_ClearRunDeadline(C);
    EXPECT_EQ(runPrinted("work(10); println(\"the engine goes on\");"), "the engine goes on\n");
}

// hold(n): allocates n blocks of 1 KB and frees them when the loop ends;
// the steps it made before it was told to stop are left in `done`.
int hold(vez_Context *C)
{
    const int64_t n = vez_GetInt(C, 0);
    vez_NativeSteps steps;
    std::vector<void *> blocks;
    for (done = 0; done < n && steps.mayGoOn(C); ++done)
        blocks.push_back(vez_Alloc(C, 1024));
    for (void *block : blocks)
        vez_Free(C, block);
    return 0;
}

TEST_F(NativeStepsTest, ALoopStopsSoonAfterItsScriptPassedTheMemoryBudget)
{
    const vez_Variable native = vez_MakeCFunc(hold);
    vez_SetGlobalByName(C, "hold", &native);
    // 1000 blocks fit, then the budget is passed at the 2000th or so.
    vez_SetMemoryBudget(C, C->shared->memBytes + 2000 * 1040);
    EXPECT_EQ(runPrinted("hold(1000); println(\"fits\"); hold(1000000); println(\"after\");"), "fits\n");
    EXPECT_LE(done, 2000 + VEZ_NATIVE_STEPS_PER_CHECK);
    EXPECT_EQ(count("300: memory budget exceeded"), 1u) << takeMessage();
    messages.clear();
    EXPECT_EQ(runPrinted("println(\"the engine goes on\");"), "the engine goes on\n");
}

// The natives whose loops a script sizes, each given work of thousands of
// checks' worth once the deadline has passed: each stops in its loop, so the
// statement after it never runs.
TEST_F(NativeStepsTest, NativesSizedByScriptsStopAtAPassedDeadline)
{
    runPrinted("global big = array_sized(30000);"
               "global text = string_repeat(\"a\", 200000);"
               "global commas = string_repeat(\"ab,\", 30000);"
               "global words = string_explode(commas, \",\");"
               "global keys = array_sized(30000);"
               "for (i = 0; i < 30000; i++) { big[i] = i % 7; keys[i] = i % 5; }");
    ASSERT_EQ(takeMessage(), "");
    const char *calls[] = {
        "string_repeat(\"ab\", 300000)",
        "string_pad(\"x\", 600000, \"ab\")",
        "fmt_text(\"{d600000}\", 1)",
        "string_format(\"{0:s600000}\", \"x\")",
        "string_explode(commas, \",\")",
        "string_explode(text, \"\")",
        "string_implode(words, \"--\")",
        "string_replace(text, \"a\", \"bb\")",
        "string_count(text, \"aa\", true)",
        "string_find_rev(text, \"aab\")",
        "big.sort()",
        "big.sort_mapped(keys)",
        "[].resize(300000)",
        "[1].random(300000)",
        "big.part(0)",
        "serialize(big)",
        "serialize(big, 1)",
        "vezon_encode(big)",
        "json_encode(big)",
    };
    runPrinted("global r = 1;");
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        messages.clear();
        vez_SetRunDeadline(C, 0);
        EXPECT_EQ(runPrinted(std::string("r = ") + call + "; println(\"after\");"), "");
        // Reported once, at error level, under the native's name.
        ASSERT_EQ(messages.size(), 1u) << takeMessage();
        EXPECT_EQ(messages[0].rfind("300: ", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find("(): script ran for more than 0 ms"), std::string::npos) << messages[0];
        vez_ClearRunDeadline(C);
        // Nothing was assigned.
        EXPECT_EQ(runPrinted("println(r);"), "1\n");
    }
}

}  // namespace
