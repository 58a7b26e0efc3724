// The run-time limit: scripts that never end are stopped at the deadline
// with one error, whatever keeps them running; without a deadline, or once
// it is cleared, scripts run on.
#include "vezudozu/test_engine.h"

#include <chrono>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t SHORT_MS = 50;

class DeadlineTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        captureErrors();
    }

    // Compiles and runs the source on C; the status of the call and the
    // milliseconds it took. The results are dropped.
    struct Run {
        int status = 0;
        double ms = 0;
    };
    // Compiles and runs the source. With `deadlineMs`, the deadline is set
    // once it is compiled, as the clock starts: compiling takes a while
    // under a sanitizer on a busy machine.
    Run run(const std::string &source, uint32_t deadlineMs = 0)
    {
        Run r;
        EXPECT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS) << source;
        if (deadlineMs)
            vez_SetRunDeadline(C, deadlineMs);
        const auto start = std::chrono::steady_clock::now();
        const int before = vez_StackSize(C) - 1;
        r.status = vez_XFCall(C, 0, 0);
        r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        vez_Pop(C, vez_StackSize(C) - before);
        return r;
    }

    // Runs a loop of 20000 steps to its end; the count it returns.
    int64_t countToTheEnd()
    {
        const char *counting = "n = 0; for (i = 0; i < 20000; i++) n++; return n;";
        EXPECT_EQ(vez_CompileOrLoad(C, counting, std::strlen(counting)), VEZ_SUCCESS);
        if (vez_XFCall(C, 0, 0) != 1)
            return -1;
        const int64_t n = C->top[-1].u.i;
        vez_Pop(C, 1);
        return n;
    }

    size_t count(const std::string &text) const
    {
        size_t n = 0;
        for (size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1))
            ++n;
        return n;
    }
};

// Every construct that keeps a script running.
struct EndlessCase {
    const char *name;
    const char *source;
    const char *function;
};
const EndlessCase endless[] = {
    {"while", "function spin() { while (true) {} } spin();", "\"spin\""},
    {"for", "function spin() { for (;;) {} } spin();", "\"spin\""},
    {"do-while", "function spin() { do {} while (true); } spin();", "\"spin\""},
    {"do-while-compare", "function spin() { x = 1; do {} while (x < 2); } spin();", "\"spin\""},
    {"numeric-for", "function spin() { for k : (0, 1000000000000000) {} } spin();", "\"spin\""},
    {"real-for", "function spin() { for x :. (0, 1000000000000000, 1) {} } spin();", "\"spin\""},
    {"recursion-through-loops", "function grow(d) { if (d < 60) for (i = 0; i < 2; i++) grow(d + 1); } grow(0);",
     "\"grow\""},
    {"recursion-without-loops", "function grow(d) { if (d < 60) { grow(d + 1); grow(d + 1); } } grow(0);", "\"grow\""},
};

TEST_F(DeadlineTest, EndlessScriptsStopAtTheDeadlineWithOneError)
{
    for (const EndlessCase &c : endless) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const Run r = run(c.source, SHORT_MS);
        EXPECT_TRUE(vez_RunDeadlinePassed(C));
        EXPECT_GE(r.ms, SHORT_MS * 0.9);
        EXPECT_LT(r.ms, 5000.0);  // far from endless, even under a sanitizer
        EXPECT_EQ(count("Error: "), 1u) << errors;
        EXPECT_EQ(count("script ran for more than 50 ms: " + std::string(c.function) + " stopped"), 1u) << errors;
        EXPECT_EQ(C->lastFrame, nullptr);
        vez_ClearRunDeadline(C);
        EXPECT_FALSE(vez_RunDeadlinePassed(C));
    }
}

TEST_F(DeadlineTest, ScriptsRunOnWithoutOrAfterClearingADeadline)
{
    // Never set.
    EXPECT_EQ(countToTheEnd(), 20000);
    // Set already passed, then cleared: the count is checked thousands of
    // times (past the countdown) and never stops.
    vez_SetRunDeadline(C, 0);
    vez_ClearRunDeadline(C);
    EXPECT_EQ(countToTheEnd(), 20000);
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(vez_RunDeadlinePassed(C));
}

TEST_F(DeadlineTest, ADeadlineNotReachedLetsTheScriptFinish)
{
    vez_SetRunDeadline(C, 60000);
    EXPECT_EQ(countToTheEnd(), 20000);
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(vez_RunDeadlinePassed(C));
    vez_ClearRunDeadline(C);
}

// A native that calls its script argument, and the script after it only
// when the call returned.
int callArgument(vez_Context *C)
{
    vez_Variable fn = vez_PeekStackItem(C, -1);
    vez_PushVariable(C, &fn);
    vez_XFCall(C, 0, 0);
    return 0;
}

TEST_F(DeadlineTest, ThePassedDeadlineUnwindsNativeCallersToo)
{
    const vez_Variable native = vez_MakeCFunc(callArgument);
    vez_SetGlobalByName(C, "call_it", &native);
    vez_SetRunDeadline(C, SHORT_MS);
    // The outer loop would call the endless one again and again; it stops
    // at its next check (after the call came back), silently.
    const Run r = run("global reached = 0; while (true) { call_it(function () { while (true) {} }); reached++; }");
    EXPECT_TRUE(vez_RunDeadlinePassed(C));
    EXPECT_LT(r.ms, 5000.0);
    EXPECT_EQ(count("Error: "), 1u) << errors;
    EXPECT_EQ(count("script ran for more than 50 ms: an anonymous function stopped"), 1u) << errors;
    vez_ClearRunDeadline(C);

    // The engine goes on: a new deadline, a script that ends.
    errors.clear();
    vez_SetRunDeadline(C, 60000);
    const char *source = "return reached;";
    EXPECT_EQ(vez_CompileOrLoad(C, source, std::strlen(source)), VEZ_SUCCESS);
    ASSERT_EQ(vez_XFCall(C, 0, 0), 1);
    EXPECT_EQ(C->top[-1].u.i, 1);  // the outer loop never called again
    vez_Pop(C, 1);
    EXPECT_EQ(errors, "");
    vez_ClearRunDeadline(C);
    const vez_Variable null = vez_MakeNull();
    vez_SetGlobalByName(C, "call_it", &null);
}

}  // namespace
