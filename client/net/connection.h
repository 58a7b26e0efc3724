// One framed TCP connection of the client (game server or file server) with
// its optional UDP datagram path.
//
// The TCP stream, both ways, is a run of chunks:
//   plain       [u24 n][u8 0][n bytes]
//   compressed  [u24 n][u8 1][u24 m][n bytes of zlib inflating to m bytes]
// whose payloads, joined, are a run of records [u24 length][message]. The
// client packs every record queued since the last flush into one chunk
// (compressed from kCompressAt bytes on); records it receives may span
// chunks. A UDP datagram is [6 token bytes][one message].
//
// Invariants:
// - Nothing queued is lost: a batch that does not compress goes out plain,
//   a batch over the 24-bit chunk size is split into several chunks, and
//   bytes the socket did not take wait in the wire output for the next
//   flush.
// - The reader never allocates for a size it was told before the bytes
//   that make it up have arrived (nor an inflated size beyond what zlib
//   can make of a chunk's bytes), never hands on bytes a chunk did not
//   hold, and a record is taken with a read offset (the rest of the input
//   is not copied per message).
// - A stream that breaks the framing (a damaged or short zlib chunk, an
//   inflated size other than the announced one, a chunk flag other than 0
//   or 1) closes the connection: one "Error: " line on standard error with
//   the reason, which closeReason() keeps.
// - Closed is final. Once the stream broke nothing more is read or
//   handed on; after any other close, input that already arrived can
//   still be taken.
// - An incomplete record at the front of the input prints
//   "BIGG ASS PROBLEMS\n" once, however often taking it is tried.
//
// Messages queued with sendPacket wait in the pending output as framed
// records until the next flush. The file-server thread also appends file
// requests there directly (ResourceManager::sendFileRequests). A
// Connection is not locked: each one is used by a single thread.
#pragma once

#include "client/net/socket.h"
#include "core/util/byte_buffer.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace OrvikOnline {

class Connection {
public:
    // Batches of at least this many bytes are compressed.
    static constexpr uint32_t kCompressAt = 2000;
    // The largest record, chunk payload or inflated size (24-bit lengths).
    static constexpr uint32_t kMaxFrameLength = 0xFFFFFF;
    // At most this much is handed to one send call, and read by one recv.
    static constexpr uint32_t kSendSlice = 8192;
    static constexpr uint32_t kReceiveSlice = 65535;
    // Reading pauses while this much raw input waits to be unpacked: above
    // the largest legal chunk, so a legal chunk always completes.
    static constexpr uint32_t kRawInputCap = kMaxFrameLength + 7 + kReceiveSlice;
    // Datagrams kept while sending keeps failing; the oldest go first.
    static constexpr size_t kMaxQueuedDatagrams = 256;

    // Without a socket: flush packs chunks but sends nothing, receive reads
    // nothing (tests, fuzzing and benchmarks feed input with
    // feedReceived).
    Connection();
    // On a connected socket (made non-blocking by the caller). Prints
    // "LOL FAMILT: %i\n" with the peer's address family and
    // "REMOTE IP %s\n" with its address.
    explicit Connection(Socket socket);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Queues a message. An unreliable one becomes a datagram (token, then
    // the message) once the server has announced its UDP endpoint; every
    // other message is framed into the pending output. A message longer
    // than kMaxFrameLength is refused (an "Error: " line). The caller keeps
    // its buffer.
    void sendPacket(const ByteBuffer &message, bool unreliable = false);

    // Sends the queued datagrams through `udp` (when given), packs the
    // pending output into chunks on the wire output, then sends as much of
    // the wire output as the socket takes without blocking.
    void flush(const Socket *udp);
    // One recv onto the raw input (nothing while kRawInputCap bytes wait).
    // The end of the stream or an error other than would-block closes the
    // connection: the output is flushed, the sending direction shut down
    // and "CLIENT DISCONNECT WITH ERROR: %i\n" printed.
    void receive();
    // Appends the next whole message (type byte and body, without its
    // length) to `output`; false when none is complete yet or the
    // connection was closed for a broken stream.
    bool nextPacket(ByteBuffer &output);
    // closed = true, the output flushed without UDP, the sending direction
    // shut down. `reason` (when not empty) becomes closeReason(); close
    // itself prints nothing.
    void close(const std::string &reason = std::string());

    // Bytes as a recv would have returned them (counted as received).
    void feedReceived(const void *bytes, size_t length);

    // The server's UDP set-up: its port and the token every datagram carries.
    // A port above 65535 is not usable (a "Warning: " line): unreliable
    // messages then stay in the TCP stream.
    void enableUdp(uint32_t serverPort);
    void setUdpToken(const ByteBuffer &token) { m_udpToken = token; }
    bool udpEnabled() const { return m_udpEnabled; }
    uint32_t serverUdpPort() const { return m_serverUdpPort; }

    bool isClosed() const { return m_closed; }
    // Why the connection closed ("" while open, or when the client closed
    // it without a reason).
    const std::string &closeReason() const { return m_closeReason; }
    // Running total of received bytes (the game screen's "Data in").
    uint64_t bytesReceived() const { return m_bytesReceived; }
    const Socket &socket() const { return m_socket; }

    // The framed records queued since the last flush.
    ByteBuffer &pendingOutput() { return m_pending; }
    const ByteBuffer &pendingOutput() const { return m_pending; }
    // Chunk bytes the socket has not taken yet.
    const ByteBuffer &wireOutput() const { return m_wire; }
    const std::deque<ByteBuffer> &pendingDatagrams() const { return m_datagrams; }

private:
    struct Inflater;

    bool udpUsable() const;
    void sendDatagrams(const Socket &udp);
    void packPending();
    void packChunk(const uint8_t *bytes, uint32_t size);
    bool packCompressed(const uint8_t *bytes, uint32_t size);
    void sendWire();
    bool unpackChunk();
    bool inflateChunk(const uint8_t *compressed, uint32_t size, uint32_t inflatedSize);
    void breakStream(const std::string &reason);
    std::string describe() const;

    Socket m_socket;
    ResolvedAddress m_peer;
    bool m_hasPeer = false;
    ByteBuffer m_decoded;
    ByteBuffer m_raw;
    ByteBuffer m_pending;
    ByteBuffer m_wire;
    std::deque<ByteBuffer> m_datagrams;
    bool m_closed = false;
    std::string m_closeReason;
    uint64_t m_bytesReceived = 0;
    bool m_udpEnabled = false;
    uint32_t m_serverUdpPort = 0;
    ByteBuffer m_udpToken;
    // Set when the input broke the framing: nothing more is read or taken.
    bool m_broken = false;
    // The incomplete record at the front of the input has been reported.
    bool m_incompleteReported = false;
    // One inflate state for every compressed chunk (made on first use).
    std::unique_ptr<Inflater> m_inflater;
};

} // namespace OrvikOnline
