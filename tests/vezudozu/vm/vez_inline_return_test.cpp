// Returns from script-to-script calls run inline by the interpreter: the
// result reaches the caller's register whatever the callee's registers held
// (last references, closures dropped while running), and a return into a
// caller that an error aborted meanwhile ends that caller too. The fixture's
// teardown fails on any leaked value.
#include "vezudozu/corelib_fixture.h"

namespace {

class InlineReturnTest : public CoreLibTest {
protected:
    // Errors abort the running script frames, as the game's callback does.
    void abortOnErrors()
    {
        C->msgFunc = [](void *user, vez_Context *ctx, int level, const char *text) {
            captureMsg(user, ctx, level, text);
            if (level >= VEZ_ERROR)
                vez_AbortContext(ctx);
        };
    }
};

TEST_F(InlineReturnTest, ResultsSurviveTheRegistersTheyCameFrom)
{
    const struct {
        const char *source;
        const char *printed;
    } cases[] = {
        // The callee's registers hold the last reference to what it built.
        {"function f() { a = [1, 2, 3]; d = { k = \"x\" }; return a.size + 1; } println(f());", "4\n"},
        // The result is the only reference left once the frame is gone.
        {"function f(n) { s = \"v\" $ n; return s; } println(f(7), f(8));", "v7v8\n"},
        {"function f() { return [5, 6]; } a = f(); println(a[1]);", "6\n"},
        // The result replaces the caller's only reference to the callee.
        {"function make(k) { return function(x) use(k) { return x + k; }; } println(make(2)(5));", "7\n"},
        // Nothing returned: the wanted registers read null.
        {"function f() { x = [1]; } r = f(); println(r == null);", "true\n"},
        // Deep recursion with counted values in every frame.
        {"function f(n) { a = [n]; if (n == 0) return a[0]; return f(n - 1) + a[0]; } println(f(150));",
         "11325\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(runPrinted(c.source), c.printed) << c.source;
        EXPECT_EQ(takeMessage(), "") << c.source;
    }
}

TEST_F(InlineReturnTest, ClosureDroppedWhileItRunsStillReturns)
{
    // The closure clears the only variable that holds it: its frame keeps it
    // alive until the return, which then destroys it.
    const char *source =
        "function make(h) { n = 10; return function(x) use(n, h) { h.f = null; n = n + x; return n; }; }"
        "h = {}; h.f = make(h); g = h.f; h.f = g; g = null;"
        "println(h.f(5)); println(h.f == null);";
    EXPECT_EQ(runPrinted(source), "15\ntrue\n");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(InlineReturnTest, ReturnIntoAnAbortedCallerEndsIt)
{
    abortOnErrors();
    const char *source =
        "function inner(a) { x = null; x(); return a; }"
        "function outer() { r = inner([1]); println(\"after\"); return r; }"
        "println(outer()); println(\"end\");";
    EXPECT_EQ(runPrinted(source), "");
    EXPECT_EQ(takeMessage(), "300: Variable of type 'null' cannot be called");
}

// Hook events counted by kind.
int hookEvents[8];
void countHookEvent(void *, vez_Context *, int event)
{
    if (event >= 0 && event < 8)
        hookEvents[event]++;
}

// Frames entered under a hook are left without one and the other way
// round: the returns still reach the right registers.
TEST_F(InlineReturnTest, HookSetOrClearedInsideACallKeepsReturnsRight)
{
    const vez_Variable off = vez_MakeCFunc([](vez_Context *ctx) {
        ctx->hook = nullptr;
        return 0;
    });
    const vez_Variable on = vez_MakeCFunc([](vez_Context *ctx) {
        ctx->hook = countHookEvent;
        return 0;
    });
    vez_SetGlobalByName(C, "hookoff", &off);
    vez_SetGlobalByName(C, "hookon", &on);

    // Entered with the hook, left without it.
    for (int &e : hookEvents)
        e = 0;
    C->hook = countHookEvent;
    EXPECT_EQ(runPrinted("function inner(a) { hookoff(); return [a, 2]; }"
                         "function outer() { r = inner(1); return r[0] + r[1]; }"
                         "println(outer(), outer());"),
              "33\n");
    EXPECT_EQ(C->hook, nullptr);
    EXPECT_GT(hookEvents[VEZ_HOOK_ENTER], 0);

    // Entered without the hook, left with it.
    for (int &e : hookEvents)
        e = 0;
    EXPECT_EQ(runPrinted("function inner(a) { hookon(); return a * 2; }"
                         "function outer() { r = inner(4); return r + 1; }"
                         "println(outer());"),
              "9\n");
    C->hook = nullptr;
    EXPECT_GT(hookEvents[VEZ_HOOK_LEAVE], 0);
    EXPECT_GT(hookEvents[VEZ_HOOK_STEP], 0);
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
