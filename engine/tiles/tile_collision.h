// Which tiles of a layer block a rectangle, for a mask of tile types.
//
// Bit t of the mask makes tiles of type t block (types 32 and above use bit
// t mod 32); bit 31 never blocks. Cells outside the layer count as type 0,
// so a mask with bit 0 makes the area outside a layer block, as well as
// empty cells (whose type is 0).
#pragma once

#include "core/util/rectangle.h"
#include "engine/tiles/tile_cell.h"

#include <cstdint>

namespace OrvikOnline {

// A layer's cells as the collision test reads them: row-major, `columns`
// cells per row, the top-left tile at (x, y) world pixels.
struct TileGridView {
    const TileCell *cells = nullptr;
    int32_t columns = 0;
    int32_t rows = 0;
    double x = 0.0;
    double y = 0.0;
};

constexpr bool tileTypeBlocks(uint32_t type, uint32_t mask)
{
    return (mask & 0x7FFFFFFFu & tileTypeBit(type)) != 0;
}

// Tests the tiles under `area` (columns floor((area.x - x) / 16) up to
// ceil((area.x - x + width) / 16), end exclusive; rows alike). True when one
// blocks, with `hit` set to the bounding box of every blocking tile; else
// false and `hit` unchanged. Only the cells inside the layer are read, so
// the cost follows the part of the area that lies on the layer, however far
// the area reaches outside it.
bool findBlockingTiles(const TileGridView &tiles, const IRectangle &area, uint32_t mask, IRectangle &hit);

}  // namespace OrvikOnline
