// Animated tiles: scripts register, per tileset image and tile, a list of
// frames (tile cells) and a speed (game cycles per frame); a level binds
// the matching cells of its tile layers to those records when it has
// loaded, and the game screen shows each bound cell's current frame.
//
// Invariants:
// - One record per (tileset image name hash, tile), where a tile is the low
//   20 bits of a tile cell (column x 1024 + row). A record is made on first
//   use, changed in place afterwards and never freed while the store
//   exists, so the layers may point at it (Tilemap::tileAnimations).
// - The store holds at most kMaxRecords records: scripts name tilesets and
//   tiles freely, and a new pair past that bound is refused.
// The store outlives every level whose layers it bound (the application
// object owns both for the whole run). Main thread only.
#pragma once

#include "core/util/hashed_string.h"
#include "engine/tiles/tile_cell.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace OrvikOnline {

class Level;
class Tilemap;

struct TileAnimation {
    std::vector<int32_t> frames;  // tile cells, in order
    double speed = 0;             // game cycles each frame lasts

    // The cell to show at `gameCycles`: frames[trunc(gameCycles / speed)
    // mod frame count]. A speed that is not a positive finite number shows
    // the first frame still. False (nothing to show) without frames.
    bool frameAt(double gameCycles, TileCell &cell) const;
};

class TileAnimationStore {
public:
    static constexpr size_t kMaxRecords = 65536;
    using TileMap = std::unordered_map<uint32_t, std::unique_ptr<TileAnimation>>;

    // The record of (tileset, tile & 0xFFFFF), made when missing; null when
    // the store is full.
    TileAnimation *obtain(const HashedString &tileset, int32_t tile);
    // The record, or null.
    const TileAnimation *find(const HashedString &tileset, int32_t tile) const;
    // Binds every cell of the level's tile layers whose low 20 bits have a
    // record under the level's tileset image name (its world map's when it
    // is placed in one). The tileset gets an (empty) entry either way.
    void bindLevel(Level &level);

    size_t tilesetCount() const { return m_byTileset.size(); }
    size_t recordCount() const { return m_records; }

private:
    std::unordered_map<uint32_t, TileMap> m_byTileset;  // by the name's hash
    size_t m_records = 0;
};

// The tileset image name a level's tile animations are keyed by.
HashedString tileAnimationKey(Level &level);

// Sets every bound cell of the layer to its animation's current frame; an
// animation without frames leaves its cells as they are.
void advanceTileAnimations(Tilemap &layer, double gameCycles);

}  // namespace OrvikOnline
