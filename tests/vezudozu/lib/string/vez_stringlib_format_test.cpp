// string_format: numbered items, item formats, literal braces, the size
// hint, and the exact warnings of bad items.
#include "vezudozu/stringlib_fixture.h"

namespace {

// Each case lists the arguments as script source, the expected result text and the expected
// message, which is empty when the call must stay silent.
class StringLibFormatTest : public StringLibFixture {};

// An item {N} takes argument N counted from the format, and ":" adds a kind, a width, a precision
// and padding: d5 right-aligns -42 in five columns, s.2 keeps two bytes of "hello", f.1 prints the
// integer 2 as "2.0", and s4rp. fills "ab" to four bytes with dots on the right. Without a kind,
// null and arrays print in their script form.
TEST_F(StringLibFormatTest, NumberedItems)
{
    const Case cases[] = {
        {"\"{1}-{2}\", 1, \"x\"", "1-x", ""},
        {"\"{2}{1}{2}\", \"a\", \"b\"", "bab", ""},
        {"\"{0}\"", "{0}", ""},  // argument 0 is the format itself
        {"\"{1}\", null", "null", ""},
        {"\"{1}\", [1, 2]", "[1,2]", ""},
        {"\"{1:d5}\", -42", "  -42", ""},
        {"\"{1:x}|{1:X}\", 255", "ff|FF", ""},
        {"\"{1:s.2}\", \"hello\"", "he", ""},
        {"\"{1:f.1}\", 2", "2.0", ""},
        {"\"{1:s4rp.}\", \"ab\"", "ab..", ""},
        {"\"no items\"", "no items", ""},
        {"\"\"", "", ""},
    };
    check(string_format, cases);
}

// A doubled "{{" is consumed first, so "{{1}" leaves "1}" as plain text and gives "{1}". A brace
// not followed by a digit, as in "{x}", a trailing "{" and a lone "}" are all copied unchanged.
TEST_F(StringLibFormatTest, LiteralBraces)
{
    const Case cases[] = {
        {"\"{{\"", "{", ""},
        {"\"{x}\"", "{x}", ""},
        {"\"a{{b{1}\", 3", "a{b3", ""},
        {"\"{{1}\", 3", "{1}", ""},
        {"\"x{\"", "x{", ""},
        {"\"}\"", "}", ""},
    };
    check(string_format, cases);
}

// A leading number of any size or sign, 0, -5, 3.5 or 1e+300, is skipped and the string after it
// becomes the format. Items still count from that format, so with 64 first, {1} reads the 5 and
// {0} still prints the format. A number alone leaves argument 2 missing.
TEST_F(StringLibFormatTest, ANumberFirstIsASizeHint)
{
    const Case cases[] = {
        {"64, \"{1}!\", 5", "5!", ""},
        {"2147483646, \"{1}\", 7", "7", ""},
        {"0, \"x\"", "x", ""},
        {"-5, \"x\"", "x", ""},
        {"3.5, \"{1}\", \"y\"", "y", ""},
        {"1e+300, \"x\"", "x", ""},
        {"5, \"{0}\"", "{0}", ""},
        {"5", "none", "200: string_format(): argument 2 - expected string, got nothing"},
    };
    check(string_format, cases);
}

// Once a digit follows "{", the item must be well formed, or the call returns nothing with no
// partial output. Items are counted along the format including escapes: in "{{{1 }" the "{{" is
// item 1, so the stray space is reported in item 2.
TEST_F(StringLibFormatTest, BadItems)
{
    const Case cases[] = {
        {"\"{1\", 5", "none", "200: string_format(): parsing error in item 1 - unexpected end of format"},
        {"\"{1x}\", 5", "none", "200: string_format(): parsing error in item 1 - unexpected symbol (x)"},
        {"\"{{{1 }\", 5", "none", "200: string_format(): parsing error in item 2 - unexpected symbol ( )"},
        {"\"{1:q}\", 1", "none", "200: string_format(): parsing error in item 1 - failed to parse format part"},
        {"\"{1:d\", 1", "none", "200: string_format(): parsing error in item 1 - failed to parse format part"},
        {"\"{1:{\", 1", "none", "200: string_format(): parsing error in item 1 - failed to parse format part"},
        {"null", "none", "200: string_format(): argument 1 - expected string, got null"},
    };
    check(string_format, cases);
}

// A parsed item whose value cannot be read writes "#error#" in its place and keeps the text
// already produced, as "a#error#" shows. The kind must suit the value: null fails under s and
// "abc" under d. An argument number too large to exist still parses, and the warning reports it as
// 1073741823. With a size hint first, {2} is reported as arg. 2 and not by its position on the
// stack.
TEST_F(StringLibFormatTest, UnreadableItemsKeepTheErrorText)
{
    const Case cases[] = {
        {"\"{5}\"", "#error#", "200: string_format(): could not read item 1 (arg. 5)"},
        {"\"{1}{2}\", \"a\"", "a#error#", "200: string_format(): could not read item 2 (arg. 2)"},
        {"\"{1:s}\", null", "#error#", "200: string_format(): could not read item 1 (arg. 1)"},
        {"\"{1:d}\", \"abc\"", "#error#", "200: string_format(): could not read item 1 (arg. 1)"},
        {"\"{99999999999999}\"", "#error#", "200: string_format(): could not read item 1 (arg. 1073741823)"},
        {"7, \"{2}\"", "#error#", "200: string_format(): could not read item 1 (arg. 2)"},
    };
    check(string_format, cases);
}

} // namespace
