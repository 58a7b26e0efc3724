// The one-byte type ids of the messages the game server sends, listed once
// with the module that handles each. The dispatcher (OrvikClient::
// handlePacket) selects its handler by this byte; ids missing from the list
// have no handler and are read no further, and every id above the last one
// (SERVER_PACKET_DISCONNECT) is ignored without a word. The spawn (3) is
// read by the connecting screen; one that reaches the dispatcher does
// nothing.
#pragma once

#include <cstdint>

namespace OrvikOnline {

// id, name
#define ORVIK_SERVER_MESSAGES(X)  \
    X(0, SERVER_KEY)              \
    X(1, CLIENT_SCRIPT)           \
    X(2, FILE_LIST)               \
    X(3, SPAWN)                   \
    X(4, LEVEL)                   \
    X(6, PLAYER_MOVE)             \
    X(7, PLAYER_PROPS)            \
    X(8, LIFT)                    \
    X(9, THROW)                   \
    X(10, NPC_MOVE)               \
    X(11, WARP)                   \
    X(14, NPC_CLASS)              \
    X(16, ADD_OBJECT)             \
    X(17, OBJECT_PROPS)           \
    X(18, WEAPON)                 \
    X(20, SCRIPT_EVENT)           \
    X(21, UDP_SETUP)              \
    X(22, UDP_ACK)                \
    X(23, REMOVE_OBJECT)          \
    X(29, PLAY_SOUND)             \
    X(30, EXPLOSION)              \
    X(31, SPRITE_EXPLOSION)       \
    X(33, FLAG_LIST)              \
    X(34, OBJECT_TABLE_VALUE)     \
    X(35, NPC_VARIABLE)           \
    X(36, FLAG)                   \
    X(37, SERVER_TABLE_VALUE)     \
    X(38, PRIVATE_MESSAGE)        \
    X(39, PLAYER_LIST_ADD)        \
    X(40, PLAYER_LIST_REMOVE)     \
    X(41, PLAYER_LIST_UPDATE)     \
    X(44, DISCONNECT)

enum ServerMessageType : uint8_t {
#define ORVIK_SERVER_MESSAGE_ID(id, name) SERVER_PACKET_##name = id,
    ORVIK_SERVER_MESSAGES(ORVIK_SERVER_MESSAGE_ID)
#undef ORVIK_SERVER_MESSAGE_ID
};

// The last id the dispatcher looks at.
inline constexpr uint8_t kLastServerMessageType = SERVER_PACKET_DISCONNECT;

// The name of a message type for diagnostics ("LEVEL"), or null for an id
// without a handler.
constexpr const char *serverMessageName(uint8_t type)
{
    switch (type) {
#define ORVIK_SERVER_MESSAGE_NAME(id, name) \
    case id:                                \
        return #name;
        ORVIK_SERVER_MESSAGES(ORVIK_SERVER_MESSAGE_NAME)
#undef ORVIK_SERVER_MESSAGE_NAME
    }
    return nullptr;
}

}  // namespace OrvikOnline
