// Npc members whose effect lies outside what scripts see: the wire form of
// propertySyncTime.
#include "bindings/bindings_fixture.h"

#include "core/util/byte_buffer.h"

#include <gtest/gtest.h>

namespace {

using namespace BindingsTestSupport;

using NpcMembers = BindingsTest;

TEST_F(NpcMembers, PropertySyncTimeTravelsInHundredthsOfATickWithinItsField)
{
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
        ASSERT_TRUE(self->writeProperty(NETPROP_SYNC, wire)) << c.write;
        EXPECT_EQ(std::vector<uint8_t>(wire.data(), wire.data() + wire.size()), c.wire) << c.write;
    }
}

} // namespace
