// Feeds arbitrary text to the JSON level reader and places what it reads
// into a level. Whatever the reader accepts must keep its promises (sizes
// within the limits, chunks inside the level), and placing it must stay
// inside the level's layers and within the layer limits.
#include "engine/level/json_level_format.h"
#include "engine/level/level.h"
#include "engine/tiles/tilemap.h"
#include "fuzz_level_engine.h"

#include <cstdlib>
#include <string_view>

using namespace OrvikOnline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_level_engine::engine(
        "orvik-json-level-fuzz", "tiles.json",
        R"({"defaultImage": "tiles.png", "hcount": 4, "vcount": 2, "defaultTileTypes": "0 1 3 5 5 0 0 0"})");
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::optional<JsonLevel> read = parseJsonLevel(text);
    if (!read)
        return 0;
    if (read->hcount < 1 || read->hcount > Level::kMaxTiles || read->vcount < 1 || read->vcount > Level::kMaxTiles)
        std::abort();
    for (const JsonTileLayer &layer : read->layers)
        for (const JsonChunk &chunk : layer.chunks)
            if (chunk.column < 0 || chunk.row < 0 || chunk.row >= read->vcount ||
                chunk.column + static_cast<int64_t>(chunk.cells.size()) > read->hcount)
                std::abort();
    Level level(0, 0, HashedString("fuzz.lvl"));
    if (!level.loadJson(*read))
        std::abort();
    if (level.getWidth() != read->hcount * 16 || level.tileLayers().size() > kMaxJsonLevelLayers ||
        level.npcRecords().size() > kMaxJsonLevelNpcs || level.signs().size() > kMaxJsonLevelSigns)
        std::abort();
    return 0;
}
