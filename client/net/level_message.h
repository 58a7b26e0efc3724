// The server's LEVEL message: a whole level with its tile layers, signs and
// NPCs, read in full and checked before anything of it is applied.
//
// Body (after the type byte): str8 level name, str8 world map name, u24 x,
// y, width, height (pixels), str8 tileset image name, u8 layer count, per
// layer [s8 index, u24 x, u24 y (pixels), u24 width, u24 height (tiles),
// width x height u32 cells], u16 sign count, per sign [s24 x, s24 y, u24
// width, u24 height, str24 text], u16 NPC count, per NPC [str8 class name,
// s24 x, s24 y, u16 width, u16 height, str8 image name].
//
// Checks, each before anything is made for it: the level's size is within
// Level::kMaxSize; a layer's sides are within Level::kMaxTiles and its
// cells (width x height x 4 bytes, reckoned in 64 bits) are all in the
// message; every count is met by records that are all in the message. A
// message that fails one is refused whole: nothing of it is applied.
#pragma once

#include "core/util/byte_buffer.h"
#include "engine/tiles/tile_cell.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OrvikOnline {

class OrvikClient;

struct LevelMessage {
    struct Layer {
        int32_t index = 0;
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t width = 0;  // tiles
        uint32_t height = 0;
        std::vector<TileCell> cells;  // row by row
    };
    struct SignRecord {
        int32_t x = 0;
        int32_t y = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        std::string text;
    };
    struct NpcRecord {
        std::string className;
        int32_t x = 0;
        int32_t y = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        std::string imageName;
    };

    std::string name;
    std::string worldName;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string tilesetImage;
    std::vector<Layer> layers;
    std::vector<SignRecord> signs;
    std::vector<NpcRecord> npcs;
};

// Reads the body at the read position. None, with `why` saying what failed,
// for a message that breaks one of the checks above. Prints the layer
// count and each layer's index as it reads them ("COUNT: %u", "LAYER: %i").
std::optional<LevelMessage> readLevelMessage(ByteBuffer &reader, std::string &why);

// The LEVEL handler: reads the message and, when it passes, fills the
// level of its name (made when the client has none): the tileset image
// always; the rectangle only while the level is new; the layers it
// carries, each replacing the layer of its index; its signs and its NPCs
// in place of those an earlier LEVEL message gave the level; then the
// level becomes active and the level-loaded hook runs. NPC records of a
// class the client has not received are skipped.
void handleLevelMessage(OrvikClient &client, ByteBuffer &reader);

}  // namespace OrvikOnline
