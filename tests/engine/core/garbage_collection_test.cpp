// The tick runs the script collector when the live objects exceed a
// threshold that then moves up with the count.
#include "engine/engine_fixture.h"

using namespace EngineTestSupport;

namespace {

TEST_F(EngineTest, CollectsOnlyAboveTheThresholdAndRaisesIt)
{
    vez_Context *root = engine.scriptEngine();
    std::vector<ScriptValue> held;
    auto fillTo = [&](int32_t count) {
        while (root->shared->objectCount < count) {
            vez_Variable dict = vez_MakeNull();
            vez_CreateDict(root, &dict, 0);
            held.push_back(ScriptValue::adopt(root, dict));
        }
        ASSERT_EQ(root->shared->objectCount, count);
    };

    fillTo(5000);
    frame();
    EXPECT_EQ(engine.gcThreshold(), 5000.0);

    fillTo(6000);
    frame();
    EXPECT_EQ(engine.gcThreshold(), 11000.0);
    EXPECT_EQ(root->shared->objectCount, 6000) << "held objects survive";

    held.resize(100);
    frame();
    EXPECT_EQ(engine.gcThreshold(), 11000.0) << "never goes down";
}

} // namespace
