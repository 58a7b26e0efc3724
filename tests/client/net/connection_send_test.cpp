// The connection's output against a real TCP peer and a real UDP socket on
// the loopback: chunk packing at the compression threshold, batches larger
// than a chunk, the bytes the socket does not take at once, datagrams
// before and after the UDP set-up, failing datagrams and closing.
#include "client/net/net_peer.h"

using namespace OrvikOnline;
using namespace net_peer;

namespace {

// A message whose record is `recordSize` bytes long.
Bytes messageForRecord(size_t recordSize, uint32_t seed = 3)
{
    return patterned(recordSize - 3, seed);
}

TEST(ConnectionSend, BatchesBelowTheThresholdGoPlainTheOthersCompressed)
{
    {
        SCOPED_TRACE("1999 bytes");
        Link link;
        const Bytes message = messageForRecord(1999);
        link.connection->sendPacket(bufferOf(message));
        const Bytes sent = flushAndCollect(*link.connection, link.server);
        ASSERT_GE(sent.size(), 4u);
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), (Bytes{0xCF, 0x07, 0x00, 0x00}));
        EXPECT_EQ(sent, plainChunk(record(message)));
    }
    {
        SCOPED_TRACE("2000 bytes");
        Link link;
        const Bytes message = messageForRecord(2000);
        link.connection->sendPacket(bufferOf(message));
        const Bytes sent = flushAndCollect(*link.connection, link.server);
        ASSERT_GE(sent.size(), 7u);
        EXPECT_EQ(sent[3], 1);
        EXPECT_EQ(Bytes(sent.begin() + 4, sent.begin() + 7), (Bytes{0xD0, 0x07, 0x00}));
        EXPECT_EQ(u24At(sent, 0), sent.size() - 7);
        const std::vector<Chunk> chunks = decodeChunks(sent);
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].payload, record(message));
    }
}

TEST(ConnectionSend, MessagesQueuedBetweenFlushesShareOneChunk)
{
    Link link;
    Connection &connection = *link.connection;
    connection.sendPacket(ByteBuffer());
    EXPECT_EQ(bytesOf(connection.pendingOutput()), (Bytes{0, 0, 0}));
    connection.sendPacket(bufferOf(text("\x07hi")));
    EXPECT_EQ(flushAndCollect(connection, link.server), plainChunk(records({Bytes{}, text("\x07hi")})));
    EXPECT_EQ(connection.pendingOutput().size(), 0u);
    connection.flush(nullptr);
    EXPECT_TRUE(receiveAvailable(link.server, 50).empty()) << "an empty flush sends nothing";
}

// More than the socket takes at once: the rest waits in the wire output
// and goes out with later flushes; batches over the 24-bit chunk size are
// split into chunks of whole records.
TEST(ConnectionSend, ABatchLargerThanAChunkIsSplitAndNothingIsLost)
{
    Link link;
    Connection &connection = *link.connection;
    std::vector<Bytes> messages;
    for (uint32_t i = 0; i < 5; ++i) {
        messages.push_back(noise(4000000, i + 1));
        connection.sendPacket(bufferOf(messages.back()));
    }
    messages.push_back(text("small"));
    connection.sendPacket(bufferOf(messages.back()));

    connection.flush(nullptr);
    EXPECT_GT(connection.wireOutput().remaining(), 0u) << "the socket took the whole batch at once";
    const std::vector<Chunk> chunks = decodeChunks(flushAndCollect(connection, link.server));
    ASSERT_GE(chunks.size(), 2u);
    std::vector<Bytes> received;
    for (const Chunk &chunk : chunks) {
        EXPECT_LE(chunk.size, Connection::kMaxFrameLength);
        for (Bytes &message : splitRecords(chunk.payload))
            received.push_back(std::move(message));
    }
    EXPECT_TRUE(received == messages);
}

// A record longer than a chunk fills a whole chunk and ends in the next,
// where the records after it follow.
TEST(ConnectionSend, ARecordLongerThanAChunkContinuesInTheNext)
{
    Connection connection;
    const Bytes longest(Connection::kMaxFrameLength, 'L');
    connection.sendPacket(bufferOf(longest));
    connection.sendPacket(bufferOf(text("after")));
    connection.flush(nullptr);
    const std::vector<Chunk> chunks = decodeChunks(bytesOf(connection.wireOutput()));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].payload.size(), Connection::kMaxFrameLength);
    const Bytes joined = join({chunks[0].payload, chunks[1].payload});
    EXPECT_TRUE(splitRecords(joined) == (std::vector<Bytes>{longest, text("after")}));

    // The client's own reader puts it back together.
    Connection reader;
    const Bytes wire = bytesOf(connection.wireOutput());
    reader.feedReceived(wire.data(), wire.size());
    testing::internal::CaptureStdout();
    const std::vector<Bytes> taken = takeMessages(reader);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(taken == (std::vector<Bytes>{longest, text("after")}));
}

// A batch whose compressed form is no chunk (it would be longer than the
// 24-bit size) goes out plain rather than being lost.
TEST(ConnectionSend, ABatchThatDoesNotCompressIntoAChunkGoesPlain)
{
    Connection connection;
    const Bytes message = noise(Connection::kMaxFrameLength - 3);
    connection.sendPacket(bufferOf(message));
    connection.flush(nullptr);
    const Bytes wire = bytesOf(connection.wireOutput());
    ASSERT_EQ(wire.size(), Connection::kMaxFrameLength + 4u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0}));
    EXPECT_TRUE(wire == plainChunk(record(message)));
}

TEST(ConnectionSend, AMessageTooLongForItsLengthIsRefused)
{
    Connection connection;
    testing::internal::CaptureStderr();
    connection.sendPacket(bufferOf(Bytes(Connection::kMaxFrameLength + 1, 'x')));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Error: connection: a message of 16777216 bytes is longer than a record can hold "
                      "(16777215); not sent\n");
    EXPECT_EQ(connection.pendingOutput().size(), 0u);

    connection.sendPacket(bufferOf(Bytes(Connection::kMaxFrameLength, 'x')));
    EXPECT_EQ(connection.pendingOutput().size(), Connection::kMaxFrameLength + 3u);
}

// Before the server's UDP set-up an unreliable message travels in the TCP
// stream; after it, as a datagram of token and message to the peer's
// address at the announced port.
TEST(ConnectionSend, UnreliableMessagesBeforeAndAfterTheUdpSetUp)
{
    Link link;
    Connection &connection = *link.connection;
    UdpReceiver server;
    ASSERT_TRUE(server.valid());
    const Socket udp = makeUdpSocket(AF_INET);
    const Bytes message = text("\x09move");

    connection.sendPacket(bufferOf(message), true);
    connection.flush(&udp);
    EXPECT_EQ(receiveAvailable(link.server), plainChunk(record(message)));

    connection.setUdpToken(bufferOf(text("TOKEN6")));
    connection.enableUdp(server.port());
    connection.sendPacket(bufferOf(message), true);
    EXPECT_EQ(connection.pendingOutput().size(), 0u);
    connection.flush(&udp);
    const std::optional<Bytes> datagram = server.receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(*datagram, join({text("TOKEN6"), message}));
    EXPECT_EQ(datagram->size(), 6 + message.size());
    EXPECT_TRUE(connection.pendingDatagrams().empty());
    EXPECT_TRUE(receiveAvailable(link.server, 50).empty());

    // Reliable messages still take the TCP stream.
    connection.sendPacket(bufferOf(message));
    connection.flush(&udp);
    EXPECT_EQ(receiveAvailable(link.server), plainChunk(record(message)));
}

// The datagram goes to the peer's own address, IPv4 or IPv6, whichever
// family the client's UDP socket has (a dual-stack IPv6 socket reaches an
// IPv4 peer through its mapped address).
TEST(ConnectionSend, DatagramsGoToThePeersAddressInEitherFamily)
{
    struct Case {
        const char *name;
        int tcp;
        int udp;
    } cases[] = {
        {"IPv4 peer, IPv4 socket", AF_INET, AF_INET},
        {"IPv4 peer, dual-stack IPv6 socket", AF_INET, AF_INET6},
        {"IPv6 peer, IPv6 socket", AF_INET6, AF_INET6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.tcp == AF_INET6 || c.udp == AF_INET6) && !haveIpv6Loopback()) {
            std::printf("skipped without an IPv6 loopback: %s\n", c.name);
            continue;
        }
        Link link(c.tcp);
        UdpReceiver server(c.tcp);
        ASSERT_TRUE(server.valid());
        const Socket udp = makeUdpSocket(c.udp);
        link.connection->setUdpToken(bufferOf(text("ABCDEF")));
        link.connection->enableUdp(server.port());
        link.connection->sendPacket(bufferOf(text("\x02ping")), true);
        link.connection->flush(&udp);
        const std::optional<Bytes> datagram = server.receive();
        ASSERT_TRUE(datagram);
        EXPECT_EQ(*datagram, text("ABCDEF\x02ping"));
    }
}

// A datagram that sendto refuses for good (longer than UDP carries) is
// reported and dropped; the ones behind it still go.
TEST(ConnectionSend, ADatagramThatCannotBeSentIsDropped)
{
    Link link;
    Connection &connection = *link.connection;
    UdpReceiver server;
    const Socket udp = makeUdpSocket(AF_INET);
    connection.setUdpToken(bufferOf(text("TOKEN6")));
    connection.enableUdp(server.port());
    connection.sendPacket(bufferOf(Bytes(70000, 'x')), true);
    connection.sendPacket(bufferOf(text("\x03small")), true);

    testing::internal::CaptureStdout();
    connection.flush(&udp);
    connection.flush(&udp);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "UDP ERROR: " + std::to_string(EMSGSIZE) + "\n");
    const std::optional<Bytes> datagram = server.receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(*datagram, text("TOKEN6\x03small"));
    EXPECT_TRUE(connection.pendingDatagrams().empty());
}

TEST(ConnectionSend, TheDatagramQueueIsBounded)
{
    Connection connection;
    connection.setUdpToken(bufferOf(text("TOKEN6")));
    connection.enableUdp(14900);
    for (uint32_t i = 0; i < 300; ++i)
        connection.sendPacket(bufferOf(text("m" + std::to_string(i))), true);
    ASSERT_EQ(connection.pendingDatagrams().size(), Connection::kMaxQueuedDatagrams);
    EXPECT_EQ(bytesOf(connection.pendingDatagrams().front()), text("TOKEN6m44"));
    EXPECT_EQ(bytesOf(connection.pendingDatagrams().back()), text("TOKEN6m299"));
}

TEST(ConnectionSend, AnAnnouncedPortOutOfRangeKeepsUnreliableMessagesOnTcp)
{
    Connection connection;
    testing::internal::CaptureStderr();
    connection.enableUdp(70000);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Warning: connection: UDP port 70000"), std::string::npos);
    connection.sendPacket(bufferOf(text("\x09")), true);
    EXPECT_TRUE(connection.pendingDatagrams().empty());
    EXPECT_EQ(bytesOf(connection.pendingOutput()), (Bytes{1, 0, 0, 9}));
}

// close: the pending output flushed, the sending direction shut down, no
// line printed; the reason kept.
TEST(ConnectionSend, CloseFlushesAndEndsTheStream)
{
    Link link;
    Connection &connection = *link.connection;
    connection.sendPacket(bufferOf(text("\x0Abye")));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    connection.close("the server asked to disconnect");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(connection.isClosed());
    EXPECT_EQ(connection.closeReason(), "the server asked to disconnect");
    EXPECT_EQ(receiveAvailable(link.server), plainChunk(record(text("\x0Abye"))));
    EXPECT_TRUE(seesEndOfStream(link.server));
}

} // namespace
