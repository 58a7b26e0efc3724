// The other end of the client's connections in the network tests: real
// sockets on the loopback (a TCP listener and the accepted server end, a
// UDP socket that receives the client's datagrams), the server's chunk
// framing built by hand, and a decoder of the chunk stream the client
// sends that does not use the client's own reader.
#pragma once

#include "client/net/test_patience.h"
#include "client/net/connection.h"
#include "client/net/socket.h"
#include "client/net/wire_bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace net_peer {

using OrvikOnline::Connection;
using OrvikOnline::ResolvedAddress;
using OrvikOnline::Socket;
using Bytes = std::vector<uint8_t>;

inline ResolvedAddress loopback(int family, uint16_t port = 0)
{
    ResolvedAddress address;
    address.family = family;
    if (family == AF_INET6) {
        auto &in6 = reinterpret_cast<sockaddr_in6 &>(address.address);
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_loopback;
        in6.sin6_port = htons(port);
        address.length = sizeof in6;
    } else {
        auto &in = reinterpret_cast<sockaddr_in &>(address.address);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(port);
        address.length = sizeof in;
    }
    return address;
}

// Whether the machine has an IPv6 loopback to test on.
inline bool haveIpv6Loopback()
{
    Socket probe(::socket(AF_INET6, SOCK_DGRAM, 0));
    const ResolvedAddress address = loopback(AF_INET6);
    return probe.valid() &&
           ::bind(probe.fd(), reinterpret_cast<const sockaddr *>(&address.address), address.length) == 0;
}

inline bool waitReadable(const Socket &socket, int timeoutMs)
{
    pollfd entry{socket.fd(), POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

// A TCP socket listening on the loopback at a port the system picks.
class Listener {
public:
    explicit Listener(int family = AF_INET, int backlog = 8) : m_family(family)
    {
        m_socket = Socket(::socket(family, SOCK_STREAM, 0));
        const ResolvedAddress address = loopback(family);
        if (!m_socket.valid() ||
            ::bind(m_socket.fd(), reinterpret_cast<const sockaddr *>(&address.address), address.length) != 0 ||
            ::listen(m_socket.fd(), backlog) != 0)
            m_socket.close();
    }
    bool valid() const { return m_socket.valid(); }
    uint16_t port() const { return OrvikOnline::boundPort(m_socket); }
    ResolvedAddress address() const { return loopback(m_family); }
    // The server end of the next connection (blocking, without Nagle's delay
    // so that single bytes go out at once).
    Socket accept(int timeoutMs = TestPatience::kWaitMs) const
    {
        if (!waitReadable(m_socket, timeoutMs))
            return Socket();
        Socket server(::accept(m_socket.fd(), nullptr, nullptr));
        OrvikOnline::setNoDelay(server);
        return server;
    }
    const Socket &socket() const { return m_socket; }

private:
    int m_family;
    Socket m_socket;
};

// One connection: the client's end (made by the client's own connect, then
// non-blocking as the connect sequence leaves it) and the test's server end.
struct TcpPair {
    Socket client;
    Socket server;
};

inline TcpPair connectPair(const Listener &listener)
{
    TcpPair pair;
    std::string error;
    pair.client = OrvikOnline::connectTcp(listener.address(), listener.port(), 2000, error);
    EXPECT_TRUE(pair.client.valid()) << error;
    OrvikOnline::setNonBlocking(pair.client);
    pair.server = listener.accept();
    EXPECT_TRUE(pair.server.valid());
    return pair;
}

inline void sendAll(const Socket &socket, const uint8_t *bytes, size_t length)
{
    while (length) {
        const ssize_t sent = ::send(socket.fd(), bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            ADD_FAILURE() << "the server could not send: " << std::strerror(errno);
            return;
        }
        bytes += sent;
        length -= size_t(sent);
    }
}

inline void sendAll(const Socket &socket, const Bytes &bytes)
{
    sendAll(socket, bytes.data(), bytes.size());
}

// What has arrived on `socket` until nothing more comes for `quietMs`.
inline Bytes receiveAvailable(const Socket &socket, int quietMs = 200)
{
    Bytes received;
    uint8_t buffer[65536];
    while (waitReadable(socket, quietMs)) {
        const ssize_t count = ::recv(socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (count <= 0)
            break;
        received.insert(received.end(), buffer, buffer + count);
    }
    return received;
}

// Whether the peer has ended the stream (recv reads 0) within the time.
inline bool seesEndOfStream(const Socket &socket, int timeoutMs = TestPatience::kWaitMs)
{
    uint8_t byte;
    return waitReadable(socket, timeoutMs) && ::recv(socket.fd(), &byte, 1, MSG_DONTWAIT) == 0;
}

// Closes with a reset (RST) rather than an orderly end of stream.
inline void resetAndClose(Socket &socket)
{
    const linger abortive{1, 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    socket.close();
}

// Calls receive until `done` holds (false after ten seconds without).
template <typename Done>
bool receiveUntil(Connection &connection, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        waitReadable(connection.socket(), 10);
        connection.receive();
    }
    return true;
}

// Receives until `count` more bytes have come in.
inline bool receiveBytes(Connection &connection, uint64_t count)
{
    const uint64_t target = connection.bytesReceived() + count;
    return receiveUntil(connection, [&] { return connection.bytesReceived() >= target; });
}

// Flushes until the socket has taken the whole wire output, reading the
// server end meanwhile; returns what the server received.
inline Bytes flushAndCollect(Connection &connection, const Socket &server)
{
    Bytes received;
    uint8_t buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        connection.flush(nullptr);
        const bool sentAll = connection.wireOutput().remaining() == 0;
        bool more = false;
        for (;;) {
            const ssize_t count = ::recv(server.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (count <= 0)
                break;
            received.insert(received.end(), buffer, buffer + count);
            more = true;
        }
        if (sentAll && !more)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the client's output did not drain";
            break;
        }
    }
    const Bytes rest = receiveAvailable(server, 50);
    received.insert(received.end(), rest.begin(), rest.end());
    return received;
}

// A client connection over real TCP: the listener, the test's server end
// and the client's Connection on the other end (with what its constructor
// printed).
struct Link {
    explicit Link(int family = AF_INET) : listener(family)
    {
        TcpPair pair = connectPair(listener);
        server = std::move(pair.server);
        testing::internal::CaptureStdout();
        connection = std::make_unique<Connection>(std::move(pair.client));
        printed = testing::internal::GetCapturedStdout();
    }

    // The server sends `bytes` and the client receives all of them.
    void deliver(const Bytes &bytes)
    {
        sendAll(server, bytes);
        EXPECT_TRUE(receiveBytes(*connection, bytes.size())) << "the client did not receive all";
    }

    Listener listener;
    Socket server;
    std::unique_ptr<Connection> connection;
    std::string printed;
};

// A UDP socket on the loopback that the client's datagrams are sent to.
class UdpReceiver {
public:
    explicit UdpReceiver(int family = AF_INET) : m_socket(OrvikOnline::makeUdpSocket(family))
    {
        const ResolvedAddress address = loopback(family);
        if (!m_socket.valid() ||
            ::bind(m_socket.fd(), reinterpret_cast<const sockaddr *>(&address.address), address.length) != 0)
            m_socket.close();
    }
    bool valid() const { return m_socket.valid(); }
    uint16_t port() const { return OrvikOnline::boundPort(m_socket); }
    std::optional<Bytes> receive(int timeoutMs = TestPatience::kWaitMs) const
    {
        if (!waitReadable(m_socket, timeoutMs))
            return std::nullopt;
        Bytes datagram(70000);
        const ssize_t count = ::recv(m_socket.fd(), datagram.data(), datagram.size(), MSG_DONTWAIT);
        if (count < 0)
            return std::nullopt;
        datagram.resize(size_t(count));
        return datagram;
    }

private:
    Socket m_socket;
};

using wire::putU24;
using wire::u24At;

inline Bytes text(const std::string &value)
{
    return Bytes(value.begin(), value.end());
}

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes &part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

using wire::record;

inline Bytes records(std::initializer_list<Bytes> messages)
{
    Bytes joined;
    for (const Bytes &message : messages) {
        const Bytes framed = record(message);
        joined.insert(joined.end(), framed.begin(), framed.end());
    }
    return joined;
}

using wire::compressedChunk;
using wire::deflateBytes;
using wire::plainChunk;

// Bytes that compress well but are not all alike.
inline Bytes patterned(size_t size, uint32_t seed = 1)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t("orvik online "[(i + seed) % 13] + (i / 4096) % 3);
    return bytes;
}

// Bytes that do not compress.
inline Bytes noise(size_t size, uint32_t seed = 12345)
{
    Bytes bytes(size);
    uint32_t state = seed;
    for (uint8_t &byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

// One chunk of the client's stream as the server reads it.
struct Chunk {
    uint8_t flag = 0;
    uint32_t size = 0;          // n
    uint32_t inflatedSize = 0;  // m (compressed chunks)
    Bytes payload;              // inflated
};

// Splits a stream into chunks, inflating the compressed ones; fails the
// test on a malformed stream.
inline std::vector<Chunk> decodeChunks(const Bytes &stream)
{
    std::vector<Chunk> chunks;
    size_t at = 0;
    while (at < stream.size()) {
        Chunk chunk;
        if (stream.size() - at < 4) {
            ADD_FAILURE() << "a cut chunk header at " << at;
            break;
        }
        chunk.size = u24At(stream, at);
        chunk.flag = stream[at + 3];
        const size_t header = chunk.flag == 1 ? 7 : 4;
        if (stream.size() - at < header + chunk.size) {
            ADD_FAILURE() << "a cut chunk at " << at;
            break;
        }
        if (chunk.flag == 1) {
            chunk.inflatedSize = u24At(stream, at + 4);
            chunk.payload.resize(chunk.inflatedSize);
            uLongf length = chunk.inflatedSize;
            EXPECT_EQ(uncompress(chunk.payload.data(), &length, stream.data() + at + header, chunk.size), Z_OK);
            EXPECT_EQ(length, chunk.inflatedSize);
        } else {
            EXPECT_EQ(chunk.flag, 0);
            chunk.payload.assign(stream.begin() + long(at + header), stream.begin() + long(at + header + chunk.size));
        }
        at += header + chunk.size;
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// The messages of a run of records; fails the test when the run does not
// end on a record boundary.
inline std::vector<Bytes> splitRecords(const Bytes &stream)
{
    std::vector<Bytes> messages;
    size_t at = 0;
    while (at < stream.size()) {
        if (stream.size() - at < 3 || stream.size() - at - 3 < u24At(stream, at)) {
            ADD_FAILURE() << "a cut record at " << at;
            break;
        }
        const uint32_t length = u24At(stream, at);
        messages.emplace_back(stream.begin() + long(at + 3), stream.begin() + long(at + 3 + length));
        at += 3 + length;
    }
    return messages;
}

inline OrvikOnline::ByteBuffer bufferOf(const Bytes &bytes)
{
    OrvikOnline::ByteBuffer buffer;
    buffer.write(bytes.data(), uint32_t(bytes.size()));
    return buffer;
}

inline Bytes bytesOf(const OrvikOnline::ByteBuffer &buffer)
{
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

// Every message that can be taken now.
inline std::vector<Bytes> takeMessages(Connection &connection)
{
    std::vector<Bytes> messages;
    OrvikOnline::ByteBuffer message;
    while (connection.nextPacket(message)) {
        messages.push_back(bytesOf(message));
        message.clear();
    }
    return messages;
}

} // namespace net_peer
