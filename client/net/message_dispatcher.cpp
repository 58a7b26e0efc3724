// OrvikClient::handlePacket: one message of the game server, by its type
// byte. The reader holds exactly that message, so no field read can run
// past it: in the set-up messages a field missing at the end of a short
// message reads as zero (texts as the bytes that remain); the world and
// object messages drop a message cut short (message_fields.h).
#include "client/app/orvik_client.h"

#include "client/gui/player_list.h"
#include "client/net/level_message.h"
#include "client/net/object_messages.h"
#include "client/net/server_message_type.h"
#include "client/net/world_messages.h"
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
    // Messages that create world content.
    case SERVER_PACKET_LEVEL:
        handleLevelMessage(*this, reader);
        break;
    case SERVER_PACKET_NPC_CLASS:
        handleNpcClassMessage(*this, reader);
        break;
    case SERVER_PACKET_ADD_OBJECT:
        handleAddObjectMessage(*this, reader);
        break;
    case SERVER_PACKET_WEAPON:
        handleWeaponMessage(*this, reader);
        break;
    case SERVER_PACKET_REMOVE_OBJECT:
        handleRemoveObjectMessage(*this, reader);
        break;
    case SERVER_PACKET_EXPLOSION:
        handleExplosionMessage(*this, reader);
        break;
    case SERVER_PACKET_SPRITE_EXPLOSION:
        handleSpriteExplosionMessage(*this, reader);
        break;
    // Messages that update objects.
    case SERVER_PACKET_PLAYER_MOVE:
        handlePlayerMoveMessage(*this, reader);
        break;
    case SERVER_PACKET_PLAYER_PROPS:
        handlePlayerPropsMessage(*this, reader);
        break;
    case SERVER_PACKET_LIFT:
        handleLiftMessage(*this, reader);
        break;
    case SERVER_PACKET_THROW:
        handleThrowMessage(*this, reader);
        break;
    case SERVER_PACKET_NPC_MOVE:
        handleNpcMoveMessage(*this, reader);
        break;
    case SERVER_PACKET_WARP:
        handleWarpMessage(*this, reader);
        break;
    case SERVER_PACKET_OBJECT_PROPS:
        handleObjectPropsMessage(*this, reader);
        break;
    case SERVER_PACKET_SCRIPT_EVENT:
        handleScriptEventMessage(*this, reader);
        break;
    case SERVER_PACKET_PLAY_SOUND:
        handlePlaySoundMessage(*this, reader);
        break;
    case SERVER_PACKET_FLAG_LIST:
        handleFlagListMessage(*this, reader);
        break;
    case SERVER_PACKET_FLAG:
        handleFlagMessage(*this, reader);
        break;
    case SERVER_PACKET_OBJECT_TABLE_VALUE:
        handleObjectTableValueMessage(*this, reader);
        break;
    case SERVER_PACKET_NPC_VARIABLE:
        handleNpcVariableMessage(*this, reader);
        break;
    case SERVER_PACKET_SERVER_TABLE_VALUE:
        handleServerTableValueMessage(*this, reader);
        break;
    default:
        break;  // ids without a handler
    }
}

}  // namespace OrvikOnline
