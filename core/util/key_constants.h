// Global key constants: names that the gani, resource, world, binding and
// client code compare by hash.
//
// Start-up order: the HS_* objects are built with a raised static
// initialisation priority, so they are ready before any ordinary static
// initialiser of another translation unit runs (GCC/Clang on Linux sort
// prioritised initialisers first across the whole program). Only code that
// itself uses init_priority <= ORVIK_KEY_CONSTANTS_PRIORITY must not read
// them. The STAT_HASH_* values are compile-time constants and always safe.
#pragma once

#include "core/util/hashed_string.h"

#include <cstdint>

#define ORVIK_KEY_CONSTANTS_PRIORITY 1000

namespace OrvikOnline {

// Gani attribute words: the four player images, shared sprites, custom images.
extern const HashedString HS_HEAD;
extern const HashedString HS_BODY;
extern const HashedString HS_SWORD;
extern const HashedString HS_SHIELD;
extern const HashedString HS_SPRITES;
extern const HashedString HS_CUSTOM;
extern const HashedString HS_ATTR1;
extern const HashedString HS_ATTR2;
extern const HashedString HS_ATTR3;
extern const HashedString HS_ATTR4;
extern const HashedString HS_ATTR5;
extern const HashedString HS_ATTR6;
extern const HashedString HS_ATTR7;
extern const HashedString HS_ATTR8;
extern const HashedString HS_ATTR9;
extern const HashedString HS_ATTR10;
extern const HashedString HS_PARAM1;
extern const HashedString HS_PARAM2;
extern const HashedString HS_PARAM3;
extern const HashedString HS_PARAM4;
extern const HashedString HS_PARAM5;
extern const HashedString HS_PARAM6;
extern const HashedString HS_PARAM7;
extern const HashedString HS_PARAM8;
extern const HashedString HS_PARAM9;
extern const HashedString HS_PARAM10;

// Kinds of the two gani frame commands.
extern const HashedString HS_WAIT;
extern const HashedString HS_PLAYSOUND;

// Resource type keys.
extern const HashedString HS_IMAGE;
extern const HashedString HS_ANI;
extern const HashedString HS_SOUND;
extern const HashedString HS_TILESET;
extern const HashedString HS_OVERWORLD;

// Player timer names.
extern const HashedString HS_FROZEN;
extern const HashedString HS_AI;
extern const HashedString HS_HIDE_NICK;

// Keys of an object's statistics (bare hashes; no text is kept).
inline constexpr uint32_t STAT_HASH_RUPEES = hashString("rupees");
inline constexpr uint32_t STAT_HASH_BOMBS = hashString("bombs");
inline constexpr uint32_t STAT_HASH_ARROWS = hashString("arrows");
inline constexpr uint32_t STAT_HASH_HEARTS = hashString("hearts");
inline constexpr uint32_t STAT_HASH_FULLHEARTS = hashString("fullHearts");
inline constexpr uint32_t STAT_HASH_GLOVEPOWER = hashString("glovePower");
inline constexpr uint32_t STAT_HASH_SWORDPOWER = hashString("swordPower");
inline constexpr uint32_t STAT_HASH_SHIELDPOWER = hashString("shieldPower");
inline constexpr uint32_t STAT_HASH_CARRYPOWER = hashString("carryPower");
inline constexpr uint32_t STAT_HASH_PULLPOWER = hashString("pullPower");
inline constexpr uint32_t STAT_HASH_PUSHPOWER = hashString("pushPower");

} // namespace OrvikOnline
