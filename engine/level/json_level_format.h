// The JSON level format (files named "*.lvl"), read into plain records (no
// engine objects), so that reading and placing the records into a level
// are separate steps, as for text levels.
//
//   "type"          "level" (required, exactly)
//   "version"       "1.0"   (required, exactly)
//   "hcount"        width in tiles       (1 when absent; 1..kMaxTiles)
//   "vcount"        height in tiles      (1 when absent; 1..kMaxTiles)
//   "tileset"       tileset file whose image and tile types the level uses
//   "tilesetImage"  the level's tileset image when no tileset is used
//   "tileLayers"    [{"index": n, "chunks": [[x, y, "words..."], ...]}, ...]
//   "signs"         [{"x", "y", "width", "height", "text"}, ...]
//   "links"         [{"x", "y", "width", "height", "nextLevel", "nextX", "nextY"}, ...]
//   "objects"       [{"type": "levelNPCv1", "image", "code", "x", "y"}, ...]
//
// Keys are matched without regard to case (the first match counts); a
// member of the wrong JSON type counts as absent, and so does a number that
// no 32-bit integer holds. Numbers are truncated toward zero, except NPC
// positions, which are single-precision pixels. Positions are level-local
// pixels; chunk positions are tiles.
//
// A tile word is a base64 number (RFC 4648 alphabet, most significant digit
// first, modulo 2^32) whose value is a tile cell; a character outside the
// alphabet counts as 2^32 - 1. The words of a chunk fill its row from
// column x rightwards; words outside the level are dropped.
//
// Limits on outside input, checked before anything is allocated: the file
// is at most kMaxJsonLevelBytes, hcount and vcount lie in 1..kMaxTiles, a
// level has at most kMaxJsonLevelLayers distinct layers, and their cells
// together stay within kMaxJsonLevelCells. A level holds at most
// kMaxJsonLevelNpcs NPC objects (each becomes a scripted entity) and at
// most kMaxJsonLevelSigns signs and as many links. Breaking one fails the
// level, with the reason in the error text.
#pragma once

#include "engine/level/level_npc_record.h"
#include "engine/tiles/tile_cell.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OrvikOnline {

inline constexpr size_t kMaxJsonLevelBytes = 16u << 20;
inline constexpr int32_t kMaxJsonLevelLayers = 64;  // as Level::kMaxTileLayers
inline constexpr int64_t kMaxJsonLevelCells = int64_t(16) << 20;
inline constexpr size_t kMaxJsonLevelNpcs = 4096;
inline constexpr size_t kMaxJsonLevelSigns = 16384;

// The words of one chunk that land inside the level: cells[k] goes to
// (column + k, row).
struct JsonChunk {
    int32_t column = 0;
    int32_t row = 0;
    std::vector<TileCell> cells;
};

// One layer object; a later one with the same index wipes an earlier one.
struct JsonTileLayer {
    int32_t index = 0;
    std::vector<JsonChunk> chunks;
};

struct JsonSign {
    int32_t x = 0;  // pixels
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string text;
};

struct JsonLink {
    int32_t x = 0;  // pixels
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string nextLevel;
    std::string nextX;  // as written; evaluated when the link is taken
    std::string nextY;
};

struct JsonLevel {
    int32_t hcount = 1;
    int32_t vcount = 1;
    std::string tileset;
    std::string tilesetImage;
    std::vector<JsonTileLayer> layers;  // layer objects with chunks, in file order
    std::vector<JsonSign> signs;
    std::vector<JsonLink> links;
    std::vector<LevelNpcRecord> npcs;  // sizes not yet known (0 x 0)
};

// Whether a level of this name is read as a JSON level: the name ends in
// ".lvl" (compared exactly, so ".LVL" is a text level).
bool isJsonLevelName(std::string_view name);

// The records of a JSON level's text; empty (with the reason in `error`)
// when it is not JSON, has the wrong type or version, or breaks a limit.
std::optional<JsonLevel> parseJsonLevel(std::string_view text, std::string *error = nullptr);

// The level in the file (or archive member) at `path`, read through the
// file access layer; a file that cannot be read, or is larger than
// kMaxJsonLevelBytes, fails without being read whole.
std::optional<JsonLevel> readJsonLevelFile(const std::string &path, std::string &error);

// One tile word's value.
TileCell decodeTileWord(std::string_view word);

// Calls `visit` with every word of a run of tile words, split at spaces as
// splitString does: a piece before a space loses its trailing white space
// and is dropped when nothing is left; the last piece is kept whole when it
// holds anything but white space.
template <typename Visit>
void forEachTileWord(std::string_view text, Visit &&visit);

// The cell with its type bits (20-27) replaced by the tileset's type of its
// column and row (0 when the type table has no entry there); bits 28-31
// are kept.
TileCell retypeTileCell(TileCell cell, const std::vector<int32_t> &tileTypes, int32_t tilesetColumns);

// ---

namespace json_level_detail {
inline bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
}  // namespace json_level_detail

template <typename Visit>
void forEachTileWord(std::string_view text, Visit &&visit)
{
    size_t start = 0;
    while (start <= text.size()) {
        const size_t space = text.find(' ', start);
        if (space == std::string_view::npos) {
            const std::string_view last = text.substr(start);
            for (char c : last)
                if (!json_level_detail::isSpace(c)) {
                    visit(last);
                    break;
                }
            return;
        }
        std::string_view piece = text.substr(start, space - start);
        while (!piece.empty() && json_level_detail::isSpace(piece.back()))
            piece.remove_suffix(1);
        if (!piece.empty())
            visit(piece);
        start = space + 1;
    }
}

}  // namespace OrvikOnline
