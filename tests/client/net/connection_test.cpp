// A connection's pending output: reliable messages framed with their
// length, unreliable ones sent as datagrams once UDP is set up.
#include "client/net/connection.h"
#include "core/util/byte_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace OrvikOnline;

namespace {

// Copies the bytes from data() through size() so a buffer can be compared with an expected vector.
std::vector<uint8_t> bytesOf(const ByteBuffer &buffer)
{
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

TEST(ConnectionPendingOutput, ReliableMessagesAreFramedWithTheirLength)
{
    Connection connection;
    // The expected output shows the packet holds 5, 'a', 'b': three bytes, framed by a three-byte
    // length with the lowest byte first (3, 0, 0).
    std::unique_ptr<ByteBuffer> message = makePacket(5);
    message->write("ab", 2);
    connection.sendPacket(*message);
    // An empty message still gets a frame of three zero length bytes and no body.
    connection.sendPacket(ByteBuffer());
    EXPECT_EQ(bytesOf(connection.pendingOutput()),
              (std::vector<uint8_t>{3, 0, 0, 5, 'a', 'b', 0, 0, 0}));
}

TEST(ConnectionPendingOutput, UnreliableMessagesBecomeDatagramsOnceUdpIsSetUp)
{
    Connection connection;
    std::unique_ptr<ByteBuffer> message = makePacket(9);
    connection.sendPacket(*message, true);
    // Before the set-up the unreliable message is framed on TCP: 1, 0, 0 and then the type byte 9,
    // four bytes in all.
    EXPECT_EQ(connection.pendingOutput().size(), 4u) << "before the set-up: TCP";
    EXPECT_TRUE(connection.pendingDatagrams().empty());

    ByteBuffer token;
    token.write("TOKEN6", 6);
    connection.setUdpToken(token);
    connection.enableUdp(14900);
    // The datagram is the token followed by the message; the TCP output keeps only its earlier
    // four bytes.
    connection.sendPacket(*message, true);
    ASSERT_EQ(connection.pendingDatagrams().size(), 1u);
    EXPECT_EQ(bytesOf(connection.pendingDatagrams().front()),
              (std::vector<uint8_t>{'T', 'O', 'K', 'E', 'N', '6', 9}));
    EXPECT_EQ(connection.pendingOutput().size(), 4u);
}

} // namespace
