// The one-byte ids of the synchronised properties of networked objects,
// and the wire form of each id that the movable-object base encodes.
//
// A property travels as its id byte followed by its value. The base's ids
// are listed once below with their wire form and scale, and with what the
// base binds them to; the codec (property_codec.h) and the object's reader
// and writer are generated from this list. Ids that only derived classes
// (scripted objects, players) give a meaning are named in the second list;
// their encodings live with those classes.
#pragma once

#include <cstdint>

namespace OrvikOnline {

// id, name, wire form, scale, binding, binding argument (the list takes
// its generator as P, so that X can name a property).
// Wire forms: U8, U16, S16, U24, S24 (fixed-width integers), STR8, STR16
// (texts with a u8 / u16 length), TWEEN and HURT (records, below). A real
// is sent as the integer value x scale, truncated toward zero.
// Bindings: OWN (a field of the object, handled by name), STAT_INT and
// STAT_REAL (the named stat), ANI_ATTRIBUTE (the gani attribute).
#define ORVIK_BASE_NET_PROPERTIES(P)                      \
    P(0, NETWORK_ID, U24, 1, OWN, "")                     \
    P(1, X, S24, 1, OWN, "")                              \
    P(2, Y, S24, 1, OWN, "")                              \
    P(4, TWEEN, TWEEN, 1, OWN, "")                        \
    P(6, HSPEED, S16, 100, OWN, "")                       \
    P(7, VSPEED, S16, 100, OWN, "")                       \
    P(10, CARRIED, U24, 1, OWN, "")                       \
    P(12, RUPEES, U24, 1, STAT_INT, "rupees")             \
    P(13, BOMBS, U24, 1, STAT_INT, "bombs")               \
    P(14, ARROWS, U24, 1, STAT_INT, "arrows")             \
    P(17, HEARTS, U24, 10, STAT_REAL, "hearts")           \
    P(18, FULL_HEARTS, U24, 1, STAT_INT, "fullHearts")    \
    P(19, DIR, U8, 1, OWN, "")                            \
    P(20, LEVEL_NAME, STR8, 1, OWN, "")                   \
    P(21, GLOVE_POWER, U16, 1, STAT_INT, "glovePower")    \
    P(22, SWORD_POWER, U16, 1, STAT_INT, "swordPower")    \
    P(23, SHIELD_POWER, U16, 1, STAT_INT, "shieldPower")  \
    P(28, HEAD_IMAGE, STR8, 1, ANI_ATTRIBUTE, "HEAD")     \
    P(29, BODY_IMAGE, STR8, 1, ANI_ATTRIBUTE, "BODY")     \
    P(30, SWORD_IMAGE, STR8, 1, ANI_ATTRIBUTE, "SWORD")   \
    P(31, SHIELD_IMAGE, STR8, 1, ANI_ATTRIBUTE, "SHIELD") \
    P(37, CHAT, STR16, 1, OWN, "")                        \
    P(52, HURT, HURT, 1, OWN, "")                         \
    P(57, CLIENT_TABLE, STR16, 1, OWN, "")                \
    P(59, GRAVITY, S16, 100, OWN, "")                     \
    P(60, TERMINAL_VELOCITY, S16, 100, OWN, "")

// id, name: the ids of derived classes.
#define ORVIK_DERIVED_NET_PROPERTY_IDS(X) \
    X(3, Z)                               \
    X(8, DEPTH_OFFSET)                    \
    X(9, STATUS)                          \
    X(11, CARRIER)                        \
    X(24, CARRY_POWER)                    \
    X(25, PUSH_POWER)                     \
    X(26, PULL_POWER)                     \
    X(34, NICKNAME)                       \
    X(35, ACTION)                         \
    X(36, GANI)                           \
    X(45, BODY_COLOURS)                   \
    X(47, IMAGE)                          \
    X(48, IMAGE_PART)                     \
    X(55, SYNC)                           \
    X(56, SIZE)                           \
    X(58, PLAYER_TABLE)

enum NetPropertyId : int32_t {
#define ORVIK_NET_PROPERTY_ID(id, name, ...) NETPROP_##name = id,
    ORVIK_BASE_NET_PROPERTIES(ORVIK_NET_PROPERTY_ID) ORVIK_DERIVED_NET_PROPERTY_IDS(ORVIK_NET_PROPERTY_ID)
#undef ORVIK_NET_PROPERTY_ID
};

}  // namespace OrvikOnline
