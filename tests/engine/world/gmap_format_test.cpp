// The ".gmap" reader on its own: level-name rows and the keyword lines,
// with the size check that comes before anything is sized by the file.
#include "engine/world/gmap_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvikOnline;

namespace {

// Parses one row into an empty vector and checks that the returned count equals the number of
// names added.
std::vector<std::string> names(const std::string &line)
{
    std::vector<std::string> out;
    const size_t added = parseLevelNamesLine(line, out);
    EXPECT_EQ(added, out.size());
    return out;
}

// Unquoted names are trimmed of spaces and tabs, doubled quotes inside quotes stand for one quote,
// and an empty line still gives one empty name.
TEST(GmapLevelNames, RowsSplitIntoOneMoreNameThanCommas)
{
    struct Case {
        const char *line;
        std::vector<std::string> expected;
    } cases[] = {
        {"a.nw,b.nw,c.nw", {"a.nw", "b.nw", "c.nw"}},
        {",e.nw,", {"", "e.nw", ""}},
        {"", {""}},
        {"  a.nw  ,\tb.nw ", {"a.nw", "b.nw"}},
        {"\"x.nw\" , y.nw", {"x.nw", "y.nw"}},
        {"\"say \"\"hi\"\".nw\"", {"say \"hi\".nw"}},
        {"\"a,b.nw\",c.nw", {"a,b.nw", "c.nw"}},  // a comma inside quotes is part of the name
        {"\"a.nw\" tail,b", {"a.nwtail", "b"}},   // bytes after the closing quote are appended
        {"\"  spaced  \"", {"  spaced  "}},       // quoted names are taken as written
        {"\"open.nw", {"open.nw"}},               // an unclosed quote runs to the end
        {"   ,  ", {"", ""}},                     // white space alone leaves the cell empty
        {"a b.nw", {"a b.nw"}},                   // inner spaces stay
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(c.line), c.expected) << c.line;
}

TEST(GmapLevelNames, NamesAreAppended)
{
    // Names already in the vector stay at its front, and the return value counts only the two new
    // names.
    std::vector<std::string> out{"kept"};
    EXPECT_EQ(parseLevelNamesLine("a,b", out), 2u);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "a", "b"}));
}

// The cells of a parsed file as "column,row=name" texts.
std::vector<std::string> cells(const GmapFile &file)
{
    std::vector<std::string> out;
    // Cells are listed in the order the file stored them.
    for (const GmapCell &cell : file.cells)
        out.push_back(std::to_string(cell.column) + "," + std::to_string(cell.row) + "=" + cell.levelName);
    return out;
}

TEST(GmapFile, ReadsSizesTilesetAndCellsAfterAJunkHeader)
{
    const std::vector<std::string> lines = {
        "\x01junk \xff header",  // never looked at
        "WIDTH 3",
        "HEIGHT 2",
        "TILESETIMAGE pics2.png",
        "SOMETHING else",
        "LEVELNAMES",
        "a.nw,b.nw,c.nw",
        ",e.nw,",
        "LEVELNAMESEND",
    };
    std::optional<GmapFile> file = parseGmap(lines);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->widthLevels, 3);
    EXPECT_EQ(file->heightLevels, 2);
    EXPECT_EQ(file->tilesetImage, "pics2.png");
    EXPECT_TRUE(file->hasLevelBlock);
    EXPECT_EQ(cells(*file), (std::vector<std::string>{"0,0=a.nw", "1,0=b.nw", "2,0=c.nw", "1,1=e.nw"}));
    EXPECT_EQ(file->cellsOutside, 0u);
}

TEST(GmapFile, HeaderLineIsNotAKeyword)
{
    // The first line is always taken as a header, so WIDTH 9 is never read; with width 0, a.nw
    // falls outside and is counted in cellsOutside.
    std::optional<GmapFile> file = parseGmap({"WIDTH 9", "HEIGHT 1", "LEVELNAMES", "a.nw"});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->widthLevels, 0) << "line 1 is the header";
    EXPECT_TRUE(file->cells.empty());
    EXPECT_EQ(file->cellsOutside, 1u);
}

TEST(GmapFile, NamesOutsideTheSizeAreDropped)
{
    std::optional<GmapFile> file =
        parseGmap({"GMAP", "WIDTH 2", "HEIGHT 1", "LEVELNAMES", "a,b,c,d", "e,f", "", "LEVELNAMESEND"});
    ASSERT_TRUE(file);
    EXPECT_EQ(cells(*file), (std::vector<std::string>{"0,0=a", "1,0=b"}));
    EXPECT_EQ(file->cellsOutside, 3u) << "c, d and the second row";
}

TEST(GmapFile, OnlySizesBeforeTheBlockAndOnlyTheFirstBlockCount)
{
    // The WIDTH and HEIGHT after the first block and the second block are ignored, but
    // TILESETIMAGE is read even after the blocks.
    std::optional<GmapFile> file =
        parseGmap({"GMAP", "WIDTH 1", "HEIGHT 1", "LEVELNAMES", "a", "LEVELNAMESEND", "WIDTH 50", "HEIGHT 50",
                   "LEVELNAMES", "b,c", "LEVELNAMESEND", "TILESETIMAGE late.png"});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->widthLevels, 1);
    EXPECT_EQ(cells(*file), (std::vector<std::string>{"0,0=a"}));
    EXPECT_EQ(file->tilesetImage, "late.png") << "the tileset line counts wherever it stands";
}

TEST(GmapFile, ABlockWithoutItsEndRunsToTheEndOfTheFile)
{
    // With no LEVELNAMESEND, every later line is a row of names, even one that looks like a
    // keyword.
    std::optional<GmapFile> file = parseGmap({"GMAP", "WIDTH 1", "HEIGHT 3", "LEVELNAMES", "a", "WIDTH 9", "c"});
    ASSERT_TRUE(file);
    EXPECT_EQ(cells(*file), (std::vector<std::string>{"0,0=a", "0,1=WIDTH 9", "0,2=c"}));
}

TEST(GmapFile, SizesAreRangeCheckedBeforeUse)
{
    struct Case {
        const char *width;
        const char *height;
        bool accepted;
    } cases[] = {
        {"WIDTH 256", "HEIGHT 256", true},
        {"WIDTH 0", "HEIGHT 0", true},
        {"WIDTH 12abc", "HEIGHT x", true},  // leading digits, else 0
        {"WIDTH 257", "HEIGHT 1", false},
        {"WIDTH 1", "HEIGHT -1", false},
        {"WIDTH 4194304", "HEIGHT 4194304", false},  // would overflow the pixel size
        {"WIDTH 99999999999999999999999", "HEIGHT 1", false},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        // Each case includes a level block, since sizes are only checked when one is present.
        std::optional<GmapFile> file = parseGmap({"GMAP", c.width, c.height, "LEVELNAMES", "a"});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(file.has_value(), c.accepted) << c.width << " " << c.height;
        EXPECT_EQ(out.find("BAD WORLD MAP") != std::string::npos, !c.accepted) << out;
    }
}

TEST(GmapFile, WithoutALevelBlockNothingIsSized)
{
    // With no level block, a width of 999999 is neither refused nor stored.
    std::optional<GmapFile> file = parseGmap({"GMAP", "WIDTH 999999", "HEIGHT 2"});
    ASSERT_TRUE(file) << "sizes only matter for a level block";
    EXPECT_FALSE(file->hasLevelBlock);
    EXPECT_EQ(file->widthLevels, 0);
}

}  // namespace
