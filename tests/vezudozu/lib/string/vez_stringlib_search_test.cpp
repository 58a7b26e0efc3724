// string_cut, string_part, string_find, string_find_rev, string_count and
// string_compare: index rules, clamping, flags and their warnings.
#include "vezudozu/stringlib_fixture.h"

namespace {

// Each case lists the arguments as script source, the expected result text and the expected
// message.
class StringLibSearchTest : public StringLibFixture {};

// string_cut takes inclusive start and end positions, and negative values count from the end: -3
// and -2 on "hello" are positions 2 and 3, giving "ll". Out-of-range ends are clamped, a reversed
// range is empty, and the largest int start gives "" without overflowing. STRING_NO_REV_INDEX
// rejects negatives. STRING_STRICT_RANGES rejects clamped or reversed ranges but still accepts
// negatives that fall inside the string.
TEST_F(StringLibSearchTest, CutTakesAnInclusiveRange)
{
    const Case cases[] = {
        {"\"hello\", 1", "ello", ""},
        {"\"hello\", -3, -2", "ll", ""},
        {"\"hello\", 3, 1", "", ""},
        {"\"\", 0", "", ""},
        {"\"hello\", 0, 9", "hello", ""},
        {"\"hello\", -10", "hello", ""},
        {"\"hello\", 5", "", ""},
        {"\"hello\", 0x7fffffffffffffff", "", ""},
        {"\"hello\", 0, 0x7fffffffffffffff", "hello", ""},
        {"\"\", -3, 2", "", ""},  // nothing to read in an empty string
        {"12345, 1, 2", "23", ""},
        {"\"hello\", -1, 4, STRING_NO_REV_INDEX", "none", "200: string_cut(): detected negative indices"},
        {"\"hello\", 0, 9, STRING_STRICT_RANGES", "none", "200: string_cut(): invalid character range"},
        {"\"hello\", 3, 1, STRING_STRICT_RANGES", "none", "200: string_cut(): invalid character range"},
        {"\"hello\", -2, -1, STRING_STRICT_RANGES", "lo", ""},
        {"null, 1", "none", "200: string_cut(): argument 1 - expected string, got null"},
        {"\"hello\"", "none", "200: string_cut(): argument 2 - expected int, got nothing"},
    };
    check(string_cut, cases);
}

// string_part takes a start and a length. A negative length marks an inclusive end counted from
// the end, so 1 and -2 on "hello" cover positions 1 to 3, giving "ell". Start -9 lies four bytes
// before the string, so a length of 6 reaches only position 1, giving "he". A null length reads to
// the end, even under STRING_STRICT_RANGES.
TEST_F(StringLibSearchTest, PartTakesALength)
{
    const Case cases[] = {
        {"\"hello\", -2", "lo", ""},
        {"\"hello\", 1, -2", "ell", ""},
        {"\"hello\", 1, 0", "", ""},
        {"\"hello\", 3, 5", "lo", ""},
        {"\"hello\", 9", "", ""},
        {"\"hello\", -9, 6", "he", ""},
        {"\"\", -1, 5", "", ""},
        {"\"hello\", 2, 0x7fffffffffffffff", "llo", ""},
        {"\"hello\", 0x7fffffffffffffff, 1", "", ""},
        {"\"hello\", 1, null, STRING_STRICT_RANGES", "ello", ""},
        {"\"hello\", 3, 5, STRING_STRICT_RANGES", "none", "200: string_part(): invalid character range"},
        {"\"hello\", -1, 1, STRING_NO_REV_INDEX", "none", "200: string_part(): detected negative indices"},
        {"\"hello\", 1, -2, STRING_NO_REV_INDEX", "none", "200: string_part(): detected negative indices"},
        {"\"hello\", \"x\"", "none", "200: string_part(): argument 2 - expected int, got string"},
    };
    check(string_part, cases);
}

// The start counts from the end when negative, so -2 begins the search at 4 and finds the "c" at
// 5. A start of -100 is clamped to 0. A start at the length, 6, finds nothing, and an empty
// substring is refused with a warning.
TEST_F(StringLibSearchTest, FindSearchesForward)
{
    const Case cases[] = {
        {"\"abcabc\", \"c\", -2", "5", ""},
        {"\"abcabc\", \"c\"", "2", ""},
        {"\"abcabc\", \"bc\", 2", "4", ""},
        {"\"abcabc\", \"abc\", -100", "0", ""},
        {"\"abcabc\", \"x\"", "none", ""},
        {"\"abcabc\", \"c\", 6", "none", ""},
        {"\"abc\", \"abcd\"", "none", ""},
        {"\"abcabc\", \"\"", "none", "200: string_find(): argument 2 (substring) length must be bigger than 0"},
    };
    check(string_find, cases);
}

// The start is the last position at which a match may begin. With 2, only the "abc" at 0
// qualifies. With -4, the position is 2, giving 0 again. A start of -100 is not clamped and finds
// nothing, unlike in string_find.
TEST_F(StringLibSearchTest, FindRevSearchesBackward)
{
    const Case cases[] = {
        {"\"abcabc\", \"abc\"", "3", ""},
        {"\"abcabc\", \"abc\", 2", "0", ""},
        {"\"abcabc\", \"abc\", -4", "0", ""},
        {"\"abcabc\", \"c\", -1", "5", ""},
        {"\"abcabc\", \"x\"", "none", ""},
        {"\"ab\", \"abc\"", "none", ""},
        {"\"abcabc\", \"abc\", -100", "none", ""},
        {"\"abcabc\", \"\"", "none", "200: string_find_rev(): argument 2 (substring) length must be bigger than 0"},
    };
    check(string_find_rev, cases);
}

// By default, counting resumes after each match, so "aaaa" holds "aa" twice. With true, counting
// resumes one byte on, so there are three matches.
TEST_F(StringLibSearchTest, CountWithAndWithoutOverlap)
{
    const Case cases[] = {
        {"\"aaaa\", \"aa\"", "2", ""},
        {"\"aaaa\", \"aa\", true", "3", ""},
        {"\"abab\", \"ab\"", "2", ""},
        {"\"abc\", \"x\"", "0", ""},
        {"\"\", \"a\"", "0", ""},
        {"\"abc\", \"\"", "none", "200: string_count(): argument 2 (substring) length must be bigger than 0"},
    };
    check(string_count, cases);
}

// The result is only -1, 0 or 1, and a proper prefix sorts first. A third argument limits how many
// bytes are compared: 2 makes "abc" and "abd" equal, and 3 makes "abc" and "abcd" equal. Without a
// start, bytes compare as unsigned, so 0xFF sorts after "a".
TEST_F(StringLibSearchTest, CompareFromTheStart)
{
    const Case cases[] = {
        {"\"abc\", \"abd\"", "-1", ""},
        {"\"abd\", \"abc\"", "1", ""},
        {"\"ab\", \"abc\"", "-1", ""},
        {"\"abc\", \"ab\"", "1", ""},
        {"\"abc\", \"abc\"", "0", ""},
        {"\"abc\", \"abd\", 2", "0", ""},
        {"\"abc\", \"abcd\", 3", "0", ""},
        {"\"\\xff\", \"a\"", "1", ""},  // unsigned bytes
        {"\"abc\"", "none", "200: string_compare(): argument 2 - expected string, got nothing"},
    };
    check(string_compare, cases);
}

// The fourth argument is the starting byte, and a negative start counts from each string's own
// end. With -2, "bc" is read whole and "abc" from byte 1, so both give "bc" and compare 0. The
// third argument here is 0, and bytes are still compared: "ab" against "abc" from -2 compares "ab"
// with "bc" and gives -1. From a start past both ends, strings of equal length are equal, while
// "ab" still sorts before "abc".
TEST_F(StringLibSearchTest, CompareFromAStartReadsSignedBytes)
{
    const Case cases[] = {
        {"\"xabc\", \"yabc\", 0, 1", "0", ""},
        {"\"\\xff\", \"a\", 0, -1", "-1", ""},  // 0xFF reads as -1
        {"\"xab\", \"yabc\", 0, 1", "-1", ""},   // equal bytes, shorter range
        {"\"ab\", \"abc\", 0, -2", "-1", ""},
        {"\"bc\", \"abc\", 0, -2", "0", ""},
        {"\"ab\", \"ab\", 0, 5", "0", ""},
        {"\"ab\", \"abc\", 0, 5", "-1", ""},
        {"\"ab\", \"abc\", 1, 1", "0", ""},
        // Past both ends every pair is equal: the walk does not step through
        // two billion positions to find that out.
        {"\"a\", \"b\", 2147483647, 5", "0", ""},
        {"\"abc\", \"abc\", 2147483647, -3", "0", ""},
        {"\"abc\", \"xbc\", 2147483647, -2147483647", "-1", ""},
    };
    check(string_compare, cases);
}

} // namespace
