/*
 * Stores a tile layer's cells row-major in one vector, reads and writes them by column and row
 * while refusing off-grid positions, and draws the whole layer as one queued command.
 */
#include "engine/tiles/tilemap.h"

#include "core/render/draw_queue.h"
#include "engine/level/level.h"

#include <algorithm>

namespace OrvikOnline {

// m_cells is sized from the already clamped members, which are declared before it, so it always
// holds widthTiles x heightTiles cells.
Tilemap::Tilemap(Level *level, double x, double y, int32_t widthTiles, int32_t heightTiles, int32_t layer)
    : AbstractLevelEntity(level, x, y), m_widthTiles(std::max(widthTiles, 0)), m_heightTiles(std::max(heightTiles, 0)),
      m_layer(layer), m_cells(static_cast<size_t>(m_widthTiles) * static_cast<size_t>(m_heightTiles), 0)
{
}

void Tilemap::draw(DrawQueue &queue, const IRectangle &, double x, double y, double depth)
{
    Level *level = getLevel();
    if (!level)
        return;
    Image *image = level->tilesetImageForDrawing();
    if (!image)
        return;
    queue.pushTileLayer(this, image, x, y, kTileSize, kTileSize, depth);
}

bool Tilemap::getCell(int32_t column, int32_t row, TileCell &cell) const
{
    if (!inside(column, row))
        return false;
    // Row-major: column 3, row 2 of a 10-wide layer is index 3 + 2 * 10 = 23.
    cell = m_cells[static_cast<size_t>(column) + static_cast<size_t>(row) * m_widthTiles];
    return true;
}

bool Tilemap::setCell(int32_t column, int32_t row, TileCell cell)
{
    if (!inside(column, row))
        return false;
    m_cells[static_cast<size_t>(column) + static_cast<size_t>(row) * m_widthTiles] = cell;
    return true;
}

void Tilemap::fill(TileCell cell)
{
    std::fill(m_cells.begin(), m_cells.end(), cell);
}

}  // namespace OrvikOnline
