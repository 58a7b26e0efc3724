// The ".gmap" world-map file: text lines whose first line is a header of
// any content, then keyword lines read by their first word:
//     WIDTH <levels across>        HEIGHT <levels down>
//     TILESETIMAGE <image name>
//     LEVELNAMES
//     a.nw, b.nw, "c.nw"           (row 0, column 0 rightwards)
//     , e.nw,                      (row 1: cells 0 and 2 empty)
//     LEVELNAMESEND
// Other lines are ignored. Only the sizes read before the level block count,
// and only the first level block is read.
//
// This reader only parses: it places nothing. The sizes are checked before
// anything is sized by them, and names outside WIDTH x HEIGHT are not kept,
// so what a file can make the client hold is bounded by kMaxLevelsPerSide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OrvikOnline {

// The side of one world-map cell (one level), in pixels.
inline constexpr int32_t kWorldCellSize = 1024;
// The largest WIDTH or HEIGHT accepted, in levels.
inline constexpr int32_t kMaxLevelsPerSide = 256;

struct GmapCell {
    int32_t column = 0;
    int32_t row = 0;
    std::string levelName;
};

struct GmapFile {
    // The map's size in levels (from the lines before the level block).
    int32_t widthLevels = 0;
    int32_t heightLevels = 0;
    // Empty when the file names no tileset image.
    std::string tilesetImage;
    // A "LEVELNAMES" line was met.
    bool hasLevelBlock = false;
    // The named cells inside the map, in file order (row by row, columns
    // left to right); empty cells are left out.
    std::vector<GmapCell> cells;
    // Names that lay outside the map's size and were dropped.
    size_t cellsOutside = 0;
};

// Splits one line of the level block into its names: one more than the
// commas outside double quotes (an empty line gives one empty name). A
// plain name loses leading and trailing white space (bytes up to 32); a
// name in double quotes is taken as written, a doubled double quote
// standing for one; after the closing quote white space is skipped and any
// other bytes up to the next comma are appended. Returns the count added.
size_t parseLevelNamesLine(const std::string &line, std::vector<std::string> &names);

// Reads the lines of a ".gmap" file. Empty, with one "BAD WORLD MAP: ..."
// line printed, when WIDTH or HEIGHT lies outside 0..kMaxLevelsPerSide at
// the start of the level block: such a file is dropped whole.
std::optional<GmapFile> parseGmap(const std::vector<std::string> &lines);

}  // namespace OrvikOnline
