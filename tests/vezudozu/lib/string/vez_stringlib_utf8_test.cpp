// The UTF-8 functions: decoding, encoding, stepping and counting
// characters, with invalid sequences as one U+FFFD character each.
#include "vezudozu/stringlib_fixture.h"

namespace {

// Each case lists the arguments as script source, the expected result text and the expected
// message.
class StringLibUtf8Test : public StringLibFixture {};

// A multi-byte sequence decodes to one code point, such as 8364 and 128512. A bad lead byte or a
// sequence cut off by the end of the string decodes to a single 65533.
TEST_F(StringLibUtf8Test, Decode)
{
    const Case cases[] = {
        {"\"a\\xffb\"", "[97, 65533, 98]", ""},
        {"\"\\xe2\\x82\\xac\"", "[8364]", ""},
        {"\"\\xc3\\x41\"", "[65533]", ""},  // the bad continuation belongs to the sequence
        {"\"\\xe2\\x82\"", "[65533]", ""},
        {"\"\\xf0\\x9f\\x98\\x80!\"", "[128512, 33]", ""},
        {"\"\"", "[]", ""},
        {"null", "none", "200: string_utf8_decode(): argument 1 - expected string, got null"},
    };
    check(string_utf8_decode, cases);
}

// Each argument is one code point unless the first is an array. Values above 0x10FFFF and negative
// values encode as U+FFFD. The byte count switches at the boundaries, two bytes for 0x7FF and
// three for 0x800. With no arguments, the result is empty and the message is a level-300 stack
// index message.
TEST_F(StringLibUtf8Test, Encode)
{
    const Case cases[] = {
        {"0x110000", "\xEF\xBF\xBD", ""},
        {"[72, 105]", "Hi", ""},
        {"[72, 105], 33", "Hi", ""},  // an array first holds every code point
        {"65, 66", "AB", ""},
        {"0xE9", "\xC3\xA9", ""},
        {"0x7FF, 0x800", "\xDF\xBF\xE0\xA0\x80", ""},
        {"0x20AC", "\xE2\x82\xAC", ""},
        {"0x1F600", "\xF0\x9F\x98\x80", ""},
        {"0x10FFFF", "\xF4\x8F\xBF\xBF", ""},
        {"0xD800", "\xED\xA0\x80", ""},  // surrogates are encoded as they are
        {"-1", "\xEF\xBF\xBD", ""},
        {"0x100000041", "A", ""},  // the low 32 bits count
        {"\"65\"", "A", ""},
        {"[]", "", ""},
        {"", "", "300: string_utf8_encode(): invalid stack index - 0 (abs = 0, stack size = 0)"},
    };
    check(string_utf8_encode, cases);
}

// The arguments are the text, a number of characters to step and a starting byte. The result is
// the new byte offset and whether every step fit: five steps in "a" stop at 1 and give false. The
// start counts from the end when negative, so -1 in "abc" is byte 2 and one step reaches 3. A
// start must lie on an existing byte, yet the empty string with the default start and no steps
// gives 0 and true.
TEST_F(StringLibUtf8Test, OffsetStepsCharacters)
{
    const Case cases[] = {
        {"\"a\\xc3\\xa9\", 2", "3 | true", ""},
        {"\"a\\xc3\\xa9\", 1, 1", "3 | true", ""},
        {"\"a\", 5", "1 | false", ""},
        {"\"\", 0", "0 | true", ""},
        {"\"abc\", 1, -1", "3 | true", ""},
        {"\"abc\", 0, 2", "2 | true", ""},
        {"\"\\xff\\xff\", 1", "1 | true", ""},
        {"\"abc\", 1, 3", "none", "200: string_utf8_offset(): starting offset out of bounds"},
        {"\"abc\", 1, -4", "none", "200: string_utf8_offset(): starting offset out of bounds"},
        {"\"\", 0, 1", "none", "200: string_utf8_offset(): starting offset out of bounds"},
        {"\"abc\", -1", "none", "200: string_utf8_offset(): negative character number is not allowed"},
    };
    check(string_utf8_offset, cases);
}

// The byte range follows the string_part rules, so 1 and 2 count "el" as two characters and -2
// counts "lo". A range that starts on a continuation byte, or that cuts a sequence, counts that
// fragment as one character.
TEST_F(StringLibUtf8Test, LengthCountsCharactersInARange)
{
    const Case cases[] = {
        {"\"a\\xc3\\xa9\"", "2", ""},
        {"\"hello\", 1", "4", ""},
        {"\"hello\", 1, 2", "2", ""},
        {"\"hello\", -2", "2", ""},
        {"\"a\\xc3\\xa9\", 2", "1", ""},      // a lone continuation byte
        {"\"\\xc3\\xa9\", 0, 1", "1", ""},    // a sequence cut by the range
        {"\"\", 0", "0", ""},
        {"\"hello\", 9", "0", ""},
        {"\"hello\", 3, 5, STRING_STRICT_RANGES", "none", "200: string_utf8_length(): invalid character range"},
        {"\"hello\", -1, 1, STRING_NO_REV_INDEX", "none", "200: string_utf8_length(): detected negative indices"},
    };
    check(string_utf8_length, cases);
}

} // namespace
