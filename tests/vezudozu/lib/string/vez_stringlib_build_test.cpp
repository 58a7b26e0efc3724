// string_reverse, string_repeat, string_pad, string_trim, string_toupper
// and string_tolower, with the size limit checked before allocating.
#include "vezudozu/stringlib_fixture.h"

namespace {

class StringLibBuildTest : public StringLibFixture {};

// This is the shared tail of the warning for any result over the size limit.
const char kTooLong[] = "generated more string data than allowed to store";

TEST_F(StringLibBuildTest, Reverse)
{
    // Reversal works on bytes, so 0xff moves as one byte; the number 123 is reversed as its text,
    // and null warns with "none".
    const Case cases[] = {
        {"\"abc\"", "cba", ""},
        {"\"\"", "", ""},
        {"\"a\\xffb\"", "b\xff" "a", ""},
        {"123", "321", ""},
        {"null", "none", "200: string_reverse(): argument 1 - expected string, got null"},
    };
    check(string_reverse, cases);
}

TEST_F(StringLibBuildTest, RepeatIsBoundedBeforeAllocating)
{
    // The bound applies to the result's size, so an empty string repeated 2^63-1 times is simply
    // empty, while "ab" times 2^30 (2^31 bytes) and "x" times 2^63-1 are refused before any
    // allocation.
    const Case cases[] = {
        {"\"ab\", 3", "ababab", ""},
        {"\"ab\", 0", "", ""},
        {"\"\", 5", "", ""},
        {"\"\", 0x7fffffffffffffff", "", ""},
        {"\"ab\", -1", "none", "200: string_repeat(): argument 2 (count) must be at least 0"},
        {"\"ab\", 1073741824", "none", std::string("200: string_repeat(): ") + kTooLong},
        {"\"x\", 0x7fffffffffffffff", "none", std::string("200: string_repeat(): ") + kTooLong},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(string_repeat, c.args), c.result) << c.args;
        EXPECT_EQ(takeMessage(), c.message) << c.args;
    }
}

TEST_F(StringLibBuildTest, PadCyclesThePadFromTheResultStart)
{
    // The pad cycles from the result's first byte: "ab" to length 5 gives "xyx" on the left, and
    // with both sides the left takes two bytes and the right one, "xyabx". Flags of 0 or 4 pad
    // nothing, and the default is spaces on the right.
    const Case cases[] = {
        {"\"ab\", 5, \"xy\"", "abxyx", ""},
        {"\"ab\", 5, \"xy\", STRING_PAD_LEFT", "xyxab", ""},
        {"\"ab\", 5, \"xy\", STRING_PAD_LEFT | STRING_PAD_RIGHT", "xyabx", ""},
        {"\"ab\", 4, \"-\", STRING_PAD_LEFT | STRING_PAD_RIGHT", "-ab-", ""},
        {"\"abc\", 2", "abc", ""},
        {"\"ab\", 4", "ab  ", ""},
        {"\"ab\", 5, \"x\", 0", "ab", ""},
        {"\"ab\", 5, \"x\", 4", "ab", ""},
        {"12, 4, \"0\", STRING_PAD_LEFT", "0012", ""},
        {"\"ab\", 5, \"\"", "none", "200: string_pad(): argument 3 (pad) length must be bigger than 0"},
        {"\"ab\", 2147483648", "none", std::string("200: string_pad(): ") + kTooLong},
        {"\"ab\"", "none", "200: string_pad(): argument 2 - expected int, got nothing"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(string_pad, c.args), c.result) << c.args;
        EXPECT_EQ(takeMessage(), c.message) << c.args;
    }
}

TEST_F(StringLibBuildTest, Trim)
{
    // The default set is whitespace; a given set trims any of its bytes in any order ("yx"), and
    // an empty set or flags 0 leave the text as it was.
    const Case cases[] = {
        {"\"  x  \"", "x", ""},
        {"\" \\t\\r\\nx\\n\"", "x", ""},
        {"\"xxhixx\", \"x\", STRING_TRIM_LEFT", "hixx", ""},
        {"\"xxhixx\", \"x\", STRING_TRIM_RIGHT", "xxhi", ""},
        {"\"xyhiyx\", \"yx\"", "hi", ""},
        {"\"  \\t \"", "", ""},
        {"\"xx\", \"x\"", "", ""},
        {"\" a \", \"\"", " a ", ""},
        {"\" a \", \" \", 0", " a ", ""},
        {"\"\"", "", ""},
    };
    check(string_trim, cases);
}

TEST_F(StringLibBuildTest, CaseIsAsciiOnly)
{
    // Only A-Z and a-z change, so the neighbours '{', '`', '@', '[' and the bytes 0xe9 and 0xc9
    // stay; true is cased as its text "TRUE".
    EXPECT_EQ(run(string_toupper, "\"aBz{`\\xe9\""), "ABZ{`\xe9");
    EXPECT_EQ(run(string_tolower, "\"AbZ@[\\xc9\""), "abz@[\xc9");
    EXPECT_EQ(run(string_toupper, "true"), "TRUE");
    EXPECT_EQ(run(string_tolower, "\"\""), "");
    EXPECT_EQ(takeMessage(), "");
    // With no argument the result is "none" and a warning names the missing string.
    EXPECT_EQ(run(string_tolower, ""), "none");
    EXPECT_EQ(takeMessage(), "200: string_tolower(): argument 1 - expected string, got nothing");
}

} // namespace
