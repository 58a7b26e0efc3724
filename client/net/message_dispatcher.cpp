// OrvikClient::handlePacket: one message of the game server, by its type
// byte. The reader holds exactly that message, so no field read can run
// past it: a field missing at the end of a short message reads as zero
// (texts as the bytes that remain).
#include "client/app/orvik_client.h"

#include "client/gui/player_list.h"
#include "client/net/server_message_type.h"
#include "core/util/byte_buffer.h"

#include <cstdio>

namespace OrvikOnline {

namespace {

std::string takeStr24(ByteBuffer &reader)
{
    const uint32_t length = takeU24LE(reader);
    return reader.readString(length);
}

}  // namespace

void OrvikClient::handlePacket(uint8_t type, ByteBuffer &reader)
{
    if (type > kLastServerMessageType)
        return;
    switch (type) {
    case SERVER_PACKET_SERVER_KEY:
        onServerKey(reader);
        break;
    case SERVER_PACKET_CLIENT_SCRIPT:
        onClientScript(reader);
        break;
    case SERVER_PACKET_FILE_LIST:
        onFileList(reader);
        break;
    case SERVER_PACKET_SPAWN:
        break;  // the connecting screen's message
    case SERVER_PACKET_UDP_SETUP:
        onUdpSetup(reader);
        break;
    case SERVER_PACKET_UDP_ACK:
        std::printf("!!!UDP Received!!!!\n");
        break;
    case SERVER_PACKET_DISCONNECT:
        onDisconnect(reader);
        break;
    case SERVER_PACKET_PRIVATE_MESSAGE: {
        const int32_t sender = int32_t(takeU24LE(reader));
        const std::string text = takeStr24(reader);
        m_playerList->deliverPrivateMessage(sender, text);
        break;
    }
    case SERVER_PACKET_PLAYER_LIST_ADD: {
        const int32_t id = int32_t(takeU24LE(reader));
        takeU8(reader);  // not used by the client
        const std::string nickname = takeStr16(reader);
        const std::string head = takeStr8(reader);
        m_playerList->addPlayer(id, nickname, head);
        break;
    }
    case SERVER_PACKET_PLAYER_LIST_REMOVE:
        m_playerList->removePlayer(int32_t(takeU24LE(reader)));
        break;
    case SERVER_PACKET_PLAYER_LIST_UPDATE: {
        const int32_t id = int32_t(takeU24LE(reader));
        m_playerList->updatePlayer(id, reader);
        break;
    }
    default:
        break;  // the world's messages, and ids without a handler
    }
}

}  // namespace OrvikOnline
