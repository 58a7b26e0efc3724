// Numeric text: bases, signs, fractions, exponents and wrap-around.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vezudozu/runtime/vez_number.h"

namespace {

// One row of the parse table. For result 0 the integer and real fields are unused, and for result
// 1 the real field is unused. consumed is how many bytes the cursor is expected to advance.
struct ParseCase {
    const char *text;
    int result;       // 0 none, 1 integer, 2 real
    int64_t integer;
    double real;
    int consumed;
};

TEST(ParseNumber, Table)
{
    // Among the integer rows, 18446744073709551615 is 2^64 - 1 and wraps to -1.
    // 9223372036854775808 is 2^63 and wraps to INT64_MIN. The hex rows with 17 digits keep only
    // the low 64 bits, so 0x1 followed by sixteen zeros reads as 0. Digits past a base's range
    // stop the read: "0o78" reads 7 after 3 bytes. A real needs digits before the point. An 'e' is
    // consumed even when no signed exponent follows, so "1e5" is real 1.0 after 2 bytes.
    const ParseCase cases[] = {
        {"", 0, 0, 0, 0},
        {"abc", 0, 0, 0, 0},
        {"-", 0, 0, 0, 0},
        {"+x", 0, 0, 0, 0},
        {".5", 0, 0, 0, 0},
        {"0", 1, 0, 0, 1},
        {"123", 1, 123, 0, 3},
        {"+7", 1, 7, 0, 2},
        {"-42", 1, -42, 0, 3},
        {"12abc", 1, 12, 0, 2},
        {"0x1F", 1, 31, 0, 4},
        {"0xff;", 1, 255, 0, 4},
        {"0o17", 1, 15, 0, 4},
        {"0o78", 1, 7, 0, 3},
        {"0b101", 1, 5, 0, 5},
        {"0b102", 1, 2, 0, 4},
        {"0xg", 1, 0, 0, 2},        // prefix without digits is 0
        {"0x", 1, 0, 0, 1},         // too short for a prefix: decimal 0
        {"0X1F", 1, 0, 0, 1},       // upper-case prefix is not one
        {"-0x10", 1, 0, 0, 2},      // no sign before a prefix
        {"18446744073709551615", 1, -1, 0, 20},
        {"9223372036854775808", 1, INT64_MIN, 0, 19},
        {"-9223372036854775808", 1, INT64_MIN, 0, 20},
        {"0xFFFFFFFFFFFFFFFFF", 1, -1, 0, 19},
        {"0x10000000000000000", 1, 0, 0, 19},
        {"1.5", 2, 0, 1.5, 3},
        {"1.", 2, 0, 1.0, 2},
        {"-2.25", 2, 0, -2.25, 5},
        {"+0.5x", 2, 0, 0.5, 4},
        {"1e+5", 2, 0, 100000.0, 4},
        {"1E+2", 2, 0, 100.0, 4},
        {"2.5e-1", 2, 0, 0.25, 6},
        {"-1.5e+3", 2, 0, -1500.0, 7},
        {"1e5", 2, 0, 1.0, 2},      // the exponent needs its sign
        {"2.5e1", 2, 0, 2.5, 4},
        {"1e", 2, 0, 1.0, 2},
        {"1e+", 2, 0, 1.0, 3},
    };
    for (const ParseCase &c : cases) {
        const char *cursor = c.text;
        const char *end = c.text + std::strlen(c.text);
        // -777 is a sentinel. It shows whether the parser wrote an output, which matters for the
        // rows that parse nothing.
        int64_t i = -777;
        double r = -777;
        int result = vez_ParseNumber(&cursor, end, &i, &r);
        EXPECT_EQ(result, c.result) << c.text;
        // This is checked for every row, so a failed parse must also leave the cursor where it
        // started.
        EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
        if (result == 1) {
            EXPECT_EQ(i, c.integer) << c.text;
        }
        if (result == 2) {
            EXPECT_DOUBLE_EQ(r, c.real) << c.text;
        }
        // When nothing parses, both outputs must stay exactly as they were before the call.
        if (result == 0) {
            EXPECT_EQ(i, -777) << c.text;
            EXPECT_EQ(r, -777) << c.text;
        }
    }
}

TEST(ParseNumber, StopsAtTheRangeEnd)
{
    const char text[] = "12345";
    const char *cursor = text;
    int64_t i = 0;
    double r = 0;
    // The end pointer limits the read even though more digits follow in the buffer, so "12345" cut
    // at 3 gives 123.
    EXPECT_EQ(vez_ParseNumber(&cursor, text + 3, &i, &r), 1);
    EXPECT_EQ(i, 123);
    EXPECT_EQ(cursor, text + 3);
}

TEST(ParseNumber, HugeExponentsGiveInfinityOrZero)
{
    const struct {
        const char *text;
        double expected;
    } cases[] = {{"1e+400", HUGE_VAL}, {"-1e+400", -HUGE_VAL}, {"1e-400", 0.0}};
    for (const auto &c : cases) {
        const char *cursor = c.text;
        double r = 0;
        // The real-only parser is expected to return 2 here too, with overflow giving a signed
        // infinity and underflow giving zero.
        EXPECT_EQ(vez_ParseRealNumber(&cursor, c.text + std::strlen(c.text), &r), 2);
        EXPECT_EQ(r, c.expected) << c.text;
    }
}

// Every reader of the language converts decimal text to the nearest real,
// whatever the locale: these values are exact bit patterns, not "close".
TEST(ParseNumber, RealsAreCorrectlyRounded)
{
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"0.3", 0.3},
        {"0.1", 0.1},
        {"2.675", 2.675},
        {"123456.789e-3", 123.456789},
        {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
        {"9007199254740993.0", 9007199254740992.0},  // halfway: ties to even
        {"9007199254740995.0", 9007199254740996.0},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1.7976931348623157e+308", 1.7976931348623157e+308},
        {"-0.0", -0.0},
    };
    for (const auto &c : cases) {
        const char *cursor = c.text;
        double r = 0;
        EXPECT_EQ(vez_ParseRealNumber(&cursor, c.text + std::strlen(c.text), &r), 2);
        // memcmp compares bit patterns. EXPECT_EQ would treat -0.0 and 0.0 as equal, and it would
        // also accept a result that differs from the expected value only in how it was produced.
        EXPECT_EQ(std::memcmp(&r, &c.expected, sizeof r), 0) << c.text << " read as " << r;
        // This uses == rather than bits, so the -0.0 row cannot fail here even if the sign is
        // lost.
        EXPECT_EQ(vez_StringToReal(c.text, std::strlen(c.text)), c.expected) << c.text;
    }
}

TEST(StringToNumber, Table)
{
    const struct {
        const char *text;
        int64_t asInt;
        double asReal;
    } cases[] = {
        {"0x1F", 31, 31.0},   {"0x", 0, 0.0},        {"-0x10", 0, 0.0},   {"1.9", 1, 1.9},
        {"-1.9", -1, -1.9},   {"abc", 0, 0.0},       {"", 0, 0.0},        {"12abc", 12, 12.0},
        {"2.5e-1", 0, 0.25},  {"2.5e1", 2, 2.5},     {"1e+3", 1000, 1000.0},
        {"1e+300", INT64_MAX, 1e300},                {"-1e+300", INT64_MIN, -1e300},
    };
    // In every row the int conversion truncates toward zero from the real reading. "2.5e1" gives 2
    // because the unsigned exponent is not read. Reals beyond the int64 range saturate, which
    // matches vez_RealToInt.
    for (const auto &c : cases) {
        EXPECT_EQ(vez_StringToInt(c.text, std::strlen(c.text)), c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(vez_StringToReal(c.text, std::strlen(c.text)), c.asReal) << c.text;
    }
}

TEST(HexDigitValue, DigitsOfEitherCaseOnly)
{
    const struct {
        char c;
        int value;
    } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                 {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'\0', -1}, {'\xE0', -1}};
    // On platforms where char is signed, '\xE0' is negative. That row checks that a high byte maps
    // to -1 like any other non-digit.
    for (const auto &c : cases)
        EXPECT_EQ(vez_HexDigitValue(c.c), c.value) << int(c.c);
}

TEST(RealToInt, TruncatesAndSaturates)
{
    const struct {
        double r;
        int64_t expected;
    } cases[] = {{1.9, 1}, {-1.9, -1}, {0.0, 0}, {1e300, INT64_MAX}, {-1e300, INT64_MIN},
                 {HUGE_VAL, INT64_MAX}, {-HUGE_VAL, INT64_MIN}, {std::nan(""), 0},
                 {9223372036854775807.0, INT64_MAX}, {-9223372036854775808.0, INT64_MIN}};
    // The double literal 9223372036854775807.0 rounds to 2^63, which is outside the int64 range,
    // so it saturates to INT64_MAX. NaN is expected to give 0.
    for (const auto &c : cases)
        EXPECT_EQ(vez_RealToInt(c.r), c.expected) << c.r;
}

} // namespace
