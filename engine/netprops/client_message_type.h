// The one-byte type ids of the messages the client sends to the game
// server, listed once with how each travels. Entities, the script bindings
// and the network code build their messages with these ids (the first byte
// of every message, makePacket); the bodies are laid out by their builders.
//
// Reliable messages go in the TCP stream; unreliable ones as UDP datagrams
// once the server has announced its UDP endpoint (before that in the TCP
// stream too). The delivery of 11, 18 and 7 depends on who sends them; the
// list gives the usual one.
#pragma once

#include <cstdint>

namespace OrvikOnline {

// id, name, delivery (RELIABLE or UNRELIABLE)
#define ORVIK_CLIENT_MESSAGES(X)     \
    X(0, LOGIN, RELIABLE)            \
    X(1, REQUEST_SCRIPT, RELIABLE)   \
    X(4, PLAYER_MOVE, UNRELIABLE)    \
    X(5, POSITION_ACK, UNRELIABLE)   \
    X(6, REQUEST_LEVEL, RELIABLE)    \
    X(7, PROPS, RELIABLE)            \
    X(9, FIRE_WEAPON, RELIABLE)      \
    X(10, SWORD, UNRELIABLE)         \
    X(11, TRIGGER, RELIABLE)         \
    X(12, LIFT, RELIABLE)            \
    X(13, THROW, UNRELIABLE)         \
    X(14, PUSH, RELIABLE)            \
    X(17, KEEP_ALIVE, UNRELIABLE)    \
    X(18, PRIVATE_MESSAGE, RELIABLE) \
    X(19, DROP_ITEM, RELIABLE)

enum ClientMessageType : uint8_t {
#define ORVIK_CLIENT_MESSAGE_ID(id, name, delivery) CLIENT_PACKET_##name = id,
    ORVIK_CLIENT_MESSAGES(ORVIK_CLIENT_MESSAGE_ID)
#undef ORVIK_CLIENT_MESSAGE_ID
};

// Scripts' own messages start here (the script constant CLIENT_PACKET_USER);
// the client itself sends no id at or above it.
inline constexpr int32_t CLIENT_PACKET_USER = 150;

enum class MessageDelivery : uint8_t { RELIABLE, UNRELIABLE };

// How a message of that type usually travels; RELIABLE for ids not listed.
constexpr MessageDelivery clientMessageDelivery(ClientMessageType type)
{
    switch (type) {
#define ORVIK_CLIENT_MESSAGE_DELIVERY(id, name, delivery) \
    case CLIENT_PACKET_##name:                            \
        return MessageDelivery::delivery;
        ORVIK_CLIENT_MESSAGES(ORVIK_CLIENT_MESSAGE_DELIVERY)
#undef ORVIK_CLIENT_MESSAGE_DELIVERY
    }
    return MessageDelivery::RELIABLE;
}

}  // namespace OrvikOnline
