/*
 * Tests splitString's rules for empty and whitespace pieces, and the length-aware
 * compareStringToCString. It also tests readTextLines, which appends a file's lines to a list and
 * reports failure without touching the list.
 */
#include "core/util/text_utils.h"

#include "core/temp_folder.h"

#include <gtest/gtest.h>

using namespace OrvikOnline;

using Pieces = std::vector<std::string>;

TEST(SplitString, Cases)
{
    struct Case { const char *text; const char *delimiter; Pieces pieces; };
    // Empty and whitespace-only pieces are dropped, and a piece followed by a delimiter loses its
    // trailing whitespace. Leading whitespace and the last piece's trailing whitespace stay, and a
    // 0x01 byte is not trimmed.
    const Case cases[] = {
        {"", ",", {}},
        {"   ", ",", {}},
        {"a,,b", ",", {"a", "b"}},
        {"a b", ",", {"a b"}},
        {"a ,b , c ", ",", {"a", "b", " c "}},
        {",a,", ",", {"a"}},
        {" \t, x\t,\n", ",", {" x"}},
        {"one::two::", "::", {"one", "two"}},
        {"a:::b", "::", {"a", ":b"}},
        {"a\x01,b", ",", {"a\x01", "b"}},
        // An empty delimiter splits nothing: the text is one (last) piece.
        {"a,b ", "", {"a,b "}},
        {"  ", "", {}},
    };
    for (const Case &c : cases) {
        Pieces pieces;
        EXPECT_EQ(splitString(c.text, c.delimiter, pieces), c.pieces.size()) << '"' << c.text << '"';
        EXPECT_EQ(pieces, c.pieces) << '"' << c.text << '"';
    }
}

TEST(SplitString, AppendsToWhatTheListHeld)
{
    Pieces pieces = {"old"};
    // The count is of pieces added, 2, not the list's final size of 3.
    EXPECT_EQ(splitString("x,y", ",", pieces), 2u);
    EXPECT_EQ(pieces, (Pieces{"old", "x", "y"}));
}

TEST(CompareStringToCString, EqualOnlyForSameLengthAndBytes)
{
    EXPECT_EQ(compareStringToCString("abc", "abc"), 0);
    EXPECT_EQ(compareStringToCString("", ""), 0);
    EXPECT_NE(compareStringToCString("abc", "abd"), 0);
    EXPECT_NE(compareStringToCString("abc", "ab"), 0);
    EXPECT_NE(compareStringToCString("ab", "abc"), 0);
    // The whole std::string length counts, so an embedded NUL makes the strings differ; a null C
    // string compares unequal even to "".
    EXPECT_NE(compareStringToCString(std::string("ab\0c", 4), "ab"), 0);
    EXPECT_NE(compareStringToCString("", nullptr), 0);
}

TEST(ReadTextLines, AppendsLinesOfAFile)
{
    TempFolder folder;
    const std::string path = folder.write("list.txt", "GLEVNW01\r\nBOARD 0\n\nlast");
    Pieces lines = {"kept"};
    ASSERT_TRUE(readTextLines(path, lines));
    // Both LF and CR LF end a line, an empty line is kept, and a last line without a line feed
    // still counts.
    EXPECT_EQ(lines, (Pieces{"kept", "GLEVNW01", "BOARD 0", "", "last"}));
}

TEST(ReadTextLines, LongLineComesInPieces)
{
    TempFolder folder;
    const std::string longLine(65534 + 10, 'q');
    const std::string path = folder.write("long.txt", longLine + "\nend\n");
    Pieces lines;
    ASSERT_TRUE(readTextLines(path, lines));
    ASSERT_EQ(lines.size(), 3u);
    // A 65544-byte line arrives as 65534 bytes followed by the remaining 10.
    EXPECT_EQ(lines[0].size(), 65534u);
    EXPECT_EQ(lines[1], std::string(10, 'q'));
    EXPECT_EQ(lines[2], "end");
}

TEST(ReadTextLines, LineStopsAtNul)
{
    TempFolder folder;
    const std::string path = folder.write("nul.txt", std::string("ab\0cd\nx\n", 8));
    Pieces lines;
    ASSERT_TRUE(readTextLines(path, lines));
    // Bytes after a NUL up to the end of the line are lost, so "ab", NUL, "cd" becomes "ab".
    EXPECT_EQ(lines, (Pieces{"ab", "x"}));
}

TEST(ReadTextLines, MissingFileOrFolderLeavesListUntouched)
{
    TempFolder folder;
    Pieces lines = {"kept"};
    // A missing file and a folder both return false, and the list keeps its single entry.
    EXPECT_FALSE(readTextLines(folder.file("missing.txt"), lines));
    EXPECT_FALSE(readTextLines(folder.path().string(), lines));
    EXPECT_EQ(lines, (Pieces{"kept"}));
}
