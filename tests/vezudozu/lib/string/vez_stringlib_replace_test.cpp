// string_replace in its single and array forms, and string_translate over
// dicts and arrays: each step sees the previous step's result.
#include <string>

#include "vezudozu/stringlib_fixture.h"

namespace {

// Each case lists the arguments as script source, the expected result text and the expected
// message.
class StringLibReplaceTest : public StringLibFixture {};

// Matches are replaced left to right without overlap, so "aaaa" with "aa" gives two matches and
// "bb". An empty search returns the input unchanged. Numbers are used as text: every 1 in 1231
// becomes 9, giving 9239.
TEST_F(StringLibReplaceTest, SingleForm)
{
    const Case cases[] = {
        {"\"a.b.c\", \".\", \"\"", "abc", ""},
        {"\"abc\", \"\", \"x\"", "abc", ""},
        {"\"aaa\", \"a\", \"bb\"", "bbbbbb", ""},
        {"\"aaaa\", \"aa\", \"b\"", "bb", ""},
        {"\"abc\", \"x\", \"y\"", "abc", ""},
        {"\"\", \"x\", \"y\"", "", ""},
        {"1231, 1, 9", "9239", ""},
        {"\"abc\", \"b\", 5", "a5c", ""},
    };
    check(string_replace, cases);
}

// The search and replacement arrays are applied pairwise, each pair on the previous result: in
// "ab", a→b gives "bb" and then b→c gives "cc". A one-element replacement array serves every
// search, a string replacement serves them all, and non-strings such as 1 and true are used as
// text.
TEST_F(StringLibReplaceTest, ArrayForms)
{
    const Case cases[] = {
        {"\"abc\", [\"a\", \"b\"], [\"1\", \"2\"]", "12c", ""},
        {"\"abc\", [\"a\", \"b\"], [\"x\"]", "xxc", ""},
        {"\"ab\", [\"a\", \"b\"], [\"b\", \"c\"]", "cc", ""},
        {"\"abc\", [\"a\", \"b\"], \"z\"", "zzc", ""},
        {"\"abc\", [\"a\", \"b\"], []", "c", ""},       // an empty array replaces by ""
        {"\"abc\", [\"a\", \"\"], [\"1\", \"2\"]", "1bc", ""},  // an empty search changes nothing
        {"\"a1\", [1], [true]", "atrue", ""},
        {"\"abc\", [], [\"x\"]", "abc", ""},
        // An element without a string form ends the call quietly.
        {"\"abc\", [\"a\", null], [\"x\"]", "none", ""},
        {"\"abc\", [\"a\"], [null]", "none", ""},
    };
    check(string_replace, cases);
}

// Which argument is reported depends on the other arguments. A string search refuses an array
// replacement. A null search with an array replacement is still reported at argument 3, while with
// a string replacement it is reported at argument 2.
TEST_F(StringLibReplaceTest, ArgumentErrors)
{
    const Case cases[] = {
        {"null, \"a\", \"b\"", "none", "200: string_replace(): argument 1 - expected string, got null"},
        {"", "none", "200: string_replace(): argument 1 - expected string, got nothing"},
        {"\"abc\", \"a\", [\"x\"]", "none", "200: string_replace(): argument 3 - expected string, got array"},
        {"\"abc\", null, [\"x\"]", "none", "200: string_replace(): argument 3 - expected string, got array"},
        {"\"abc\", null, \"x\"", "none", "200: string_replace(): argument 2 - expected array or string, got null"},
        {"\"abc\", \"a\", null", "none", "200: string_replace(): argument 3 - expected string, got null"},
        {"\"abc\", \"a\"", "none", "200: string_replace(): argument 3 - expected string, got nothing"},
        {"\"abc\", [\"a\"], null", "none", "200: string_replace(): argument 3 - expected array or string, got null"},
    };
    check(string_replace, cases);
}

// There are 100 matches, each growing the text by two bytes, so the expected 400-byte string is
// "xyzb" built 100 times by the loop.
TEST_F(StringLibReplaceTest, ManyMatchesLeaveTheLocalTable)
{
    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += "xyzb";
    EXPECT_EQ(run(string_replace, "string_repeat(\"ab\", 100), \"a\", \"xyz\""), expected);
    EXPECT_EQ(takeMessage(), "");
}

// A million matches each replaced by 4096 bytes would need about 4.1 billion bytes. The call
// refuses with the limit message and returns nothing.
TEST_F(StringLibReplaceTest, AResultPastTheLimitIsRefused)
{
    EXPECT_EQ(run(string_replace, "string_repeat(\"a\", 1000000), \"a\", string_repeat(\"b\", 4096)"), "none");
    EXPECT_EQ(takeMessage(), "200: string_replace(): generated more string data than allowed to store");
}

// Pairs are applied in iteration order, each on the previous result, as "ab" becoming "cc" shows.
// Array keys 0 and 1 search for "0" and "1". An empty key is skipped. The non-string 42 is read as
// text, and an empty dict leaves it unchanged. A null value stops the call with a read error.
TEST_F(StringLibReplaceTest, TranslateWalksPairsInOrder)
{
    const Case cases[] = {
        {"\"hello\", {l = \"L\", o = \"0\"}", "heLL0", ""},
        {"\"ab\", {a = \"b\", b = \"c\"}", "cc", ""},
        {"\"0101\", [\"x\", \"y\"]", "xyxy", ""},  // array keys are indices
        {"\"a.b\", dict(\".\", \"::\")", "a::b", ""},
        {"\"abc\", dict(\"\", \"x\")", "abc", ""},
        {"42, {}", "42", ""},
        {"\"abc\", {a = null}", "none", "200: string_translate(): failed to read data"},
        {"\"abc\", 5", "none", "200: string_translate(): argument 2 - expected iterable, got int"},
        {"\"abc\"", "none", "200: string_translate(): argument 2 - expected iterable, got nothing"},
        {"null, {}", "none", "200: string_translate(): argument 1 - expected string, got null"},
    };
    check(string_translate, cases);
}

} // namespace
