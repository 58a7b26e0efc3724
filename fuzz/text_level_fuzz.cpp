// Feeds arbitrary lines to the text level reader and places what it reads
// into a level. Whatever the reader accepts must keep its promises
// (accepted boards lie inside the level with two characters per tile), and
// placing it must stay inside the level's layers.
#include "engine/level/level.h"
#include "engine/level/text_level_format.h"
#include "fuzz_level_engine.h"
#include "fuzz_lines.h"

#include <cstdio>
#include <cstdlib>

using namespace OrvikOnline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_level_engine::engine("orvik-text-level-fuzz", "pics1.json",
                              R"({"hcount": 128, "vcount": 32, "defaultTileTypes": "0 1 2 3 4 5 6 7 8 9 a b"})");
    std::vector<std::string> lines = fuzz_lines::split(data, size);
    if (!lines.empty() && lines[0].rfind("GLEVNW01", 0) == 0)
        lines[0] = "GLEVNW01";  // let most inputs past the header
    std::optional<TextLevel> text = parseTextLevel(lines);
    if (!text)
        return 0;
    for (const TextBoard &board : text->boards) {
        if (!board.accepted)
            continue;
        const size_t count = board.tiles.size() / 2;
        if (board.x < 0 || board.y < 0 || board.y >= kTextLevelTiles || board.tiles.size() % 2 != 0 ||
            board.x + count > static_cast<size_t>(kTextLevelTiles))
            std::abort();
    }
    Level level(0, 0, HashedString("fuzz.nw"));
    if (!level.loadText(*text))
        std::abort();  // the tileset is there
    return 0;
}
