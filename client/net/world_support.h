// What the handlers of the server's world and object messages share: how
// much of the world one server may make, serialized values, looking up the
// server's objects by network id and kind, and the warnings for property
// lists that stopped early.
#pragma once

#include "engine/movable/property_list.h"
#include "engine/script/script_value.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace OrvikOnline {

class AbstractLevelEntity;
class Level;
class OrvikClient;
class OrvikEngine;

// How much of the world a game server may make. A world holds a few
// thousand objects and a few hundred levels and classes; each of these is
// made from a message of a few bytes but takes kilobytes, so without a
// bound a server could make the client use memory far beyond what it sent.
// Above these counts, messages that would make more are refused.
inline constexpr size_t kMaxServerEntities = 100000;
inline constexpr size_t kMaxServerLevels = 10000;
inline constexpr size_t kMaxServerClasses = 10000;
// The levels' areas together (square pixels): each level keeps grids over
// its area, so a few bytes of a level message naming a large rectangle
// cost megabytes. This holds a world map of 64 x 64 levels of 1024 x 1024
// pixels, or sixteen levels of the largest size.
inline constexpr uint64_t kMaxServerLevelArea = uint64_t(1) << 32;

// Whether `count` more entities may be made for `message`; a warning line
// when not.
bool roomForEntities(OrvikEngine &engine, size_t count, const char *message);

// The level of that name, made (new and empty) when the engine has none;
// null, with a warning line, when that would go beyond kMaxServerLevels.
Level *levelForMessage(OrvikEngine &engine, const std::string &name, const char *message);

// Rebuilds a serialized script value on the engine's root context. False,
// with `out` null, when the bytes do not make a value (the serializer
// reports why).
bool unserializeValue(OrvikEngine &engine, const uint8_t *bytes, uint32_t length, ScriptValue &out);

// The entity of that network id when it is of class T (a kind's class, or
// one of its bases); null otherwise.
template <class T>
T *findNetworked(OrvikEngine &engine, int32_t networkId);

// A warning line for a property list of `message` (for object `objectId`)
// that ended before its last byte; nothing for a complete one.
void warnPropertyList(const char *message, int32_t objectId, PropertyListResult result, int32_t stoppedAt);

}  // namespace OrvikOnline

#include "engine/core/orvik_engine.h"

namespace OrvikOnline {

template <class T>
T *findNetworked(OrvikEngine &engine, int32_t networkId)
{
    return dynamic_cast<T *>(engine.findEntityByNetworkId(networkId));
}

}  // namespace OrvikOnline
