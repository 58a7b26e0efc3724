// string_explode, string_implode and string_frombytes.
#include "vezudozu/stringlib_fixture.h"

namespace {

// Each case lists the arguments as script source, the expected result text and the expected
// message.
class StringLibSplitTest : public StringLibFixture {};

// The input is split left to right without overlap, so "aaa" on "aa" gives "" and "a". A trailing
// separator adds an empty last part. An empty separator splits into single bytes, and an empty
// input gives [""] unless the separator is also empty, which gives []. Numbers are read as text.
TEST_F(StringLibSplitTest, Explode)
{
    const Case cases[] = {
        {"\"a,,b\", \",\"", "[\"a\", \"\", \"b\"]", ""},
        {"\"\", \",\"", "[\"\"]", ""},
        {"\"ab\", \"\"", "[\"a\", \"b\"]", ""},
        {"\"\", \"\"", "[]", ""},
        {"\"a,\", \",\"", "[\"a\", \"\"]", ""},
        {"\"a::b::\", \"::\"", "[\"a\", \"b\", \"\"]", ""},
        {"\"aaa\", \"aa\"", "[\"\", \"a\"]", ""},
        {"\"abc\", \"x\"", "[\"abc\"]", ""},
        {"123, 2", "[\"1\", \"3\"]", ""},
        {"\"abc\"", "none", "200: string_explode(): argument 2 - expected string, got nothing"},
    };
    check(string_explode, cases);
}

// Elements of any kind are joined in their text form, nested arrays and null included. The
// separator 0 is read as "0", but a null separator is refused.
TEST_F(StringLibSplitTest, Implode)
{
    const Case cases[] = {
        {"[1, \"b\", 2.5, true], \"-\"", "1-b-2.5-true", ""},
        {"[], \"x\"", "", ""},
        {"[\"a\"], \",\"", "a", ""},
        {"[1, 2], 0", "102", ""},
        {"[null, [1]], \"/\"", "null/[1]", ""},
        {"\"abc\", \",\"", "none", "200: string_implode(): argument 1 - expected array, got string"},
        {"[1, 2]", "none", "200: string_implode(): argument 2 - expected string, got nothing"},
        {"[1, 2], null", "none", "200: string_implode(): argument 2 - expected string, got null"},
    };
    check(string_implode, cases);
}

// Splitting 1,048,576 commas gives 1,048,577 empty strings. Joining them with 4096-byte separators
// would need about 4.3 billion bytes, so the call refuses.
TEST_F(StringLibSplitTest, ImplodePastTheLimitIsRefused)
{
    EXPECT_EQ(run(string_implode, "string_explode(string_repeat(\",\", 1048576), \",\"), string_repeat(\"-\", 4096)"),
              "none");
    EXPECT_EQ(takeMessage(), "200: string_implode(): generated more string data than allowed to store");
}

// Values are read as numbers: "65" gives 65, 2.9 gives 2 and true gives 1. Each value must then
// lie in 0 to 255. A single int or numeric string gives one byte.
TEST_F(StringLibSplitTest, FromBytes)
{
    const Case cases[] = {
        {"[72, 105]", "Hi", ""},
        {"[]", "", ""},
        {"[\"65\", 2.9, true]", "A\x02\x01", ""},
        {"65", "A", ""},
        {"\"66\"", "B", ""},
        {"2.9", "\x02", ""},
        {"[256]", "none", "200: string_frombytes(): invalid byte value"},
        {"[65, -1]", "none", "200: string_frombytes(): invalid byte value"},
        {"256", "none", "200: string_frombytes(): invalid byte value"},
        {"-1", "none", "200: string_frombytes(): invalid byte value"},
        {"65, 66", "none", "200: string_frombytes(): argument 1 - expected array or int, got int"},
        {"", "none", "200: string_frombytes(): argument 1 - expected array or int, got nothing"},
        {"null", "none", "200: string_frombytes(): argument 1 - expected array or int, got null"},
        {"\"x\"", "none", "200: string_frombytes(): argument 1 - expected array or int, got string"},
    };
    check(string_frombytes, cases);
    // The result holds a zero byte, so the expected string is built with an explicit length of 2.
    EXPECT_EQ(run(string_frombytes, "[0, 255]"), std::string("\0\xff", 2));
}

} // namespace
