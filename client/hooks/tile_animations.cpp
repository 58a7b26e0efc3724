/*
 * Stores scripted tile animations per tileset and tile, binds them to level cells, and advances
 * the bound cells. obtain makes records keyed by the tileset name's hash and the low 20 bits of a
 * tile, counting them against kMaxRecords. bindLevel takes the level's key from tileAnimationKey
 * and stores a record pointer for each matching cell position in each layer. advanceTileAnimations
 * then writes frameAt's cell into those positions. The binding is by cell index, so overwriting a
 * cell with a frame keeps it bound.
 */
#include "client/hooks/tile_animations.h"

#include "core/render/image.h"
#include "engine/level/level.h"
#include "engine/level/level_world.h"
#include "engine/tiles/tilemap.h"
#include "engine/world/overworld.h"

#include <cmath>

namespace OrvikOnline {

namespace {

// The low 20 bits of a cell. Higher bits are ignored when matching, so cells that differ only
// there share a record.
constexpr uint32_t kTileMask = 0xFFFFF;

}  // namespace

bool TileAnimation::frameAt(double gameCycles, TileCell &cell) const
{
    if (frames.empty())
        return false;
    size_t index = 0;
    // Example: speed 4 with 3 frames. At 10 cycles the position is 2.5, giving frame 2; at 13
    // cycles it is 3.25, giving 3 mod 3 = 0.
    const double position = gameCycles / speed;
    if (speed > 0 && std::isfinite(position) && position >= 0) {
        // In double arithmetic: the quotient may be far beyond any integer
        // type when the speed is tiny.
        index = static_cast<size_t>(std::fmod(std::trunc(position), static_cast<double>(frames.size())));
    }
    cell = static_cast<TileCell>(frames[index]);
    return true;
}

TileAnimation *TileAnimationStore::obtain(const HashedString &tileset, int32_t tile)
{
    // operator[] adds an empty map for a new tileset even when the record is then refused.
    TileMap &tiles = m_byTileset[tileset.hash()];
    const uint32_t key = static_cast<uint32_t>(tile) & kTileMask;
    auto it = tiles.find(key);
    if (it != tiles.end())
        return it->second.get();
    if (m_records >= kMaxRecords)
        return nullptr;
    ++m_records;
    return tiles.emplace(key, std::make_unique<TileAnimation>()).first->second.get();
}

const TileAnimation *TileAnimationStore::find(const HashedString &tileset, int32_t tile) const
{
    auto entry = m_byTileset.find(tileset.hash());
    if (entry == m_byTileset.end())
        return nullptr;
    auto it = entry->second.find(static_cast<uint32_t>(tile) & kTileMask);
    return it == entry->second.end() ? nullptr : it->second.get();
}

HashedString tileAnimationKey(Level &level)
{
    LevelWorld *world = level.overworld();
    // With no world the level's own tileset name is used. An Overworld supplies its own name. Any
    // other world falls back to its drawing image's name, or to the level's name when it has no
    // image.
    if (!world)
        return level.tilesetImageName();
    if (const auto *overworld = dynamic_cast<const Overworld *>(world))
        return overworld->tilesetImageName();
    // Another kind of world: the name of the image it draws with.
    if (Image *image = world->tilesetImageForDrawing())
        return image->name();
    return level.tilesetImageName();
}

void TileAnimationStore::bindLevel(Level &level)
{
    const TileMap &tiles = m_byTileset[tileAnimationKey(level).hash()];
    if (tiles.empty())
        return;
    for (const auto &[index, layer] : level.tileLayers()) {
        if (!layer)
            continue;
        const std::vector<TileCell> &cells = layer->cells();
        for (size_t i = 0; i < cells.size(); ++i) {
            auto it = tiles.find(cells[i] & kTileMask);
            if (it != tiles.end())
                layer->tileAnimations()[static_cast<uint32_t>(i)] = it->second.get();
        }
    }
}

void advanceTileAnimations(Tilemap &layer, double gameCycles)
{
    std::vector<TileCell> &cells = layer.cells();
    for (const auto &[index, animation] : layer.tileAnimations()) {
        TileCell cell;
        // Bound indexes at or beyond the layer's cell count are skipped.
        if (animation && index < cells.size() && animation->frameAt(gameCycles, cell))
            cells[index] = cell;
    }
}

}  // namespace OrvikOnline
