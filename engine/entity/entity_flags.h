// The facts every entity carries: its kind, its lifecycle and state flags,
// and the mask of script events its script classes define.
#pragma once

#include <cstdint>

namespace OrvikOnline {

// What AbstractLevelEntity::getKind answers. Signs (7) and links (8) are
// no entities; they use their own kinds.
enum EntityKind : int32_t {
    ENTITY_KIND_PLAYER = 1,            // Player, PlayerClientServer, PlayerClient
    ENTITY_KIND_NPC = 2,               // ScriptableLevelObject
    ENTITY_KIND_TILE_LAYER = 3,        // Tilemap
    ENTITY_KIND_BOMB_EXPLOSION = 4,    // KelvoExplosion
    ENTITY_KIND_SPRITE_EXPLOSION = 5,  // KelvoSpriteExplosion
};

// Bits of AbstractLevelEntity's flags (bit 1 is unused).
enum EntityFlags : uint32_t {
    ENTITY_REMOVED = 2,          // OrvikEngine::removeEntity was called
    ENTITY_VISIBLE = 4,
    ENTITY_SOLID = 8,
    ENTITY_ACTIVE = 16,          // wants updates: on the active list or on its way there
    ENTITY_THROWN = 32,          // a throw in flight
    ENTITY_QUEUED = 64,          // on the engine's wake queue
    ENTITY_ACTIVATED = 128,      // onActivated has been called
    ENTITY_MOVED = 256,          // setX or setY changed the position
    ENTITY_SUSPENDED = 512,      // an NPC asleep while no player is in its level
    ENTITY_WARPED = 1024,        // a level change or warp set the position outright
    ENTITY_OUTSIDE_LEVELS = 2048, // in no level (a weapon a player holds)
};

// The script events an entity's classes may define, with their mask bits:
// written once here, read by the code that fills the mask from a class's
// members and by the code that fires each event.
#define ORVIK_SCRIPT_EVENTS(X)            \
    X(ON_CREATED, "onCreated", 1)                 \
    X(ON_PLAYER_TOUCHES_ME, "onPlayerTouchesMe", 2) \
    X(ON_TIMEOUT, "onTimeout", 4)                 \
    X(ON_WAS_THROWN, "onWasThrown", 8)            \
    X(ON_WAS_HIT, "onWasHit", 16)                 \
    X(ON_WAS_GRABBED, "onWasGrabbed", 32)         \
    X(ON_WAS_EXPLODED, "onWasExploded", 64)       \
    X(ON_WAS_PELT, "onWasPelt", 128)              \
    X(ON_DESTROYED, "onDestroyed", 256)           \
    X(ON_PLAYER_ENTERS, "onPlayerEnters", 512)    \
    X(ON_PLAYER_KNOWN, "onPlayerKnown", 1024)     \
    X(ON_DRAW, "onDraw", 2048)                    \
    X(ON_PLAYER_LEAVES, "onPlayerLeaves", 4096)   \
    X(ON_TIMER, "onTimer", 8192)

enum ScriptEventMask : uint32_t {
#define ORVIK_SCRIPT_EVENT_BIT(id, name, bit) SCRIPT_EVENT_##id = bit,
    ORVIK_SCRIPT_EVENTS(ORVIK_SCRIPT_EVENT_BIT)
#undef ORVIK_SCRIPT_EVENT_BIT
};

struct ScriptEventName {
    const char *name;
    ScriptEventMask bit;
};

// Every script event, in bit order.
inline constexpr ScriptEventName SCRIPT_EVENT_NAMES[] = {
#define ORVIK_SCRIPT_EVENT_ENTRY(id, name, bit) {name, SCRIPT_EVENT_##id},
    ORVIK_SCRIPT_EVENTS(ORVIK_SCRIPT_EVENT_ENTRY)
#undef ORVIK_SCRIPT_EVENT_ENTRY
};

} // namespace OrvikOnline
