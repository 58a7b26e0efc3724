// Tile cells: one 32-bit value per cell of a tile layer.
//
//   bits  0-9   row of the tile in the tileset image (16-pixel tiles)
//   bits 10-19  column of the tile in the tileset image
//   bits 20-27  tile type: the index of the type's bit in a tile-type mask
//   bits 28-31  0
//
// A cell whose low 20 bits are all set is empty (not drawn), whatever its
// type bits.
#pragma once

#include "core/render/tile_layer.h"

#include <cstdint>

namespace OrvikOnline {

using TileCell = uint32_t;

inline constexpr int32_t kTileSize = 16;

constexpr TileCell makeTileCell(uint32_t column, uint32_t row, uint32_t type)
{
    return (type & 0xFFu) << 20 | (column & 0x3FFu) << 10 | (row & 0x3FFu);
}
constexpr uint32_t tileCellRow(TileCell cell)
{
    return cell & 0x3FFu;
}
constexpr uint32_t tileCellColumn(TileCell cell)
{
    return (cell >> 10) & 0x3FFu;
}
constexpr uint32_t tileCellType(TileCell cell)
{
    return (cell >> 20) & 0xFFu;
}
constexpr bool isEmptyTileCell(TileCell cell)
{
    return (cell & kEmptyTileCell) == kEmptyTileCell;
}

// The tile types. A type's bit in a tile-type mask is 1 << type; scripts
// see the bits under the names of kTileTypeConstants.
enum TileType : uint32_t {
    TILE_TYPE_NON_BLOCKING = 0,
    TILE_TYPE_BLOCKING = 1,
    TILE_TYPE_THROW_THROUGH = 2,
    TILE_TYPE_WATER = 3,
    TILE_TYPE_CHAIR = 4,
    TILE_TYPE_JUMP = 5,
    TILE_TYPE_SWAMP = 6,
    TILE_TYPE_SHALLOW_WATER = 7,
    TILE_TYPE_LAVA = 8,
    TILE_TYPE_SHALLOW_LAVA = 9,
    TILE_TYPE_BED = 10,
    TILE_TYPE_BED_HEAD = 11,
};

constexpr uint32_t tileTypeBit(uint32_t type)
{
    return 1u << (type % 32);
}

struct TileTypeConstant {
    const char *name;
    TileType type;
};

// The script constants of the tile types, each worth tileTypeBit(type).
inline constexpr TileTypeConstant kTileTypeConstants[] = {
    {"TILE_NON_BLOCKING", TILE_TYPE_NON_BLOCKING},
    {"TILE_BLOCKING", TILE_TYPE_BLOCKING},
    {"TILE_THROW_THROUGH", TILE_TYPE_THROW_THROUGH},
    {"TILE_WATER", TILE_TYPE_WATER},
    {"TILE_CHAIR", TILE_TYPE_CHAIR},
    {"TILE_JUMP", TILE_TYPE_JUMP},
    {"TILE_SWAMP", TILE_TYPE_SWAMP},
    {"TILE_SHALLOW_WATER", TILE_TYPE_SHALLOW_WATER},
    {"TILE_LAVA", TILE_TYPE_LAVA},
    {"TILE_SHALLOW_LAVA", TILE_TYPE_SHALLOW_LAVA},
    {"TILE_BED", TILE_TYPE_BED},
    {"TILE_BED_HEAD", TILE_TYPE_BED_HEAD},
};

// What blocks a moving object unless a script changes it: walls, throw-
// through tiles, jump ledges and bed heads.
inline constexpr uint32_t kDefaultMoverTileMask = tileTypeBit(TILE_TYPE_BLOCKING) |
                                                  tileTypeBit(TILE_TYPE_THROW_THROUGH) | tileTypeBit(TILE_TYPE_JUMP) |
                                                  tileTypeBit(TILE_TYPE_BED_HEAD);
static_assert(kDefaultMoverTileMask == 2086);

}  // namespace OrvikOnline
