#include "client/net/connection.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>

namespace OrvikOnline {

namespace {

enum ChunkFlag : uint8_t { CHUNK_PLAIN = 0, CHUNK_COMPRESSED = 1 };

constexpr uint32_t kRecordHeader = 3;
constexpr uint32_t kPlainHeader = 4;       // [u24 n][u8 0]
constexpr uint32_t kCompressedHeader = 7;  // [u24 n][u8 1][u24 m]

void putU24(uint8_t *to, uint32_t value)
{
    to[0] = uint8_t(value);
    to[1] = uint8_t(value >> 8);
    to[2] = uint8_t(value >> 16);
}

// Drops the consumed front of a queue once it is at least as long as what
// still waits, so every byte moves at most once on average and a queue
// read from the front stays linear; an emptied queue starts over for free.
void compact(ByteBuffer &queue)
{
    if (queue.remaining() == 0)
        queue.clear();
    else if (queue.readCursor() >= queue.remaining())
        queue.discardRead();
}

} // namespace

struct Connection::Inflater {
    z_stream stream{};
    bool ready = false;

    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

Connection::Connection() = default;

Connection::Connection(Socket socket) : m_socket(std::move(socket))
{
    m_hasPeer = peerAddress(m_socket, m_peer);
    if (m_hasPeer) {
        std::printf("LOL FAMILT: %i\n", m_peer.family);
        std::printf("REMOTE IP %s\n", addressText(m_peer).c_str());
    } else {
        std::fprintf(stderr, "Warning: connection: the peer's address is unknown (%s); no datagrams can be sent\n",
                     m_socket.valid() ? std::strerror(errno) : "no socket");
    }
}

Connection::~Connection() = default;

std::string Connection::describe() const
{
    if (!m_hasPeer)
        return "connection";
    const uint16_t port = m_peer.family == AF_INET6
                              ? ntohs(reinterpret_cast<const sockaddr_in6 &>(m_peer.address).sin6_port)
                              : ntohs(reinterpret_cast<const sockaddr_in &>(m_peer.address).sin_port);
    const std::string host = addressText(m_peer);
    return "connection to " + (m_peer.family == AF_INET6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool Connection::udpUsable() const
{
    return m_udpEnabled && m_serverUdpPort != 0 && m_serverUdpPort <= 0xFFFF;
}

void Connection::enableUdp(uint32_t serverPort)
{
    m_udpEnabled = true;
    m_serverUdpPort = serverPort;
    if (serverPort > 0xFFFF)
        std::fprintf(stderr, "Warning: %s: UDP port %u is out of range; unreliable messages stay on TCP\n",
                     describe().c_str(), serverPort);
}

void Connection::sendPacket(const ByteBuffer &message, bool unreliable)
{
    if (unreliable && udpUsable()) {
        if (m_datagrams.size() >= kMaxQueuedDatagrams)
            m_datagrams.pop_front();
        m_datagrams.emplace_back(m_udpToken).append(message);
        return;
    }
    if (message.size() > kMaxFrameLength) {
        std::fprintf(stderr, "Error: %s: a message of %u bytes is longer than a record can hold (%u); not sent\n",
                     describe().c_str(), message.size(), kMaxFrameLength);
        return;
    }
    appendFramedRecord(m_pending, message.data(), message.size());
}

void Connection::flush(const Socket *udp)
{
    if (udp)
        sendDatagrams(*udp);
    if (m_pending.size()) {
        packPending();
        m_pending.clear();
    }
    sendWire();
}

void Connection::sendDatagrams(const Socket &udp)
{
    if (!udp.valid() || m_datagrams.empty() || !m_hasPeer || !udpUsable())
        return;
    ResolvedAddress local;
    const int family = localAddress(udp, local) ? local.family : m_peer.family;
    ResolvedAddress to;
    if (!datagramDestination(m_peer, uint16_t(m_serverUdpPort), family, to))
        return;  // kept (the queue is bounded)
    while (!m_datagrams.empty()) {
        const ByteBuffer &datagram = m_datagrams.front();
        const IoResult result = sendDatagram(udp, datagram.data(), datagram.size(),
                                             reinterpret_cast<const sockaddr *>(&to.address), to.length);
        if (result.status == IoStatus::Done) {
            m_datagrams.pop_front();
            continue;
        }
        std::printf("UDP ERROR: %i\n", result.error);
        // "Try later" keeps the datagram at the head; any other error would
        // come back at every flush, so that datagram is dropped.
        if (isTransientSendError(result.error))
            return;
        m_datagrams.pop_front();
    }
}

// The pending records go out in as few chunks as the 24-bit chunk size
// allows, each holding whole records. A record longer than a chunk (a
// message of the largest lengths) fills whole chunks and its rest begins
// the next one: the stream's records may span chunks.
void Connection::packPending()
{
    const uint8_t *bytes = m_pending.data();
    const uint32_t total = m_pending.size();
    uint32_t start = 0;  // the chunk being gathered is [start, end)
    uint32_t end = 0;
    while (end < total) {
        uint32_t recordEnd = total;
        if (total - end >= kRecordHeader)
            recordEnd = uint32_t(std::min<uint64_t>(total, uint64_t(end) + kRecordHeader + readU24LE(bytes + end)));
        if (recordEnd - start <= kMaxFrameLength) {
            end = recordEnd;
            continue;
        }
        if (end > start) {
            packChunk(bytes + start, end - start);
            start = end;
            continue;
        }
        while (recordEnd - start > kMaxFrameLength) {
            packChunk(bytes + start, kMaxFrameLength);
            start += kMaxFrameLength;
        }
        end = recordEnd;
    }
    if (end > start)
        packChunk(bytes + start, end - start);
}

void Connection::packChunk(const uint8_t *bytes, uint32_t size)
{
    // A batch that does not compress into a chunk goes out plain.
    if (size >= kCompressAt && packCompressed(bytes, size))
        return;
    compact(m_wire);
    uint8_t header[kPlainHeader];
    putU24(header, size);
    header[3] = CHUNK_PLAIN;
    m_wire.write(header, kPlainHeader);
    m_wire.write(bytes, size);
}

bool Connection::packCompressed(const uint8_t *bytes, uint32_t size)
{
    compact(m_wire);
    const uLong area = uLong(size * 1.1) + 12;
    uint8_t *chunk = m_wire.reserveAppend(uint32_t(kCompressedHeader + area));
    uLongf produced = area;
    if (compress2(chunk + kCompressedHeader, &produced, bytes, size, Z_DEFAULT_COMPRESSION) != Z_OK ||
        produced > kMaxFrameLength) {
        m_wire.commitAppend(0);
        return false;
    }
    putU24(chunk, uint32_t(produced));
    chunk[3] = CHUNK_COMPRESSED;
    putU24(chunk + 4, size);
    m_wire.commitAppend(uint32_t(kCompressedHeader + produced));
    return true;
}

void Connection::sendWire()
{
    while (m_socket.valid() && m_wire.remaining()) {
        const uint32_t slice = std::min(kSendSlice, m_wire.remaining());
        const IoResult result = sendSome(m_socket, m_wire.readPointer(), slice);
        // Would-block or an error: the rest waits for the next flush (a
        // broken socket shows as such to receive).
        if (result.status != IoStatus::Done || result.count == 0)
            break;
        m_wire.skip(uint32_t(result.count));
    }
    compact(m_wire);
}

void Connection::receive()
{
    if (!m_socket.valid() || m_broken)
        return;
    if (m_raw.remaining() >= kRawInputCap) {
        std::printf("Too much data in the receive stream\n");
        return;
    }
    compact(m_raw);
    uint8_t *into = m_raw.reserveAppend(kReceiveSlice);
    const IoResult result = receiveSome(m_socket, into, kReceiveSlice);
    if (result.status == IoStatus::Done) {
        m_raw.commitAppend(uint32_t(result.count));
        m_bytesReceived += result.count;
        return;
    }
    m_raw.commitAppend(0);
    if (result.status == IoStatus::WouldBlock)
        return;
    const bool peerClosed = result.status == IoStatus::PeerClosed;
    close(peerClosed ? "the peer closed the connection"
                     : std::string("receive failed: ") + std::strerror(result.error));
    std::printf("CLIENT DISCONNECT WITH ERROR: %i\n", peerClosed ? 0 : result.error);
}

void Connection::feedReceived(const void *bytes, size_t length)
{
    m_bytesReceived += length;
    if (m_broken)
        return;
    const auto *from = static_cast<const uint8_t *>(bytes);
    while (length) {
        const uint32_t piece = uint32_t(std::min<size_t>(length, kRawInputCap));
        compact(m_raw);
        m_raw.write(from, piece);
        from += piece;
        length -= piece;
    }
}

bool Connection::nextPacket(ByteBuffer &output)
{
    for (;;) {
        if (m_broken)
            return false;
        const uint32_t waiting = m_decoded.remaining();
        if (waiting >= kRecordHeader) {
            const uint8_t *record = m_decoded.readPointer();
            const uint32_t length = readU24LE(record);
            if (length <= waiting - kRecordHeader) {
                output.write(record + kRecordHeader, length);
                m_decoded.skip(kRecordHeader + length);
                if (!m_decoded.remaining())
                    m_decoded.clear();
                m_incompleteReported = false;
                return true;
            }
            if (!m_incompleteReported) {
                std::printf("BIGG ASS PROBLEMS\n");
                m_incompleteReported = true;
            }
        }
        if (!unpackChunk())
            return false;
    }
}

// Moves the chunk at the front of the raw input, when it is all there, onto
// the decoded input; false when none is complete or the stream broke.
bool Connection::unpackChunk()
{
    const uint32_t waiting = m_raw.remaining();
    if (waiting < kPlainHeader)
        return false;
    const uint8_t *chunk = m_raw.readPointer();
    const uint32_t size = readU24LE(chunk);
    const uint8_t flag = chunk[3];
    if (flag == CHUNK_PLAIN) {
        if (waiting - kPlainHeader < size)
            return false;
        compact(m_decoded);
        m_decoded.write(chunk + kPlainHeader, size);
        m_raw.skip(kPlainHeader + size);
    } else if (flag == CHUNK_COMPRESSED) {
        if (waiting < kCompressedHeader || waiting - kCompressedHeader < size)
            return false;
        if (!inflateChunk(chunk + kCompressedHeader, size, readU24LE(chunk + kPlainHeader)))
            return false;
        m_raw.skip(kCompressedHeader + size);
    } else {
        breakStream("chunk flag " + std::to_string(flag) + " is neither plain (0) nor compressed (1)");
        return false;
    }
    if (!m_raw.remaining())
        m_raw.clear();
    return true;
}

bool Connection::inflateChunk(const uint8_t *compressed, uint32_t size, uint32_t inflatedSize)
{
    // Deflate makes at most 258 bytes of two bits (1032 of a byte): a size
    // beyond that is no zlib stream of these bytes and is not allocated.
    if (uint64_t(inflatedSize) > uint64_t(size) * 1032 + 1024) {
        breakStream("a compressed chunk of " + std::to_string(size) + " bytes cannot inflate to the announced " +
                    std::to_string(inflatedSize));
        return false;
    }
    if (!m_inflater)
        m_inflater = std::make_unique<Inflater>();
    z_stream &stream = m_inflater->stream;
    if (!m_inflater->ready) {
        if (inflateInit(&stream) != Z_OK) {
            breakStream("zlib could not be set up to inflate a chunk");
            return false;
        }
        m_inflater->ready = true;
    } else {
        inflateReset(&stream);
    }
    compact(m_decoded);
    // The announced size is allocated only now that the chunk's bytes are
    // all here: at most 16 MiB, and no more than they can inflate to.
    uint8_t *into = m_decoded.reserveAppend(inflatedSize);
    stream.next_in = const_cast<Bytef *>(compressed);
    stream.avail_in = size;
    stream.next_out = into;
    stream.avail_out = inflatedSize;
    const int status = inflate(&stream, Z_FINISH);
    const uint32_t produced = inflatedSize - stream.avail_out;
    if (status == Z_STREAM_END && produced == inflatedSize) {
        m_decoded.commitAppend(inflatedSize);
        return true;
    }
    m_decoded.commitAppend(0);
    std::string reason;
    if (status == Z_STREAM_END)
        reason = "a compressed chunk inflates to " + std::to_string(produced) + " bytes, not the announced " +
                 std::to_string(inflatedSize);
    else if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
        reason = std::string("a compressed chunk is damaged (") + (stream.msg ? stream.msg : "bad zlib data") + ")";
    else if (status == Z_MEM_ERROR)
        reason = "out of memory inflating a compressed chunk";
    else if (stream.avail_in == 0)
        reason = "a compressed chunk of " + std::to_string(size) + " bytes ends inside its zlib stream";
    else
        reason = "a compressed chunk inflates to more than the announced " + std::to_string(inflatedSize) + " bytes";
    breakStream(reason);
    return false;
}

void Connection::breakStream(const std::string &reason)
{
    std::fprintf(stderr, "Error: %s: %s; closing it\n", describe().c_str(), reason.c_str());
    m_broken = true;
    m_raw.clear();
    m_decoded.clear();
    close(reason);
}

void Connection::close(const std::string &reason)
{
    if (!reason.empty())
        m_closeReason = reason;
    m_closed = true;
    flush(nullptr);
    if (m_socket.valid())
        shutdownSending(m_socket);
}

} // namespace OrvikOnline
