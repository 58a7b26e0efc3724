// Feeds arbitrary lines to the ".gmap" world-map reader. Whatever it
// accepts must keep its promises (sizes within range, every kept cell
// inside the map, names of cells not empty), and reading the lines into a
// world map must size its grids by those checked numbers only.
#include "engine/world/gmap_format.h"
#include "engine/world/overworld.h"
#include "fuzz_lines.h"

#include <cstdlib>

using namespace OrvikOnline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> lines = fuzz_lines::split(data, size);

    std::vector<std::string> names;
    for (const std::string &line : lines) {
        names.clear();
        if (parseLevelNamesLine(line, names) != names.size() || names.empty())
            std::abort();
    }

    std::optional<GmapFile> file = parseGmap(lines);
    if (!file)
        return 0;
    if (file->widthLevels < 0 || file->widthLevels > kMaxLevelsPerSide || file->heightLevels < 0 ||
        file->heightLevels > kMaxLevelsPerSide)
        std::abort();
    for (const GmapCell &cell : file->cells)
        if (cell.levelName.empty() || cell.column < 0 || cell.column >= file->widthLevels || cell.row < 0 ||
            cell.row >= file->heightLevels)
            std::abort();

    // No engine exists here: the grids are made, no level is placed.
    Overworld world(HashedString("fuzz.gmap"));
    if (!world.loadGmapLines(lines) || !world.hasLoaded())
        std::abort();
    if (world.width() != file->widthLevels * kWorldCellSize || world.height() != file->heightLevels * kWorldCellSize)
        std::abort();
    return 0;
}
