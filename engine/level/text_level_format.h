// The text level format, read into plain records (no engine objects), so
// that reading and placing the records into a level are separate steps.
//
// Line 1 is exactly "GLEVNW01". Every later line is split into words at
// spaces; the first word is the keyword, compared exactly:
//
//   BOARD x y count layer tiles      a run of tiles in a row of a layer
//   TILESETIMAGE name                the level's tileset image
//   LINK target x y w h destx desty  a link to another level
//   CHEST x y item signindex         an entry of the level's chest list
//   BADDY x y type  (block to BADDYEND)  an entry of the baddy list
//   SIGN x y        (block to SIGNEND)   a sign and its text
//   NPC image x y   (block to NPCEND)    an NPC record and its code
//
// BOARD, LINK and SIGN numbers are whole tiles; CHEST, BADDY and NPC
// positions are tiles with fractions. Positions are level-local. Lines with
// an unknown keyword or too few words are ignored; a block without its end
// line takes the rest of the file. Numbers read as the leading decimal
// number of the word (0 when there is none, or when it does not fit).
#pragma once

#include "engine/level/leading_number.h"
#include "engine/level/level_npc_record.h"
#include "engine/tiles/tile_cell.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OrvikOnline {

// Text levels are 64 x 64 tiles.
inline constexpr int32_t kTextLevelTiles = 64;
inline constexpr int32_t kTextLevelPixels = kTextLevelTiles * kTileSize;

// One BOARD line. A rejected line (position or count out of range, too
// little tile data) still names the layer it would have gone to.
struct TextBoard {
    int32_t layer = 0;
    bool accepted = false;
    int32_t x = 0;      // first column
    int32_t y = 0;      // row
    std::string tiles;  // accepted lines: exactly two characters per tile
};

struct TextLink {
    std::string target;
    int32_t x = 0;  // pixels
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string destX;  // as written; evaluated when the link is taken
    std::string destY;
    bool isEdgeLink = false;
};

struct TextChest {
    int64_t keyX = 0;  // whole tiles times 16, for the chest's key
    int64_t keyY = 0;
    double x = 0.0;  // pixels
    double y = 0.0;
    std::string item;
    int64_t signIndex = 0;
};

struct TextBaddy {
    double x = 0.0;  // pixels
    double y = 0.0;
    std::string type;
    std::string verses[3];
};

struct TextSign {
    int32_t x = 0;  // pixels
    int32_t y = 0;
    std::string text;
};

struct TextLevel {
    std::vector<TextBoard> boards;
    std::optional<std::string> tilesetImage;  // the last TILESETIMAGE line
    std::vector<TextLink> links;
    std::vector<TextChest> chests;
    std::vector<TextBaddy> baddies;
    std::vector<TextSign> signs;
    std::vector<LevelNpcRecord> npcs;  // sizes not yet known (0 x 0)
};

// The records of a text level's lines; empty when the header is wrong.
std::optional<TextLevel> parseTextLevel(const std::vector<std::string> &lines);

// One tile of BOARD data: two base64 digits (RFC 4648 alphabet; any other
// character counts as -1) give the tile's column and row in a tileset laid
// out as 8 blocks of 16 columns by 32 rows.
struct BoardTile {
    int32_t column;
    int32_t row;
};
BoardTile decodeBoardTile(char first, char second);

// The cell of a board tile: its type from the tileset's type table (low 8
// bits; 0 when the index row * tilesetColumns + column is outside it).
TileCell boardTileCell(BoardTile tile, const std::vector<int32_t> &tileTypes, int32_t tilesetColumns);

}  // namespace OrvikOnline
