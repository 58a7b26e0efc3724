#include "client/net/connection.h"

namespace OrvikOnline {

void Connection::sendPacket(const ByteBuffer &message, bool unreliable)
{
    if (unreliable && m_udpEnabled && m_serverUdpPort != 0) {
        ByteBuffer datagram(m_udpToken);
        datagram.append(message);
        m_datagrams.push_back(datagram);
        return;
    }
    appendFramedRecord(m_pending, message.data(), message.size());
}

} // namespace OrvikOnline
