// Reading text level lines into records: header, BOARD tile data and its
// range checks, links and edge links, chests, baddies, signs, NPC records,
// and blocks.
#include "engine/level/text_level_format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace OrvikOnline;

namespace {

// Prepends the GLEVNW01 header so each test lists only record lines. If parsing fails, the helper
// records a test failure and returns an empty TextLevel, so later size assertions fail instead of
// dereferencing an empty optional.
TextLevel parse(std::vector<std::string> lines)
{
    lines.insert(lines.begin(), "GLEVNW01");
    std::optional<TextLevel> level = parseTextLevel(lines);
    EXPECT_TRUE(level.has_value());
    return level ? std::move(*level) : TextLevel{};
}

// Builds data for the given number of tiles at two characters per tile, so 64 tiles is 128 'A's.
// Each "AA" pair decodes to column 0, row 0.
std::string tileData(size_t tiles)
{
    return std::string(2 * tiles, 'A');
}

TEST(TextLevelFormat, TheHeaderMustMatchExactly)
{
    // Every list here must be refused: no lines, a different version, a trailing space, lowercase,
    // or the header not on the first line. The message names the offending first line, or "(none)"
    // for the empty list.
    for (const std::vector<std::string> &lines :
         std::vector<std::vector<std::string>>{{}, {"GLEVNW02"}, {"GLEVNW01 "}, {"glevnw01"}, {"", "GLEVNW01"}})
        EXPECT_FALSE(parseTextLevel(lines).has_value()) << (lines.empty() ? "(none)" : lines[0]);
    EXPECT_TRUE(parseTextLevel({"GLEVNW01"}).has_value());
}

TEST(TextLevelFormat, BoardLinesAreRangeChecked)
{
    // A refused line still produces a board record. The record's layer is read even when its range
    // is rejected, so layer is checked for every case. The cases show the limits: x plus width may
    // reach 64 but not pass it (0 + 64 is accepted, 1 + 64 is not), y must stay below 64, and a
    // width of 0 is accepted. Values beyond 32 bits, or that overflow when added, are refused.
    struct Case {
        std::string line;
        bool accepted;
        int32_t layer;
    } cases[] = {
        {"BOARD 0 0 64 0 " + tileData(64), true, 0},
        {"BOARD 1 0 64 0 " + tileData(64), false, 0},            // 1 + 64 > 64
        {"BOARD 0 0 64 2 " + tileData(64).substr(1), false, 2},  // one character short
        {"BOARD 0 63 1 1 AA", true, 1},
        {"BOARD 0 64 1 1 AA", false, 1},
        {"BOARD -1 0 1 0 AA", false, 0},
        {"BOARD 10 0 -5 0 AA", false, 0},
        {"BOARD 0 0 0 0 AA", true, 0},
        {"BOARD 0 0 4294967297 0 AA", false, 0},
        {"BOARD 2147483647 0 1 0 AA", false, 0},
        {"BOARD 63 0 1 -7 ABCD", true, -7},
    };
    // Each case line must give exactly one board record, whether or not it was accepted.
    for (const Case &c : cases) {
        TextLevel level = parse({c.line});
        ASSERT_EQ(level.boards.size(), 1u) << c.line;
        EXPECT_EQ(level.boards[0].accepted, c.accepted) << c.line;
        EXPECT_EQ(level.boards[0].layer, c.layer) << c.line;
    }
    // With a width of 2, only the first four characters are kept as tiles, so the trailing "EF" is
    // dropped rather than the line being refused.
    TextLevel level = parse({"BOARD 3 5 2 0 ABCDEF"});
    EXPECT_EQ(level.boards[0].x, 3);
    EXPECT_EQ(level.boards[0].y, 5);
    EXPECT_EQ(level.boards[0].tiles, "ABCD") << "exactly two characters per tile";
}

TEST(TextLevelFormat, BoardTilesDecodeToTilesetColumnsAndRows)
{
    // The expectations read each pair as first times 64 plus second. "Ag" is 32, giving row 2,
    // column 0. "IA" is 8 x 64 = 512, which starts the columns from 16. "//" is the largest pair
    // and gives column 127, row 31. "?A" counts as -64 and gives column -16, row 28.
    struct Case {
        const char *pair;
        int32_t column, row;
    } cases[] = {
        {"AA", 0, 0},    {"AB", 1, 0},  {"Ag", 0, 2}, {"IA", 16, 0},
        {"//", 127, 31}, {"AP", 15, 0}, {"Aw", 0, 3}, {"?A", -16, 28},  // outside the alphabet: -1 x 64 + 0
    };
    for (const Case &c : cases) {
        BoardTile tile = decodeBoardTile(c.pair[0], c.pair[1]);
        EXPECT_EQ(tile.column, c.column) << c.pair;
        EXPECT_EQ(tile.row, c.row) << c.pair;
    }
}

// The type comes from types[row x width + column], keeping only the low 8 bits. For example, {0,
// 2} with width 2 is index 4, and 0x102 becomes 2. Index 6 for {0, 3}, or 54 for {-2, 28}, is past
// the table and gives type 0. So does any cell when the table is empty.
TEST(TextLevelFormat, BoardCellsTakeTheirTypeFromTheTileset)
{
    const std::vector<int32_t> types = {0, 1, 2, 3, 0x102, 5};
    EXPECT_EQ(boardTileCell({1, 0}, types, 2), makeTileCell(1, 0, 1));
    EXPECT_EQ(boardTileCell({0, 2}, types, 2), makeTileCell(0, 2, 2)) << "low 8 bits of 0x102";
    EXPECT_EQ(boardTileCell({1, 2}, types, 2), makeTileCell(1, 2, 5));
    EXPECT_EQ(boardTileCell({0, 3}, types, 2), makeTileCell(0, 3, 0)) << "past the table";
    EXPECT_EQ(boardTileCell({-2, 28}, types, 2), makeTileCell(static_cast<uint32_t>(-2), 28, 0));
    EXPECT_EQ(boardTileCell({5, 5}, {}, 0), makeTileCell(5, 5, 0));
}

TEST(TextLevelFormat, LinksAndEdgeLinks)
{
    // The cases set one link against a near miss at the same edge. x 0 against x 1, y 63 against y
    // 62, and height 64 against height 3 at x 63 each flip the edge flag.
    struct Case {
        const char *line;
        bool edge;
    } cases[] = {
        {"LINK next.nw 0 10 1 4 playerx 5", true},   {"LINK next.nw 1 10 1 4 playerx 5", false},
        {"LINK next.nw 63 10 1 3 playerx 5", false}, {"LINK next.nw 63 0 1 64 playerx 5", true},
        {"LINK next.nw 10 0 4 1 5 playery", true},   {"LINK next.nw 10 63 9 1 5 playery", true},
        {"LINK next.nw 10 62 9 1 5 playery", false}, {"LINK next.nw 0 0 2 4 5 playery", false},
    };
    for (const Case &c : cases) {
        TextLevel level = parse({c.line});
        ASSERT_EQ(level.links.size(), 1u) << c.line;
        EXPECT_EQ(level.links[0].isEdgeLink, c.edge) << c.line;
    }
    // Positions and sizes are given in tiles and stored in pixels at 16 per tile: 5, 6, 2, 3
    // become 80, 96, 32, 48. The destinations stay as text, with their sign and fraction. The
    // second line has only seven words and yields no link.
    TextLevel level = parse({"LINK dungeon.nw 5 6 2 3 +2 -1.5", "LINK short.nw 1 2 3 4 5"});
    ASSERT_EQ(level.links.size(), 1u) << "seven words are too few";
    const TextLink &link = level.links[0];
    EXPECT_EQ(link.target, "dungeon.nw");
    EXPECT_EQ(link.x, 80);
    EXPECT_EQ(link.y, 96);
    EXPECT_EQ(link.width, 32);
    EXPECT_EQ(link.height, 48);
    EXPECT_EQ(link.destX, "+2");
    EXPECT_EQ(link.destY, "-1.5");

    // 2147483647 tiles times 16 cannot fit in int32_t. The parser must clamp to the maximum, not
    // wrap to a negative value.
    level = parse({"LINK huge.nw 2147483647 0 2147483647 1 0 0"});
    EXPECT_EQ(level.links[0].x, std::numeric_limits<int32_t>::max()) << "saturated, not wrapped";
    EXPECT_EQ(level.links[0].width, std::numeric_limits<int32_t>::max());
}

TEST(TextLevelFormat, ChestsKeepWholeTileKeysAndExactPositions)
{
    // The four-word CHEST line is dropped. The 2.5 chest keeps its key on the whole tile (keyX 32)
    // while its position stays exact at 2.5 x 16 = 40.
    TextLevel level = parse({"CHEST 2 3 sword 0", "CHEST 2.5 3 bombs 7", "CHEST 1 2 short"});
    ASSERT_EQ(level.chests.size(), 2u);
    EXPECT_EQ(level.chests[0].keyX, 32);
    EXPECT_EQ(level.chests[0].keyY, 48);
    EXPECT_EQ(level.chests[0].x, 32.0);
    EXPECT_EQ(level.chests[0].y, 48.0);
    EXPECT_EQ(level.chests[0].item, "sword");
    EXPECT_EQ(level.chests[0].signIndex, 0);
    EXPECT_EQ(level.chests[1].keyX, 32);
    EXPECT_EQ(level.chests[1].x, 40.0);
    EXPECT_EQ(level.chests[1].signIndex, 7);
}

TEST(TextLevelFormat, BlocksBelongToTheirRecord)
{
    // One listing mixes every block kind. It covers padding and overflow of baddy verses, sign
    // trimming of whitespace-only lines, a record-like line inside an NPC block, an NPC with no
    // code, and a final NPC block with no end line.
    TextLevel level = parse({
        "BADDY 1 2 3",
        "first verse",
        "BADDYEND",
        "BADDY 1.5 2 bat",
        "one",
        "two",
        "three",
        "four",
        "BADDYEND",
        "SIGN 3 4",
        "Hello",
        "World",
        "SIGNEND",
        "SIGN 0 0",
        "Caf\xc3\xa9 \xe2\x82\xac",
        "  ",
        "SIGNEND",
        "SIGN 1 1",
        " \t",
        "SIGNEND",
        "NPC - 10.5 20",
        "BOARD 0 0 1 0 AA",
        "NPCEND",
        "NPC door.png 1 1",
        "NPCEND",
        "NPC tree.png 2 2",
        "if (created) {",
        "  x = 1;",
    });
    // Baddy positions are scaled by 16 (1 becomes 16.0, 1.5 becomes 24.0). The type stays as text.
    // The verses always fill three slots: missing ones are empty, and a fourth line is dropped.
    ASSERT_EQ(level.baddies.size(), 2u);
    EXPECT_EQ(level.baddies[0].x, 16.0);
    EXPECT_EQ(level.baddies[0].type, "3");
    EXPECT_EQ(level.baddies[0].verses[0], "first verse");
    EXPECT_EQ(level.baddies[0].verses[1], "");
    EXPECT_EQ(level.baddies[0].verses[2], "");
    EXPECT_EQ(level.baddies[1].x, 24.0);
    EXPECT_EQ(level.baddies[1].verses[2], "three") << "further lines are ignored";

    // Sign lines are joined with "\n". Lines holding only spaces or tabs are trimmed away, which
    // leaves the third sign empty.
    ASSERT_EQ(level.signs.size(), 3u);
    EXPECT_EQ(level.signs[0].x, 48);
    EXPECT_EQ(level.signs[0].y, 64);
    EXPECT_EQ(level.signs[0].text, "Hello\nWorld");
    EXPECT_EQ(level.signs[1].text, "Caf\xc3\xa9 \xe2\x82\xac") << "trimming keeps UTF-8 bytes";
    EXPECT_EQ(level.signs[2].text, "");

    // The BOARD line sits inside an NPC block, so it becomes NPC code and adds no board.
    EXPECT_TRUE(level.boards.empty()) << "lines inside a block are not records";
    ASSERT_EQ(level.npcs.size(), 3u);
    EXPECT_EQ(level.npcs[0].imageName, "");
    // "-" as the image name leaves it empty. 10.5 and 20 tiles become 168 and 320 pixels. Each
    // code line keeps a trailing "\n".
    EXPECT_EQ(level.npcs[0].x, 168.0);
    EXPECT_EQ(level.npcs[0].y, 320.0);
    EXPECT_EQ(level.npcs[0].code, "BOARD 0 0 1 0 AA\n");
    EXPECT_FALSE(level.npcs[0].hasNamedClass);
    // door.png gives the class "Door" and sets hasNamedClass, while tree.png leaves the class
    // empty.
    EXPECT_EQ(level.npcs[1].className, "Door");
    EXPECT_TRUE(level.npcs[1].hasNamedClass);
    EXPECT_EQ(level.npcs[1].code, "");
    EXPECT_EQ(level.npcs[2].className, "");
    EXPECT_EQ(level.npcs[2].code, "if (created) {\n  x = 1;\n") << "an unended block takes the rest";
}

TEST(TextLevelFormat, UnknownAndShortLinesAreIgnored)
{
    // These lines are all ignored: the lowercase keyword, blank lines, a BOARD with no tile data,
    // a one-argument SIGN together with the lines that would have been its block, and an NPC with
    // only one coordinate. The bare TILESETIMAGE is ignored too. The later TILESETIMAGE replaces
    // the earlier one, and its extra word does not stop it.
    TextLevel level = parse({"board 0 0 1 0 AA", "", "   ", "BOARD 0 0 1 0", "SIGN 1", "Hello", "SIGNEND",
                             "TILESETIMAGE", "TILESETIMAGE a.png", "TILESETIMAGE b.png extra", "NPC x.png 1"});
    EXPECT_TRUE(level.boards.empty());
    EXPECT_TRUE(level.signs.empty()) << "a short SIGN line has no block";
    EXPECT_TRUE(level.npcs.empty());
    EXPECT_EQ(level.tilesetImage, "b.png");
}

}  // namespace
