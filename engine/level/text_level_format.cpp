/*
 * Parses the lines of a text level into a TextLevel that Level::loadText places. The first line
 * must be the header. Each later line is split on spaces and handled by its first word. SIGN, NPC
 * and BADDY also use up the lines that follow, up to their end word. The file also holds the board
 * tile decoding that the loader applies to each board's characters.
 */
#include "engine/level/text_level_format.h"

#include "core/util/text_utils.h"
#include "vezudozu/lib/fmt/vez_fmtlib.h"

#include <limits>

namespace OrvikOnline {

namespace {

const char *const kHeader = "GLEVNW01";

// Tile values are multiplied by the tile size in 64 bits and then clamped, so large values
// saturate instead of wrapping.
int32_t clampToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The lines after `start` up to the first line that is exactly `endWord`
// (or the end of the file); `next` becomes the index of the line after the
// end line.
std::vector<const std::string *> takeBlock(const std::vector<std::string> &lines, size_t start, const char *endWord,
                                           size_t &next)
{
    std::vector<const std::string *> block;
    size_t i = start;
    for (; i < lines.size() && lines[i] != endWord; ++i)
        block.push_back(&lines[i]);
    next = i < lines.size() ? i + 1 : i;
    return block;
}

std::string joinWithLineFeeds(const std::vector<const std::string *> &block)
{
    std::string text;
    for (const std::string *line : block) {
        // Every line, the last included, is followed by a line feed.
        text += *line;
        text += '\n';
    }
    return text;
}

// Trailing spaces, line feeds and control bytes go; bytes of 128 and above
// (parts of multi-byte UTF-8 characters) stay.
void trimTrailingControl(std::string &text)
{
    size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    text.resize(end);
}

bool isEdgeLink(int64_t x, int64_t y, int64_t width, int64_t height)
{
    // Values are in pixels. A link counts as an edge link when it is one tile wide on the first or
    // last column and at least four tiles tall, or one tile tall on the first or last row and at
    // least four tiles wide.
    const int64_t far = kTextLevelPixels - kTileSize;
    return ((x == 0 || x == far) && width == kTileSize && height >= 4 * kTileSize) ||
           ((y == 0 || y == far) && height == kTileSize && width >= 4 * kTileSize);
}

bool isDoorImage(const std::string &image)
{
    return image == "door.gif" || image == "door1.gif" || image == "door.png";
}

TextBoard readBoard(const std::vector<std::string> &words)
{
    TextBoard board;
    const int64_t x = leadingInteger(words[1]);
    const int64_t y = leadingInteger(words[2]);
    const int64_t count = leadingInteger(words[3]);
    board.layer = leadingInteger(words[4]);
    const std::string &tiles = words[5];
    // A rejected board still returns its layer, with accepted left false. Tile characters beyond 2
    // * count are dropped.
    if (x < 0 || x >= kTextLevelTiles || y < 0 || y >= kTextLevelTiles || count < 0 || x + count > kTextLevelTiles ||
        static_cast<int64_t>(tiles.size()) < 2 * count)
        return board;
    board.accepted = true;
    board.x = static_cast<int32_t>(x);
    board.y = static_cast<int32_t>(y);
    board.tiles = tiles.substr(0, static_cast<size_t>(2 * count));
    return board;
}

TextLink readLink(const std::vector<std::string> &words)
{
    // The values are computed in 64 bits so that the edge-link test sees the unclamped values
    // while the stored fields are clamped.
    const int64_t x = int64_t{leadingInteger(words[2])} * kTileSize;
    const int64_t y = int64_t{leadingInteger(words[3])} * kTileSize;
    const int64_t width = int64_t{leadingInteger(words[4])} * kTileSize;
    const int64_t height = int64_t{leadingInteger(words[5])} * kTileSize;
    TextLink link;
    link.target = words[1];
    link.x = clampToInt32(x);
    link.y = clampToInt32(y);
    link.width = clampToInt32(width);
    link.height = clampToInt32(height);
    link.destX = words[6];
    link.destY = words[7];
    link.isEdgeLink = isEdgeLink(x, y, width, height);
    return link;
}

TextChest readChest(const std::vector<std::string> &words)
{
    TextChest chest;
    // The key comes from the integer reading of the word and the position from its number reading.
    chest.keyX = int64_t{leadingInteger(words[1])} * kTileSize;
    chest.keyY = int64_t{leadingInteger(words[2])} * kTileSize;
    chest.x = leadingNumber(words[1]) * kTileSize;
    chest.y = leadingNumber(words[2]) * kTileSize;
    chest.item = words[3];
    chest.signIndex = leadingInteger(words[4]);
    return chest;
}

}  // namespace

BoardTile decodeBoardTile(char first, char second)
{
    // The two digits form a 12-bit value. Example: digits 1 and 0 give 64, so the column is 0 * 16
    // + 0 = 0 and the row is (64 >> 4) & 31 = 4.
    const int32_t value =
        vez_Base64Digit(static_cast<unsigned char>(first)) * 64 + vez_Base64Digit(static_cast<unsigned char>(second));
    return BoardTile{(value >> 9) * 16 + (value & 15), (value >> 4) & 31};
}

TileCell boardTileCell(BoardTile tile, const std::vector<int32_t> &tileTypes, int32_t tilesetColumns)
{
    const int64_t index = int64_t{tile.row} * tilesetColumns + tile.column;
    uint32_t type = 0;
    // An index outside the type table gives type 0. A type is kept only in its low 8 bits.
    if (index >= 0 && index < static_cast<int64_t>(tileTypes.size()))
        type = static_cast<uint32_t>(tileTypes[static_cast<size_t>(index)]) & 0xFFu;
    return makeTileCell(static_cast<uint32_t>(tile.column), static_cast<uint32_t>(tile.row), type);
}

std::optional<TextLevel> parseTextLevel(const std::vector<std::string> &lines)
{
    // A missing or different header rejects the whole file.
    if (lines.empty() || lines[0] != kHeader)
        return std::nullopt;
    TextLevel level;
    std::vector<std::string> words;
    size_t i = 1;
    while (i < lines.size()) {
        words.clear();
        splitString(lines[i], " ", words);
        // i moves past the keyword line before any block is taken, so a block starts on the next
        // line.
        ++i;
        if (words.empty())
            continue;
        const std::string &keyword = words[0];
        // Unknown keywords and lines with too few words are skipped. A block keyword with too few
        // words leaves its block lines to be read as ordinary lines.
        if (keyword == "BOARD" && words.size() >= 6) {
            level.boards.push_back(readBoard(words));
        } else if (keyword == "TILESETIMAGE" && words.size() >= 2) {
            level.tilesetImage = words[1];
        } else if (keyword == "LINK" && words.size() >= 8) {
            level.links.push_back(readLink(words));
        } else if (keyword == "CHEST" && words.size() >= 5) {
            level.chests.push_back(readChest(words));
        } else if (keyword == "BADDY" && words.size() >= 4) {
            TextBaddy baddy;
            baddy.x = leadingNumber(words[1]) * kTileSize;
            baddy.y = leadingNumber(words[2]) * kTileSize;
            baddy.type = words[3];
            const auto block = takeBlock(lines, i, "BADDYEND", i);
            // Only the first three block lines become verses; with fewer lines the remaining
            // verses stay unchanged.
            for (size_t v = 0; v < 3 && v < block.size(); ++v)
                baddy.verses[v] = *block[v];
            level.baddies.push_back(std::move(baddy));
        } else if (keyword == "SIGN" && words.size() >= 3) {
            TextSign sign;
            sign.x = clampToInt32(int64_t{leadingInteger(words[1])} * kTileSize);
            sign.y = clampToInt32(int64_t{leadingInteger(words[2])} * kTileSize);
            sign.text = joinWithLineFeeds(takeBlock(lines, i, "SIGNEND", i));
            trimTrailingControl(sign.text);
            level.signs.push_back(std::move(sign));
        } else if (keyword == "NPC" && words.size() >= 4) {
            LevelNpcRecord npc;
            // "-" means no image.
            npc.imageName = words[1] == "-" ? std::string() : words[1];
            npc.x = leadingNumber(words[2]) * kTileSize;
            npc.y = leadingNumber(words[3]) * kTileSize;
            npc.code = joinWithLineFeeds(takeBlock(lines, i, "NPCEND", i));
            if (isDoorImage(npc.imageName)) {
                npc.className = "Door";
                npc.hasNamedClass = true;
            }
            level.npcs.push_back(std::move(npc));
        }
    }
    return level;
}

}  // namespace OrvikOnline
