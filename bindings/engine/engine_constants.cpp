// The integer constants of the engine's script interface.
#include "bindings/engine/engine_script_api.h"

#include "engine/movable/advanced_level_object.h"
#include "engine/player/player.h"
#include "engine/script/game_events.h"

namespace OrvikOnline {

// The two X-macros expand the player action list into names prefixed with "ACTION_" and the
// game-event list into names used as they stand. Their entries appear in those lists' order,
// between the hand-written movement flags and the tile, explosion and packet entries.
const ScriptConstant engineScriptConstants[] = {
#define ORVIK_ACTION_CONSTANT(value, name, gani) {"ACTION_" #name, value},
    ORVIK_PLAYER_ACTIONS(ORVIK_ACTION_CONSTANT)
#undef ORVIK_ACTION_CONSTANT
        {"MOVEMENT_FLAG_NO_BLOCKING", MOVEMENT_FLAG_NO_BLOCKING},
    {"MOVEMENT_FLAG_SLIDING", MOVEMENT_FLAG_SLIDING},
#define ORVIK_GAME_EVENT_CONSTANT(id, name) {#name, id},
    ORVIK_GAME_EVENTS(ORVIK_GAME_EVENT_CONSTANT)
#undef ORVIK_GAME_EVENT_CONSTANT
    // The bits of the tile types (1 << type), of a bomb blast's pieces,
    // and the first message types scripts may use in each direction.
    {"TILE_NON_BLOCKING", 1},
    {"TILE_BLOCKING", 2},
    {"TILE_THROW_THROUGH", 4},
    {"TILE_WATER", 8},
    {"TILE_CHAIR", 16},
    {"TILE_JUMP", 32},
    {"TILE_SWAMP", 64},
    {"TILE_SHALLOW_WATER", 128},
    {"TILE_LAVA", 256},
    {"TILE_SHALLOW_LAVA", 512},
    {"TILE_BED", 1024},
    {"TILE_BED_HEAD", 2048},
    {"EXPLOSION_PIECE_CENTER", 1},
    {"EXPLOSION_PIECE_LEFT", 2},
    {"EXPLOSION_PIECE_TOP", 4},
    {"EXPLOSION_PIECE_RIGHT", 8},
    {"EXPLOSION_PIECE_BOTTOM", 16},
    {"EXPLOSION_PIECE_ALL", 31},
    {"CLIENT_PACKET_USER", 150},
    {"SERVER_PACKET_USER", 150},
};

const size_t engineScriptConstantCount = std::size(engineScriptConstants);
// Any edit to this table or to either macro list that changes the entry count stops the build,
// which keeps engineScriptConstantCount at the count the header states.
static_assert(std::size(engineScriptConstants) == 51, "the engine publishes 51 constants");

void publishEngineConstants(vez_Context *C)
{
    // Each constant becomes an integer global of the given context, in table order; no other setup
    // is done here.
    for (const ScriptConstant &constant : engineScriptConstants) {
        const vez_Variable value = vez_MakeInt(constant.value);
        vez_SetGlobalByName(C, constant.name, &value);
    }
}

}  // namespace OrvikOnline
