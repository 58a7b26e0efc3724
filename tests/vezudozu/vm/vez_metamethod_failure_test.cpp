// A metamethod that recurses into its own operator: the call that fails at
// the depth limit ends the operator at every level on the way back, rather
// than the other operand's metamethod being tried (which doubled the calls
// per level, about 2^200 of them, when errors abort the script calls).
#include "vezudozu/coro_fixture.h"

namespace {

// Messages are recorded and errors abort the script calls, as the engine's
// own callback does.
using MetamethodFailureTest = CoroScriptTest;

TEST_F(MetamethodFailureTest, ARecursiveMetamethodFailsOnceAtTheDepthLimit)
{
    // The metamethod gives up after 5000 calls, so that the test ends even
    // when the failure is retried.
    const struct {
        const char *method, *body, *use;
    } cases[] = {
        {"__add", "return a + b;", "x = h + h;"},
        {"__mul", "return a * b;", "x = h * 2;"},
        {"__compare", "if (a < b) return -1; return 1;", "x = h < h;"},
        {"__compare", "if (a >= b) return 1; return -1;", "x = 1 >= h;"},
    };
    for (const auto &c : cases) {
        runPrinted(std::string("global calls = 0; h = {}; metaobj_set(h, {") + c.method +
                   " = function(a, b) { calls++; if (calls > 5000) return 0; " + c.body +
                   " }}); metamethods_enable(h, true); " + c.use);
        EXPECT_EQ(takeMessage(), "300: max. call stack size reached") << c.use;
        const std::string calls = runPrinted("println(calls);");
        EXPECT_LT(std::stoi(calls), 400) << c.use;
    }
}

} // namespace
