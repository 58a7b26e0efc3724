// Placing the records of a JSON level into the level.
#include "core/resource/resource_manager.h"
#include "engine/level/image_size_cache.h"
#include "engine/level/json_level_format.h"
#include "engine/level/level.h"
#include "engine/tiles/tilemap.h"
#include "engine/tiles/tileset.h"

#include <cstdio>

namespace OrvikOnline {

bool Level::loadJson(const std::string &path)
{
    std::string error;
    const std::optional<JsonLevel> json = readJsonLevelFile(path, error);
    // A file that cannot be read prints the level's name and the reader's error, and returns false
    // without touching the level.
    if (!json) {
        std::printf("LEVEL ERROR: %s: %s\n", m_name.c_str(), error.c_str());
        return false;
    }
    return loadJson(*json);
}

bool Level::loadJson(const JsonLevel &json)
{
    // The size comes from the tile counts, and the grids are rebuilt for it before anything is
    // added.
    m_width = json.hcount * kTileSize;
    m_height = json.vcount * kTileSize;
    rebuildGrids();

    // The tileset, when named and found, gives the image and the tile types;
    // otherwise the words keep the types written in them.
    const Tileset *tileset = nullptr;
    // The tileset is only looked up when it is named and the level has resources; without them the
    // cells keep their written types.
    if (!json.tileset.empty() && m_resources) {
        m_tileset = m_resources->get<Tileset>(HashedString(json.tileset), false);
        tileset = m_tileset.get();
    }
    setTilesetImage(HashedString(tileset ? tileset->defaultImage() : json.tilesetImage));

    for (const JsonTileLayer &record : json.layers) {
        Tilemap *layer = getOrCreateTileLayer(record.index);
        // Each listed layer is cleared first, so a layer index that appears twice ends up with
        // only its last record's cells.
        layer->fill(kEmptyTileCell);
        for (const JsonChunk &chunk : record.chunks) {
            for (size_t k = 0; k < chunk.cells.size(); ++k) {
                TileCell cell = chunk.cells[k];
                if (tileset)
                    cell = retypeTileCell(cell, tileset->tileTypes(), tileset->hcount());
                // Cell k of a chunk goes to column chunk.column + k on the chunk's row.
                layer->setCell(chunk.column + static_cast<int32_t>(k), chunk.row, cell);
            }
        }
    }
    for (const JsonSign &record : json.signs) {
        // Record positions are level-local and are offset by the level's origin. JSON links are
        // never edge links.
        auto sign = std::make_unique<Sign>(m_x + record.x, m_y + record.y, record.width, record.height);
        sign->setText(record.text);
        addSign(std::move(sign));
    }
    for (const JsonLink &record : json.links) {
        auto link = std::make_unique<LevelLink>(m_x + record.x, m_y + record.y, record.width, record.height, false);
        link->setTarget(HashedString(record.nextLevel), HashedString(record.nextX), HashedString(record.nextY));
        addLink(std::move(link));
    }
    for (LevelNpcRecord npc : json.npcs) {
        ImageSize size;
        // The NPC is a copy, so its size can be filled in. When there is no image, no resources or
        // no answer from the cache, it keeps ImageSize's default.
        if (!npc.imageName.empty() && m_resources)
            ImageSizeCache::shared().getImageSize(*m_resources, npc.imageName, size);
        npc.width = size.width;
        npc.height = size.height;
        m_npcRecords.push_back(std::move(npc));
    }
    return true;
}

}  // namespace OrvikOnline
