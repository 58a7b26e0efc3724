// Npc members whose effect lies outside what scripts see: the wire form of
// propertySyncTime.
#include "bindings/bindings_fixture.h"

#include "core/render/draw_queue.h"
#include "core/util/byte_buffer.h"

#include <gtest/gtest.h>

namespace {

using namespace BindingsTestSupport;

using NpcMembers = BindingsTest;

TEST_F(NpcMembers, PropertySyncTimeTravelsInHundredthsOfATickWithinItsField)
{
    // The wire field is a little-endian 16-bit signed value. Huge values clamp to 0x7fff, while
    // huge negative values and NaN give 0x8001, which is -32767 rather than the field's minimum.
    const struct {
        const char *write;
        std::vector<uint8_t> wire;
    } cases[] = {
        {"", {100, 0}},  // a new NPC: one tick
        {"this.propertySyncTime = 100;", {200, 0}},
        {"this.propertySyncTime = 99999999999.0;", {0xff, 0x7f}},
        {"this.propertySyncTime = -99999999999.0;", {0x01, 0x80}},
        {"this.propertySyncTime = NAN;", {0x01, 0x80}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(runSnippet(c.write)) << c.write;
        ByteBuffer wire;
        // The buffer must hold exactly the two expected bytes, so writeProperty writes nothing
        // else for NETPROP_SYNC.
        ASSERT_TRUE(self->writeProperty(NETPROP_SYNC, wire)) << c.write;
        EXPECT_EQ(std::vector<uint8_t>(wire.data(), wire.data() + wire.size()), c.wire) << c.write;
    }
}

} // namespace

namespace {

// onDraw calls this.draw, which calls onDraw again: the script engine
// ends the recursion; drawDefault queues the NPC's image.
const std::vector<std::string> kDrawingClass = {
    "NPC001",        "IMAGE door.png",
    "CLIENTCODE",    "function onDraw(x, y, depth) { this.drawDefault(x, y, depth); this.draw(x, y, depth); }",
    "CLIENTCODEEND",
};

TEST_F(NpcMembers, DrawingGoesToTheFramesQueueAndARecursionEnds)
{
    auto drawing = std::make_unique<NpcClass>(HashedString("drawing"));
    drawing->loadLines(engine, kDrawingClass);
    engine.registerNpcClass(std::move(drawing));
    ScriptableLevelObject *made = addNpc(arena, engine.getNpcClass(HashedString("drawing")), 200, 200);
    vez_SetGlobalByName(engine.scriptEngine(), "drawer", &made->scriptSelf());

    // This call runs before engine.drawQueue is set. It must still succeed, and it leaves nothing
    // in the queue made next.
    ASSERT_TRUE(runSnippet("drawer.drawDefault(1, 2, 3);"));
    DrawQueue queue;
    engine.drawQueue = &queue;
    // Of these two calls, the one with a NaN x queues nothing, so exactly one command is queued,
    // carrying the given x and y.
    ASSERT_TRUE(runSnippet("drawer.drawDefault(10, 20, 3); drawer.drawDefault(NAN, 20, 3);"));
    ASSERT_EQ(queue.count(), 1u);
    EXPECT_EQ(queue.command(0).kind, DRAW_IMAGE);
    EXPECT_EQ(queue.command(0).image.x, 10);
    EXPECT_EQ(queue.command(0).image.y, 20);

    // draw calls onDraw, which calls draw again. The nesting limit refuses the call and prints its
    // notice, while each level's drawDefault has already queued further images.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runSnippet("drawer.draw(10, 20);"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SCRIPT CALL REFUSED: nested too deep\n"), std::string::npos);
    EXPECT_GT(queue.count(), 1u);
    // Cleared before queue goes out of scope, so the engine is not left pointing at it.
    engine.drawQueue = nullptr;
}

} // namespace
