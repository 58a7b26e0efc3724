// The game events scripts can handle: one handler function per event id,
// registered by scripts and fired by the game. The ids and their script
// constant names are written once here; the constants are published from
// this table.
#pragma once

#include <cstdint>

namespace OrvikOnline {

// id, script constant, what fires it (arguments)
#define ORVIK_GAME_EVENTS(X)                                                                   \
    X(0, GAME_EVENT_LEVEL_INIT)            /* a level spawned its file's NPCs (level) */       \
    X(1, GAME_EVENT_PLAYER_CHATS)          /* the chat window sent a line (player, text) */    \
    X(2, GAME_EVENT_PLAYER_DIES)           /* (player) */                                      \
    X(3, GAME_EVENT_PLAYER_RESPAWN)        /* (player) */                                      \
    X(4, GAME_EVENT_PLAYER_INIT)           /* offline play began (local player) */             \
    X(5, GAME_EVENT_PLAYER_DISCONNECT)     /* never fired by the client */                     \
    X(6, GAME_EVENT_PLAYER_TIMER)          /* a player timer no rule handles (player, name) */ \
    X(7, GAME_EVENT_DRAW_END)              /* the entities have drawn () */                    \
    X(8, GAME_EVENT_SYSTEM_EVENT)          /* an input event (Event object) */                 \
    X(9, GAME_EVENT_SHOW_SIGN)             /* a sign is shown (text) */                        \
    X(10, GAME_EVENT_PLAYER_DROP_ITEM)     /* (player, item name) */                           \
    X(11, GAME_EVENT_PLAYER_DROP_INVENTORY) /* never fired by the client */

enum GameEvent : int32_t {
#define ORVIK_GAME_EVENT_ID(id, name) name = id,
    ORVIK_GAME_EVENTS(ORVIK_GAME_EVENT_ID)
#undef ORVIK_GAME_EVENT_ID
};

struct GameEventName {
    const char *name;
    GameEvent id;
};

inline constexpr GameEventName GAME_EVENT_NAMES[] = {
#define ORVIK_GAME_EVENT_ENTRY(id, name) {#name, name},
    ORVIK_GAME_EVENTS(ORVIK_GAME_EVENT_ENTRY)
#undef ORVIK_GAME_EVENT_ENTRY
};

} // namespace OrvikOnline
