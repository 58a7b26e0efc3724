// fmt_pack, fmt_unpack, fmt_pack_count and fmt_pack_size: sizes, byte
// orders, sign handling, refusals and the exact warnings.
#include "vezudozu/fmt_fixture.h"

namespace {

// Tests fmt_pack, fmt_unpack, fmt_pack_count and fmt_pack_size through script calls, and this
// helper shows packed bytes as two lowercase hex digits each so that zero and high bytes compare
// plainly. The formats use c (1 byte), w (2), l and f (4), q, p and d (8), s (a string of the
// counted length) and x (a zero pad byte that takes no value). Each may follow an optional repeat
// count, with <, >, = and @ for byte order, + and - for sign, and # for separate return values.
// The tables cover sizes, packing, unpacking, size limits and the exact warnings.
std::string hex(const std::string &bytes)
{
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

class FmtPackTest : public FmtTest {
protected:
    // The packed bytes of a script expression, as hex.
    std::string packed(const std::string &args)
    {
        const std::string s = callFn(fmt_pack, args);
        // A refused call keeps its "none" text, so the tables compare it directly instead of as
        // hex bytes.
        return s == "none" ? s : hex(s);
    }
};

struct SizeCase {
    const char *format;
    int64_t count;
    int64_t size;
};

TEST_F(FmtPackTest, CountsItemsAndBytesOfAFormat)
{
    // 3l2sx counts three l items (12 bytes), one 2s string (2 bytes) and one x pad byte with no
    // item: 4 items and 15 bytes. A repeat count survives whitespace and '#' before its letter but
    // is taken by a byte-order sign, so 2<c is a single c. 0s is still one item, while 0c is none.
    const SizeCase cases[] = {
        {"3l2sx", 4, 15}, {"", 0, 0},       {"cwlqpfd", 7, 35}, {"0s", 1, 0},       {"10x", 0, 10},
        {"2 c", 2, 2},    {"2#c", 2, 2},     {"2<c", 1, 1},      {"<>=@+-#", 0, 0}, {"4s 3s", 2, 7},
        {"0c", 0, 0},     {"\t\n\r c", 1, 1},
    };
    for (const SizeCase &c : cases) {
        const std::string f = std::string("\"") + c.format + "\"";
        EXPECT_EQ(eval("return fmt_pack_count(" + f + ");"), std::to_string(c.count)) << c.format;
        EXPECT_EQ(eval("return fmt_pack_size(" + f + ");"), std::to_string(c.size)) << c.format;
    }
    EXPECT_EQ(takeMessage(), "");
}

struct PackCase {
    const char *args;
    const char *hex;
};

TEST_F(FmtPackTest, PacksValuesInTheChosenByteOrder)
{
    // Values are cut to the item's size, so 300 in a c keeps its low byte 0x2c. Strings are cut or
    // zero-padded to their length, and numbers and booleans are written as their text. A
    // byte-order sign holds until the next one: in c>w<w the first w is 0002 and the second 0300.
    const PackCase cases[] = {
        {"\">w\", 258", "0102"},
        {"\"<w\", 258", "0201"},
        {"\"<l\", 0x01020304", "04030201"},
        {"\">l\", 0x01020304", "01020304"},
        {"\">q\", 1", "0000000000000001"},
        {"\"<p\", -2", "feffffffffffffff"},
        {"\"c\", 300", "2c"},
        {"\"c\", -1", "ff"},
        {"\"4s\", \"ab\"", "61620000"},
        {"\"4s\", \"abcdef\"", "61626364"},
        {"\"2x c\", 7", "000007"},
        {"\">f\", 1.5", "3fc00000"},
        {"\"<d\", 1.5", "000000000000f83f"},
        {"\"3c\", 1, 2, 3", "010203"},
        {"\"c>w<w\", 1, 2, 3", "0100020300"},
        {"\"3s\", 12", "313200"},
        {"\"2s\", true", "7472"},
        {"\"c\", \"65abc\"", "41"},  // a string beginning with a number
        {"\"+c-c\", 255, 255", "ffff"},  // signedness only affects unpacking
    };
    for (const PackCase &c : cases)
        EXPECT_EQ(packed(c.args), c.hex) << c.args;
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(FmtPackTest, TheMachineOrderAndItsOppositeDiffer)
{
    const std::string native = packed("\"=w\", 258");
    const std::string opposite = packed("\"@w\", 258");
    // Which order is the machine's is not fixed here, so either assignment passes as long as the
    // two differ.
    EXPECT_TRUE((native == "0201" && opposite == "0102") || (native == "0102" && opposite == "0201"));
    EXPECT_EQ(packed("\"w\", 258"), native);  // the machine's order at the start
}

TEST_F(FmtPackTest, TooFewArgumentsGiveNoString)
{
    // The format 3c needs itself plus three values, four arguments in all.
    EXPECT_EQ(packed("\"3c\", 1, 2"), "none");
    EXPECT_EQ(takeMessage(), "200: fmt_pack(): expected at least 4 arguments, got 3\n");
}

TEST_F(FmtPackTest, AnUnreadableArgumentStopsWritingButStillReturnsTheString)
{
    // Once a value cannot be read, the rest of the output stays zero: c c 2s c with null second
    // writes 01 and then four zero bytes, five in all. A text that does not start with a number,
    // such as abc for a c, fails the same way.
    EXPECT_EQ(packed("\"c c 2s c\", 1, null, \"x\", 4"), "0100000000");
    EXPECT_EQ(takeMessage(), "200: fmt_pack(): error in arguments, could not read all");
    EXPECT_EQ(packed("\"c 2s\", 9, [1]"), "095b31");  // objects give their string form ("[1]")
    EXPECT_EQ(takeMessage(), "");
    EXPECT_EQ(packed("\"c 2s\", 9, null"), "090000");
    EXPECT_EQ(takeMessage(), "200: fmt_pack(): error in arguments, could not read all");
    EXPECT_EQ(packed("\"2c\", 1, \"abc\""), "0100");
    EXPECT_EQ(takeMessage(), "200: fmt_pack(): error in arguments, could not read all");
}

TEST_F(FmtPackTest, AnInvalidCharacterIsReportedOnceAndSkipped)
{
    // The first unknown character is reported by its 1-based position in the format, and the later
    // '!' adds no second warning.
    EXPECT_EQ(packed("\"c?c!c\", 1, 2, 3"), "010203");
    EXPECT_EQ(takeMessage(), "200: fmt_pack(): invalid character at position 2 (there might be more)");
    EXPECT_EQ(eval("return fmt_pack_size(\"2?c\");"), "1");  // it ends the repeat count
    EXPECT_EQ(takeMessage(), "200: fmt_pack_size(): invalid character at position 2 (there might be more)");
}

TEST_F(FmtPackTest, FormatsBeyondTheStringLimitAreRefused)
{
    // Each format exceeds 2147483647 bytes or items: 1073741824 w items are 2147483648 bytes,
    // 300000000 q items are 2400000000, and two runs of 2147483647c add up to 4294967294. Every
    // function that reads a format refuses these. Only fmt_pack_size's warning is checked, and the
    // rest are cleared each round.
    const char *formats[] = {"2147483648c", "99999999999999999999999x", "2147483647x c", "1073741824w",
                             "300000000q", "2147483647c 2147483647c"};
    for (const char *f : formats) {
        const std::string q = std::string("\"") + f + "\"";
        EXPECT_EQ(callFn(fmt_pack_size, q), "none") << f;
        EXPECT_EQ(takeMessage(), "200: fmt_pack_size(): format describes more data than allowed to store") << f;
        EXPECT_EQ(callFn(fmt_pack_count, q), "none") << f;
        EXPECT_EQ(callFn(fmt_pack, q), "none") << f;
        EXPECT_EQ(callFn(fmt_unpack, q + ", \"abc\""), "none") << f;
        messages.clear();
    }
    EXPECT_EQ(eval("return fmt_pack_size(\"2147483647x\");"), "2147483647");
}

struct UnpackCase {
    const char *format;
    const char *data;  // a script string literal
    const char *result;
};

TEST_F(FmtPackTest, UnpacksValues)
{
    // Without a sign, c and l come back unsigned (255 and 4294967295); with '-' they come back
    // signed. The 8-byte q and p give -2 and -1 here whatever the sign. '#' returns the values
    // separately instead of as an array, so # with no items returns nothing, while an empty format
    // returns an empty array.
    const UnpackCase cases[] = {
        {"-c", "\"\\xff\"", "[-1]"},
        {"c", "\"\\xff\"", "[255]"},
        {"#2c", "\"\\x01\\x02\"", "1 | 2"},
        {">w", "\"\\x01\\x02\"", "[258]"},
        {"<w", "\"\\x01\\x02\"", "[513]"},
        {"->w", "\"\\xff\\xfe\"", "[-2]"},
        {">l", "\"\\xff\\xff\\xff\\xff\"", "[4294967295]"},
        {"->l", "\"\\xff\\xff\\xff\\xff\"", "[-1]"},
        {">q", "\"\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\"", "[-2]"},
        {"+<p", "\"\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\"", "[-1]"},
        {">f", "\"\\x3f\\xc0\\x00\\x00\"", "[1.5 r]"},
        {"<d", "\"\\x00\\x00\\x00\\x00\\x00\\x00\\xf8\\x3f\"", "[1.5 r]"},
        {"2s x c", "\"ab_c\"", "[ab, 99]"},
        {"0s", "\"\"", "[]"},
        {"c", "\"abc\"", "[97]"},  // extra data is ignored
        {"", "\"\"", "[]"},
        {"#", "\"\"", "none"},
    };
    for (const UnpackCase &c : cases)
        EXPECT_EQ(callFn(fmt_unpack, std::string("\"") + c.format + "\", " + c.data), c.result)
            << c.format;
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(FmtPackTest, ShortDataIsRefused)
{
    // 3c needs three bytes and c 9x needs ten, skipped bytes included, and neither input has
    // enough.
    EXPECT_EQ(callFn(fmt_unpack, "\"3c\", \"ab\""), "none");
    EXPECT_EQ(takeMessage(), "200: fmt_unpack(): not enough data to successfully unpack");
    EXPECT_EQ(callFn(fmt_unpack, "\"c 9x\", \"abc\""), "none");
    EXPECT_EQ(takeMessage(), "200: fmt_unpack(): not enough data to successfully unpack");
}

TEST_F(FmtPackTest, PackAndUnpackRoundTrip)
{
    // '#' and '-' only shape the unpacked values, so -300 packed into a big-endian w comes back
    // negative.
    EXPECT_EQ(callFn(fmt_unpack, "\"#->w >l 3s d\", fmt_pack(\">w >l 3s d\", -300, 70000, \"xyz\", 0.25)"),
              "-300 | 70000 | xyz | 0.25 r");
}

TEST_F(FmtPackTest, ArgumentErrorsComeFromTheLoader)
{
    EXPECT_EQ(callFn(fmt_unpack, "\"c\""), "none");
    EXPECT_EQ(takeMessage(), "200: fmt_unpack(): argument 2 - expected string, got nothing");
    EXPECT_EQ(callFn(fmt_pack_size, "null"), "none");
    EXPECT_EQ(takeMessage(), "200: fmt_pack_size(): argument 1 - expected string, got null");
}

} // namespace
