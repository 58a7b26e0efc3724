// The tick's housekeeping: the script collector runs when the live objects
// exceed a threshold that then moves up with the count, and released
// resources are freed once their delay has passed.
#include "engine/engine_fixture.h"

#include "core/util/key_constants.h"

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

namespace {

TEST_F(EngineTest, TickFreesReleasedResourcesOnceTheirDelayHasPassed)
{
    ResourceManager &resources = engine.resources();
    ResourceRef<Resource> image = resources.get("nowhere.png", HS_IMAGE, false); // an empty placeholder
    ASSERT_TRUE(image);
    image.reset();
    EXPECT_EQ(resources.cachedCount(), 1u);
    clock += 9999;
    frame();
    EXPECT_EQ(resources.cachedCount(), 1u) << "kept at least 10 s";
    clock += 2001;
    frame();
    EXPECT_EQ(resources.cachedCount(), 0u) << "gone after at most 12 s";
}

} // namespace
