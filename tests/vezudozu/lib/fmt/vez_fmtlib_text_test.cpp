// fmt_text and the format items: widths, padding, precision, every type,
// failed items and parse errors with their exact warnings.
#include <cstring>
#include <iterator>

#include "vezudozu/fmt_fixture.h"
#include "vezudozu/lib/fmt/vez_fmtlib_items.h"

namespace {

// Tests fmt_text, which fills the {} items of a format from the arguments that follow, and the
// item parser behind it. Each item is a type letter followed by an optional width, a .precision, r
// to put the padding on the right and p with a pad byte, closed by a brace; {{ writes a single
// brace. An item that cannot read its argument writes #error# and the rest of the text continues,
// while a parse error gives no result. The grammar test calls vez_FmtParseItem on the text after
// an opening brace.
struct Case {
    const char *args;
    const char *result;
    const char *message;
};

class FmtTextTest : public FmtTest {};

TEST_F(FmtTextTest, FormatsItems)
{
    // Padding with p0 goes before the sign (00-42), and r moves it after the value. Integers print
    // in 64-bit form, so {x} of -1 is sixteen f digits and 0x8000000000000000 prints as the lowest
    // signed value. A real of 2.9 gives 2, and a text gives its leading number. Warnings give the
    // item number, counting {{ escapes, so the d in {{{d} is item 2, and then the argument number.
    const Case cases[] = {
        {"\"{d5}\", -42", "  -42", ""},
        {"\"{d5p0}\", -42", "00-42", ""},
        {"\"{d5rp.}\", -42", "-42..", ""},
        {"\"{x}\", -1", "ffffffffffffffff", ""},
        {"\"{X}\", 255", "FF", ""},
        {"\"{b}\", 5", "101", ""},
        {"\"{o}\", 8", "10", ""},
        {"\"{d}\", 0", "0", ""},
        {"\"{d}\", 0x8000000000000000", "-9223372036854775808", ""},
        {"\"{d}\", 2.9", "2", ""},
        {"\"{d}\", \"12abc\"", "12", ""},
        {"\"{s.2}\", \"hello\"", "he", ""},
        {"\"{s.0}\", \"hello\"", "", ""},
        {"\"{s8}\", \"hi\"", "      hi", ""},
        {"\"{s1}\", \"hello\"", "hello", ""},  // width never cuts
        {"\"{s}\", 12", "12", ""},
        {"\"{s}\", true", "true", ""},
        {"\"{f}\", 1.5", "1.500000", ""},
        {"\"{f.2}\", 2", "2.00", ""},
        {"\"{f.}\", 2.5", "2", ""},  // a '.' without digits is precision 0
        {"\"{e.1}\", 1500", "1.5e+03", ""},
        {"\"{E.1}\", 1500", "1.5E+03", ""},
        {"\"{g}\", 0.0001", "0.0001", ""},
        {"\"{G}\", 1e-20", "1E-20", ""},
        {"\"{{\"", "{", ""},
        {"\"a{{b}\"", "a{b}", ""},
        {"\"}\"", "}", ""},
        {"\"{c}\", null", "null", ""},
        {"\"{d}-{s}!\", 1, \"x\"", "1-x!", ""},
        {"\"{{{d}\", 7", "{7", ""},
        {"\"{dp}}\", 7", "7", ""},     // 'p' then the pad byte '}'
        {"\"{d3p}}\", 7", "}}7", ""},
        {"\"no items\"", "no items", ""},
        {"\"\"", "", ""},
        {"\"{s}\", null", "#error#", "200: fmt_text(): could not read item 1 (arg. 1)"},
        {"\"{d}\", \"abc\"", "#error#", "200: fmt_text(): could not read item 1 (arg. 1)"},
        {"\"{d}{d}\", \"abc\", 5", "#error#5", "200: fmt_text(): could not read item 1 (arg. 1)"},
        {"\"{{{d}\"", "{#error#", "200: fmt_text(): could not read item 2 (arg. 1)"},
        {"\"{f}\", null", "#error#", "200: fmt_text(): could not read item 1 (arg. 1)"},
        {"\"{q}\"", "none", "200: fmt_text(): parsing error in item 1"},
        {"\"{d\", 1", "none", "200: fmt_text(): parsing error in item 1"},
        {"\"{\"", "none", "200: fmt_text(): parsing error in item 1"},
        {"\"{{{d5x}\", 1", "none", "200: fmt_text(): parsing error in item 2"},
        {"\"{dp\", 1", "none", "200: fmt_text(): parsing error in item 1"},
        {"null", "none", "200: fmt_text(): argument 1 - expected string, got null"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(callFn(fmt_text, c.args), c.result) << c.args;
        EXPECT_EQ(takeMessage(), c.message) << c.args;
    }
}

TEST_F(FmtTextTest, ANumberFirstIsASizeHint)
{
    // The leading number changes nothing in the output, whatever its sign and even when it is
    // real, and the format becomes argument 2.
    const Case cases[] = {
        {"64, \"{d}!\", 5", "5!", ""},
        {"0, \"x\"", "x", ""},
        {"-5, \"x\"", "x", ""},
        {"3.5, \"{s}\", \"y\"", "y", ""},
        {"64, \"{d}\", \"z\"", "#error#", "200: fmt_text(): could not read item 1 (arg. 1)"},
        {"64", "none", "200: fmt_text(): argument 2 - expected string, got nothing"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(callFn(fmt_text, c.args), c.result) << c.args;
        EXPECT_EQ(takeMessage(), c.message) << c.args;
    }
}

TEST_F(FmtTextTest, CNamesAnyValueWhileSRefusesWhatHasNoText)
{
    EXPECT_EQ(callFn(fmt_text, "\"{c}\", print"), "C function");
    EXPECT_EQ(callFn(fmt_text, "\"{s}\", print"), "#error#");
    EXPECT_EQ(takeMessage(), "200: fmt_text(): could not read item 1 (arg. 1)");
}

TEST_F(FmtTextTest, HugePrecisionsAreCutAt1076Characters)
{
    // A precision of two billion is accepted, but the text stops at 1076 characters and still
    // begins with the digits of 123.
    const std::string f = callFn(fmt_text, "\"{f.2000000000}\", 123.0");
    EXPECT_EQ(f.size(), 1076u);
    EXPECT_EQ(f.substr(0, 8), "123.0000");
    EXPECT_EQ(callFn(fmt_text, "\"{e.5000}\", 1").size(), 1076u);
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(FmtTextTest, AWidthPastTheStringLimitIsRefusedWithoutBuildingIt)
{
    // The width 9999999999999 is refused before any padding is written, so the call returns
    // nothing.
    EXPECT_EQ(callFn(fmt_text, "\"ab{d9999999999999}\", 1"), "none");
    EXPECT_EQ(takeMessage(), "200: fmt_text(): generated more string data than allowed to store");
}

// These hold the expected vez_FmtItem fields and the number of bytes consumed through the closing
// brace. A precision of -1 marks rows that give none.
struct ItemCase {
    const char *text;
    bool ok;
    char type;
    int32_t width;
    int32_t precision;
    bool padRight;
    char padByte;
    int consumed;
};

TEST(FmtItemGrammar, ParsesTheItemAfterItsBrace)
{
    // x12.3rp*} takes nine bytes: type x, width 12, precision 3, right padding and pad byte '*'. A
    // width that is too large is held at 2147483647, and a leading { is the escape, taking one
    // byte. A missing closing brace, an unknown type or an empty text fails.
    const ItemCase cases[] = {
        {"d}", true, 'd', 0, -1, false, ' ', 2},
        {"x12.3rp*}tail", true, 'x', 12, 3, true, '*', 9},
        {"s.}", true, 's', 0, 0, false, ' ', 3},
        {"{rest", true, '{', 0, -1, false, ' ', 1},
        {"c99999999999}", true, 'c', 2147483647, -1, false, ' ', 13},
        {"fp", false, 'f', 0, -1, false, ' ', 0},
        {"dr5}", false, 'd', 0, -1, false, ' ', 0},  // width comes before 'r'
        {"k}", false, 'k', 0, -1, false, ' ', 0},
        {"", false, 0, 0, -1, false, ' ', 0},
    };
    for (const ItemCase &c : cases) {
        const char *end = c.text + std::strlen(c.text);
        vez_FmtItem item{};
        const char *next = vez_FmtParseItem(c.text, end, &item);
        EXPECT_EQ(next != nullptr, c.ok) << c.text;
        // Fields are compared only when parsing succeeds, so the fields listed on failing rows are
        // never checked.
        if (!next || !c.ok)
            continue;
        EXPECT_EQ(next - c.text, c.consumed) << c.text;
        EXPECT_EQ(item.type, c.type) << c.text;
        EXPECT_EQ(item.width, c.width) << c.text;
        EXPECT_EQ(item.precision, c.precision) << c.text;
        EXPECT_EQ(item.padRight, c.padRight) << c.text;
        EXPECT_EQ(item.padByte, c.padByte) << c.text;
    }
}

} // namespace
