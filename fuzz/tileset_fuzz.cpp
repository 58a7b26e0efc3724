// Feeds arbitrary text to the tileset reader: it either refuses it or gives
// tile counts within range.
#include "engine/tiles/tileset.h"

#include <cstdlib>

using namespace OrvikOnline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::optional<TilesetContent> content = parseTileset(std::string_view(reinterpret_cast<const char *>(data), size));
    if (content && (content->hcount < 0 || content->hcount > kMaxTilesetTiles || content->vcount < 0 ||
                    content->vcount > kMaxTilesetTiles))
        std::abort();
    return 0;
}
