// Feeds arbitrary lines to the text level reader. Whatever it accepts must
// keep its promises: accepted boards lie inside the level with two
// characters per tile, and every record decodes without reading outside
// its data.
#include "engine/level/text_level_format.h"
#include "fuzz_lines.h"

#include <cstdlib>

using namespace OrvikOnline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> lines = fuzz_lines::split(data, size);
    if (!lines.empty() && lines[0].rfind("GLEVNW01", 0) == 0)
        lines[0] = "GLEVNW01"; // let most inputs past the header
    std::optional<TextLevel> level = parseTextLevel(lines);
    if (!level)
        return 0;
    const std::vector<int32_t> types = {0, 1, 2, 3, 4, 5};
    for (const TextBoard &board : level->boards) {
        if (!board.accepted)
            continue;
        const size_t count = board.tiles.size() / 2;
        if (board.x < 0 || board.y < 0 || board.y >= kTextLevelTiles || board.tiles.size() % 2 != 0 ||
            board.x + count > static_cast<size_t>(kTextLevelTiles))
            std::abort();
        for (size_t j = 0; j < count; ++j)
            (void)boardTileCell(decodeBoardTile(board.tiles[2 * j], board.tiles[2 * j + 1]), types, 2);
    }
    return 0;
}
