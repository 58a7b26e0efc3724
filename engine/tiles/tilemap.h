// A tile layer: a grid of tile cells at its level's top-left corner, drawn
// as one tile-layer command at the depth of its layer number.
//
// A tile layer belongs to its level, which deletes it when it replaces or
// drops the layer. It is an entity for drawing and for scripts, but it is
// never registered with the engine and never updated by the tick.
#pragma once

#include "core/render/tile_layer.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/tiles/tile_cell.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace OrvikOnline {

// The frames (tile cells) and speed (game cycles per frame) of an animated
// tile; kept by the client, which binds them to layer cells.
struct TileAnimation;

class Tilemap final : public AbstractLevelEntity, public ITileLayer {
public:
    // widthTiles x heightTiles cells, every one 0 (a tile, not empty);
    // negative sizes count as 0. The caller checks sizes read from input.
    Tilemap(Level *level, double x, double y, int32_t widthTiles, int32_t heightTiles, int32_t layer);

    int32_t getWidth() const override { return m_widthTiles * kTileSize; }
    int32_t getHeight() const override { return m_heightTiles * kTileSize; }
    int32_t getKind() const override { return ENTITY_KIND_TILE_LAYER; }
    double getDrawDepth() const override { return m_layer; }
    bool update(double) override { return false; }
    // Queues one tile-layer command with the level's (or its world map's)
    // tileset image; nothing without a level or an image.
    void draw(DrawQueue &queue, const IRectangle &view, double x, double y, double depth) override;

    int32_t tileColumns() const override { return m_widthTiles; }
    int32_t tileRows() const override { return m_heightTiles; }
    const TileCell *tileCells() const override { return m_cells.data(); }

    int32_t widthTiles() const { return m_widthTiles; }
    int32_t heightTiles() const { return m_heightTiles; }
    int32_t layer() const { return m_layer; }

    // The cell at (column, row); false (nothing changed) outside the layer.
    bool getCell(int32_t column, int32_t row, TileCell &cell) const;
    bool setCell(int32_t column, int32_t row, TileCell cell);
    void fill(TileCell cell);
    std::vector<TileCell> &cells() { return m_cells; }

    // Shifts the layer with its level (a level placed in a world map).
    void moveBy(double dx, double dy) { placeAt(getX() + dx, getY() + dy); }

    // Animated cells by cell index (not owned).
    std::unordered_map<uint32_t, TileAnimation *> &tileAnimations() { return m_tileAnimations; }

private:
    bool inside(int32_t column, int32_t row) const
    {
        return static_cast<uint32_t>(column) < static_cast<uint32_t>(m_widthTiles) &&
               static_cast<uint32_t>(row) < static_cast<uint32_t>(m_heightTiles);
    }

    int32_t m_widthTiles;
    int32_t m_heightTiles;
    int32_t m_layer;
    std::vector<TileCell> m_cells;
    std::unordered_map<uint32_t, TileAnimation *> m_tileAnimations;
};

}  // namespace OrvikOnline
