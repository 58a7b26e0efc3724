// One framed TCP connection of the client (game server or file server) with
// its optional UDP datagram path.
//
// Messages queued with sendPacket wait in the pending output as
// [u24 little-endian length][message] records until the next flush packs
// them into one chunk. The file-server thread also appends file requests
// there directly (ResourceManager::sendFileRequests). A Connection is not
// locked: each one is used by a single thread.
#pragma once

#include "core/util/byte_buffer.h"

#include <cstdint>
#include <deque>

namespace OrvikOnline {

class Connection {
public:
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Queues a message. An unreliable one becomes a datagram (token, then
    // the message) once the server has announced its UDP endpoint; every
    // other message is framed into the pending output. The caller keeps
    // its buffer.
    void sendPacket(const ByteBuffer &message, bool unreliable = false);

    // The framed records queued since the last flush.
    ByteBuffer &pendingOutput() { return m_pending; }
    const ByteBuffer &pendingOutput() const { return m_pending; }

    const std::deque<ByteBuffer> &pendingDatagrams() const { return m_datagrams; }

    // The server's UDP set-up: its port and the token every datagram carries.
    void enableUdp(uint32_t serverPort) { m_udpEnabled = true; m_serverUdpPort = serverPort; }
    void setUdpToken(const ByteBuffer &token) { m_udpToken = token; }

    bool isClosed() const { return m_closed; }

private:
    ByteBuffer m_pending;
    std::deque<ByteBuffer> m_datagrams;
    bool m_closed = false;
    bool m_udpEnabled = false;
    uint32_t m_serverUdpPort = 0;
    ByteBuffer m_udpToken;
};

} // namespace OrvikOnline
