// The messages the network code builds itself, byte for byte, and the
// client's UDP port draw.
#include "client/net/client_messages.h"
#include "client/net/connection.h"
#include "client/net/network_session.h"
#include "engine/netprops/client_message_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvikOnline;

namespace {

std::vector<uint8_t> bytesOf(const ByteBuffer &buffer)
{
    // Copies the buffer's bytes into a vector so EXPECT_EQ can compare them with byte lists.
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

TEST(ClientMessages, TheLoginCarriesThreeTextsWithTwoByteLengths)
{
    const ByteBuffer login = buildLoginMessage("ab", "", "c");
    // One leading 00 byte, then each text as a two-byte little-endian length and its bytes: "ab"
    // is 02 00 'a' 'b', "" is 00 00, "c" is 01 00 'c'.
    EXPECT_EQ(bytesOf(login), (std::vector<uint8_t>{0x00, 0x02, 0x00, 'a', 'b', 0x00, 0x00, 0x01, 0x00, 'c'}));

    Connection connection;
    connection.sendPacket(login);
    const std::vector<uint8_t> framed = bytesOf(connection.pendingOutput());
    // Framing puts 3 bytes ahead of the 10, and they read 0A 00 00, the 10 in three little-endian
    // bytes.
    ASSERT_EQ(framed.size(), 13u);
    EXPECT_EQ((std::vector<uint8_t>(framed.begin(), framed.begin() + 3)), (std::vector<uint8_t>{0x0A, 0x00, 0x00}));
}

TEST(ClientMessages, ALongTextIsCutSoItsLengthCountsWhatFollows)
{
    const std::string name(70000, 'n');
    ByteBuffer login = buildLoginMessage(name, "t", "");
    // 70000 bytes cut to 65535, the largest two-byte length; 1 + (2 + 65535) + (2 + 1) + (2 + 0).
    ASSERT_EQ(login.size(), 1u + 2 + 65535 + 2 + 1 + 2);
    // Skips the leading byte so the next take starts at the first length.
    takeU8(login);
    EXPECT_EQ(takeStr16(login).size(), 65535u);
    EXPECT_EQ(takeStr16(login), "t");
    EXPECT_EQ(takeStr16(login), "");
}

TEST(ClientMessages, MessagesWithoutABody)
{
    // A message without a body is its one type byte.
    EXPECT_EQ(bytesOf(*makePacket(CLIENT_PACKET_POSITION_ACK)), (std::vector<uint8_t>{0x05}));
    EXPECT_EQ(bytesOf(*makePacket(CLIENT_PACKET_REQUEST_SCRIPT)), (std::vector<uint8_t>{0x01}));
    EXPECT_EQ(bytesOf(*makePacket(CLIENT_PACKET_KEEP_ALIVE)), (std::vector<uint8_t>{0x11}));
}

TEST(UdpPortDraw, StaysInItsRangeWhateverTheBounds)
{
    struct Case {
        int32_t min, max;
        int r;
        uint16_t port;
    };
    // The result is min plus r modulo the range (10 for 5000..5010); with max below min the cases
    // show a range of 12804 from min; 65530 + 20 = 65550 exceeds 65535 and gives 0.
    const Case cases[] = {
        {5000, 5010, 0, 5000},     {5000, 5010, 9, 5009},        {5000, 5010, 10, 5000},
        {14804, 2000, 0, 14804},   {14804, 2000, 12803, 27607},  {14804, 2000, 32767, 14804 + 32767 % 12804},
        {7000, 7000, 12345, 7000},  // equal bounds: no division by zero
        {65530, 65600, 20, 0},      // past 65535: the system picks
        {-5, 3, 1, 0},              // below 1: the system picks
    };
    for (const Case &c : cases)
        EXPECT_EQ(drawUdpPort(c.min, c.max, c.r), c.port) << c.min << ".." << c.max << " r " << c.r;
}

}  // namespace
