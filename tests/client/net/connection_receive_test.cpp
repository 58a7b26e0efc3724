// The connection's reader against a real TCP peer on the loopback: chunks
// and records however the bytes arrive, the end of the stream, resets,
// streams that break the framing, the receive cap and the memory the
// reader takes.
#include "client/net/net_peer.h"

#include <csignal>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define NET_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NET_TEST_ASAN 1
#endif
#endif
#ifdef NET_TEST_ASAN
// The sanitizer runtime's allocation counters and hooks (GCC does not
// install the header that declares them).
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void *, size_t),
                                              void (*onFree)(const volatile void *));
}
#endif

using namespace OrvikOnline;
using namespace net_peer;

namespace {

size_t count(const std::string &text, const std::string &part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

Bytes slice(const Bytes &bytes, size_t from, size_t to)
{
    return Bytes(bytes.begin() + long(from), bytes.begin() + long(std::min(to, bytes.size())));
}

struct StreamCase {
    const char *name;
    Bytes stream;
    std::vector<Bytes> messages;
};

std::vector<StreamCase> streamCases()
{
    const Bytes big = patterned(5000);
    const Bytes bigRecord = record(big);
    return {
        {"several records in one plain chunk, in order",
         plainChunk(records({text("\x05one"), text("\x06two"), text("\x07three")})),
         {text("\x05one"), text("\x06two"), text("\x07three")}},
        {"the empty record 00 00 00", plainChunk(Bytes{0, 0, 0}), {Bytes{}}},
        {"a compressed chunk", compressedChunk(records({big, text("tail")})), {big, text("tail")}},
        {"a record split across a plain and a compressed chunk",
         join({plainChunk(slice(bigRecord, 0, 1000)), compressedChunk(slice(bigRecord, 1000, bigRecord.size()))}),
         {big}},
        {"a record whose length is split across chunks",
         join({plainChunk(Bytes{5, 0}), plainChunk(join({Bytes{0}, text("hello")}))}),
         {text("hello")}},
        {"empty chunks of both kinds between records",
         join({plainChunk(record(text("a"))), plainChunk({}), compressedChunk({}), plainChunk(record(text("b")))}),
         {text("a"), text("b")}},
        {"plain and compressed chunks mixed",
         join({compressedChunk(records({big, text("x")})), plainChunk(records({text("y"), Bytes{}})),
               compressedChunk(record(text("z")))}),
         {big, text("x"), text("y"), Bytes{}, text("z")}},
    };
}

TEST(ConnectionReceive, TheConstructorNamesThePeer)
{
    Link link;
    EXPECT_EQ(link.printed, "LOL FAMILT: 2\nREMOTE IP 127.0.0.1\n");
}

// Every stream yields the same messages whether it arrives at once, one
// byte per recv with a take after each, or fed in one-byte slices.
TEST(ConnectionReceive, ChunksAndRecordsHoweverTheBytesArrive)
{
    for (const StreamCase &c : streamCases()) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("at once");
            Link link;
            link.deliver(c.stream);
            EXPECT_EQ(takeMessages(*link.connection), c.messages);
            EXPECT_EQ(link.connection->bytesReceived(), c.stream.size());
        }
        {
            SCOPED_TRACE("one byte per recv");
            Link link;
            std::vector<Bytes> taken;
            for (uint8_t byte : c.stream) {
                link.deliver(Bytes{byte});
                for (Bytes &message : takeMessages(*link.connection))
                    taken.push_back(std::move(message));
            }
            EXPECT_EQ(taken, c.messages);
        }
        {
            SCOPED_TRACE("fed byte by byte without a socket");
            Connection connection;
            std::vector<Bytes> taken;
            for (uint8_t byte : c.stream) {
                connection.feedReceived(&byte, 1);
                for (Bytes &message : takeMessages(connection))
                    taken.push_back(std::move(message));
            }
            EXPECT_EQ(taken, c.messages);
            EXPECT_FALSE(connection.isClosed());
        }
    }
}

TEST(ConnectionReceive, APartialChunkWaitsForItsLastByte)
{
    const Bytes stream = compressedChunk(records({patterned(3000), text("end")}));
    Link link;
    link.deliver(slice(stream, 0, stream.size() - 1));
    ByteBuffer message;
    EXPECT_FALSE(link.connection->nextPacket(message));
    EXPECT_EQ(message.size(), 0u);
    link.deliver(slice(stream, stream.size() - 1, stream.size()));
    EXPECT_EQ(takeMessages(*link.connection), (std::vector<Bytes>{patterned(3000), text("end")}));
}

// A record spanning chunks is reported once while incomplete, however often
// taking it is tried, and delivered whole.
TEST(ConnectionReceive, AnIncompleteRecordIsReportedOnceAndDeliveredWhole)
{
    const Bytes first = patterned(700, 1);
    const Bytes second = patterned(900, 2);
    const Bytes both = records({first, second});
    const Bytes chunk1 = plainChunk(slice(both, 0, 100));
    const Bytes chunk2 = plainChunk(slice(both, 100, 760));  // ends inside the second record
    const Bytes chunk3 = compressedChunk(slice(both, 760, both.size()));

    Link link;
    std::vector<Bytes> taken;
    testing::internal::CaptureStdout();
    link.deliver(chunk1);
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_TRUE(takeMessages(*link.connection).empty());
    for (uint8_t byte : join({chunk2, chunk3})) {
        link.deliver(Bytes{byte});
        for (Bytes &message : takeMessages(*link.connection))
            taken.push_back(std::move(message));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(taken, (std::vector<Bytes>{first, second}));
    EXPECT_EQ(count(out, "BIGG ASS PROBLEMS\n"), 2u) << out;
    EXPECT_EQ(out, "BIGG ASS PROBLEMS\nBIGG ASS PROBLEMS\n");
}

TEST(ConnectionReceive, NothingWaitingIsNotAnError)
{
    Link link;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        link.connection->receive();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(link.connection->isClosed());
    EXPECT_EQ(link.connection->bytesReceived(), 0u);
}

// recv 0: closed, the pending output flushed, the sending direction shut
// down, the line printed (again at a later receive); what arrived before
// can still be taken.
TEST(ConnectionReceive, TheEndOfTheStreamClosesTheConnection)
{
    Link link;
    Connection &connection = *link.connection;
    sendAll(link.server, plainChunk(record(text("last words"))));
    ::shutdown(link.server.fd(), SHUT_WR);
    connection.sendPacket(bufferOf(text("goodbye")));

    testing::internal::CaptureStdout();
    EXPECT_TRUE(receiveUntil(connection, [&] { return connection.isClosed(); }));
    connection.receive();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "CLIENT DISCONNECT WITH ERROR: 0\nCLIENT DISCONNECT WITH ERROR: 0\n");
    EXPECT_FALSE(connection.closeReason().empty());
    EXPECT_EQ(takeMessages(connection), std::vector<Bytes>{text("last words")});

    const Bytes sent = receiveAvailable(link.server);
    EXPECT_EQ(sent, plainChunk(record(text("goodbye"))));
    EXPECT_TRUE(seesEndOfStream(link.server));
}

// A reset peer: the receive reports ECONNRESET and closes; sending to the
// dead socket raises no SIGPIPE (whose default action ends the process).
TEST(ConnectionReceive, AResetPeerClosesWithoutSigpipe)
{
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    Link link;
    Connection &connection = *link.connection;
    connection.sendPacket(bufferOf(patterned(50000)));
    resetAndClose(link.server);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(receiveUntil(connection, [&] { return connection.isClosed(); }));
    for (int i = 0; i < 3; ++i) {
        connection.sendPacket(bufferOf(patterned(50000)));
        connection.flush(nullptr);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "CLIENT DISCONNECT WITH ERROR: " + std::to_string(ECONNRESET) + "\n");
    EXPECT_NE(connection.closeReason().find("reset"), std::string::npos) << connection.closeReason();
    std::signal(SIGPIPE, previous);
}

struct BrokenCase {
    const char *name;
    Bytes chunk;
    const char *reason;  // part of the printed line and of closeReason()
};

std::vector<BrokenCase> brokenCases()
{
    const Bytes payload = records({patterned(3000), text("more")});
    const Bytes good = compressedChunk(payload);

    Bytes badHeader = good;
    badHeader[7] ^= 0x01;  // the zlib header's check bits no longer hold
    Bytes badCheck = good;
    badCheck.back() ^= 0x01;  // the Adler-32 of the inflated bytes

    const Bytes deflated = deflateBytes(payload);
    Bytes cut;
    putU24(cut, uint32_t(deflated.size() - 6));
    cut.push_back(1);
    putU24(cut, uint32_t(payload.size()));
    cut.insert(cut.end(), deflated.begin(), deflated.end() - 6);

    Bytes notZlib = {10, 0, 0, 1, 100, 0, 0};
    const Bytes junk = text("not zlib!!");
    notZlib.insert(notZlib.end(), junk.begin(), junk.end());

    return {
        {"a chunk flag of 2", Bytes{3, 0, 0, 2, 0, 0, 0}, "chunk flag 2 is neither"},
        {"a flag of 255 known before the chunk's bytes", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, "chunk flag 255"},
        {"a damaged zlib header", badHeader, "damaged"},
        {"a damaged zlib checksum", badCheck, "damaged"},
        {"bytes that are not zlib", notZlib, "damaged"},
        {"fewer bytes inflated than announced", compressedChunk(payload, uint32_t(payload.size() + 1)),
         "not the announced"},
        {"more bytes inflated than announced", compressedChunk(payload, uint32_t(payload.size() - 1)),
         "more than the announced"},
        {"a zlib stream cut short", cut, "ends inside its zlib stream"},
        {"an inflated size beyond what the bytes can make", join({Bytes{10, 0, 0, 1, 0xFF, 0xFF, 0xFF}, junk}),
         "cannot inflate to the announced 16777215"},
    };
}

// A stream that breaks the framing closes the connection with one line
// naming the peer and why; the caller gets nothing of the bad chunk, and
// nothing more from the connection.
TEST(ConnectionReceive, AStreamThatBreaksTheFramingClosesTheConnection)
{
    for (const BrokenCase &c : brokenCases()) {
        SCOPED_TRACE(c.name);
        Link link;
        Connection &connection = *link.connection;
        link.deliver(join({plainChunk(record(text("before"))), c.chunk}));

        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        ByteBuffer message;
        ASSERT_TRUE(connection.nextPacket(message));
        EXPECT_EQ(bytesOf(message), text("before"));
        EXPECT_FALSE(connection.nextPacket(message));
        EXPECT_EQ(bytesOf(message), text("before")) << "the failed take added bytes";
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_TRUE(connection.isClosed());
        const std::string peer = "Error: connection to 127.0.0.1:" + std::to_string(link.listener.port()) + ": ";
        EXPECT_EQ(errors.rfind(peer, 0), 0u) << errors;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        EXPECT_EQ(count(errors, "\n"), 1u) << errors;
        EXPECT_NE(connection.closeReason().find(c.reason), std::string::npos) << connection.closeReason();
        EXPECT_EQ(out.find("CLIENT DISCONNECT"), std::string::npos) << out;

        // The client shut down its sending side; the server's further
        // messages are not read or handed on.
        EXPECT_TRUE(seesEndOfStream(link.server));
        sendAll(link.server, plainChunk(record(text("after"))));
        waitReadable(connection.socket(), 100);
        const uint64_t received = connection.bytesReceived();
        connection.receive();
        EXPECT_EQ(connection.bytesReceived(), received);
        EXPECT_FALSE(connection.nextPacket(message));
    }
}

TEST(ConnectionReceive, WithoutASocketTheLineNamesTheConnection)
{
    Connection connection;
    const Bytes bad = {1, 0, 0, 7, 0};
    testing::internal::CaptureStderr();
    connection.feedReceived(bad.data(), bad.size());
    ByteBuffer message;
    EXPECT_FALSE(connection.nextPacket(message));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Error: connection: chunk flag 7 is neither plain (0) nor compressed (1); closing it\n");
    EXPECT_TRUE(connection.isClosed());
}

// The largest legal chunk (a 16 MiB payload) arrives completely even when
// nothing is taken until all of it is in.
TEST(ConnectionReceive, TheLargestLegalChunkCompletes)
{
    Link link;
    Connection &connection = *link.connection;
    const Bytes message = patterned(Connection::kMaxFrameLength - 3, 7);
    const Bytes chunk = plainChunk(record(message));
    std::thread sender([&] { sendAll(link.server, chunk); });
    testing::internal::CaptureStdout();
    const bool complete = receiveUntil(connection, [&] { return connection.bytesReceived() >= chunk.size(); });
    const std::string out = testing::internal::GetCapturedStdout();
    if (!complete)
        ::shutdown(link.server.fd(), SHUT_RDWR);  // lets the sender give up
    sender.join();
    ASSERT_TRUE(complete);
    EXPECT_EQ(out, "");
    const std::vector<Bytes> taken = takeMessages(connection);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0] == message);

    // The largest compressed chunk: 16 MiB inflated.
    const Bytes zeros(Connection::kMaxFrameLength - 3, 0);
    const Bytes compressed = compressedChunk(record(zeros));
    connection.feedReceived(compressed.data(), compressed.size());
    const std::vector<Bytes> inflated = takeMessages(connection);
    ASSERT_EQ(inflated.size(), 1u);
    EXPECT_TRUE(inflated[0] == zeros);
    EXPECT_FALSE(connection.isClosed());
}

// Reading pauses while more than a whole largest chunk waits untaken, and
// goes on once it has been taken.
TEST(ConnectionReceive, ReadingPausesWhileTheRawInputIsFull)
{
    Link link;
    Connection &connection = *link.connection;
    const Bytes chunk = plainChunk(record(Bytes(Connection::kMaxFrameLength - 3, 'q')));
    connection.feedReceived(chunk.data(), chunk.size());
    connection.feedReceived(chunk.data(), chunk.size());
    sendAll(link.server, plainChunk(record(text("next"))));
    waitReadable(connection.socket(), 1000);

    const uint64_t received = connection.bytesReceived();
    testing::internal::CaptureStdout();
    connection.receive();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too much data in the receive stream\n");
    EXPECT_EQ(connection.bytesReceived(), received);

    EXPECT_EQ(takeMessages(connection).size(), 2u);
    EXPECT_TRUE(receiveBytes(connection, plainChunk(record(text("next"))).size()));
    EXPECT_EQ(takeMessages(connection), std::vector<Bytes>{text("next")});
}

#ifdef NET_TEST_ASAN
size_t g_mallocs = 0;
bool g_counting = false;
void countMalloc(const volatile void *, size_t)
{
    if (g_counting)
        ++g_mallocs;
}
void ignoreFree(const volatile void *)
{
}
#endif

// Sizes announced by chunk and record headers are not allocated before the
// bytes that make them up have arrived.
TEST(ConnectionReceive, AnnouncedSizesAreNotAllocatedAhead)
{
#ifndef NET_TEST_ASAN
    GTEST_SKIP() << "needs the AddressSanitizer's allocation counters";
#else
    const Bytes starts[] = {
        // A compressed chunk of 16 MiB each way, 1000 bytes of it here.
        join({Bytes{0xFF, 0xFF, 0xFF, 1, 0xFF, 0xFF, 0xFF}, patterned(1000)}),
        // A plain chunk of 16 MiB.
        join({Bytes{0xFF, 0xFF, 0xFF, 0}, patterned(1000)}),
        // A whole chunk that starts a record of 16 MiB.
        plainChunk(join({Bytes{0xFF, 0xFF, 0xFF}, patterned(1000)})),
    };
    for (const Bytes &start : starts) {
        Connection connection;
        ByteBuffer message;
        const size_t before = __sanitizer_get_current_allocated_bytes();
        testing::internal::CaptureStdout();
        connection.feedReceived(start.data(), start.size());
        EXPECT_FALSE(connection.nextPacket(message));
        testing::internal::GetCapturedStdout();
        EXPECT_LT(__sanitizer_get_current_allocated_bytes() - before, size_t(256 * 1024));
        EXPECT_FALSE(connection.isClosed());
    }
#endif
}

// Taking a message moves a read offset: the rest of the input is neither
// copied nor reallocated per message.
TEST(ConnectionReceive, TakingAMessageDoesNotCopyTheRest)
{
#ifndef NET_TEST_ASAN
    GTEST_SKIP() << "needs the AddressSanitizer's allocation hooks";
#else
    ASSERT_NE(__sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree), 0);
    Bytes payload;
    for (uint32_t i = 0; i < 20000; ++i) {
        const Bytes framed = record(text("msg" + std::to_string(i % 10000 + 10000)));
        payload.insert(payload.end(), framed.begin(), framed.end());
    }
    const Bytes chunk = compressedChunk(payload);
    Connection connection;
    connection.feedReceived(chunk.data(), chunk.size());
    ByteBuffer message;
    ASSERT_TRUE(connection.nextPacket(message));
    size_t taken = 1;
    g_mallocs = 0;
    g_counting = true;
    for (;;) {
        message.clear();
        if (!connection.nextPacket(message))
            break;
        ++taken;
    }
    g_counting = false;
    EXPECT_EQ(taken, 20000u);
    EXPECT_EQ(g_mallocs, 0u);
    EXPECT_EQ(bytesOf(message), Bytes{});
#endif
}

} // namespace
