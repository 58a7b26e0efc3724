// Base64, fmt_custom_encode and fmt_charcc: tables of inputs and results
// with the exact warnings.
#include <cstring>
#include <iterator>

#include "vezudozu/fmt_fixture.h"

namespace {

using namespace std::string_literals;

// Drives fmt_base64_encode, fmt_base64_decode, fmt_custom_encode and fmt_charcc with tables of
// script argument lists, each paired with the text form of the expected result and the expected
// warning. Every row goes through callFn and then takeMessage, which gives an empty string when no
// warning was raised, so both the value and the message are checked; "none" stands for a refused
// call. One test instead pushes raw bytes and chains encode into decode on the stack.
struct Case {
    const char *args;
    std::string result;
    const char *message;
};

class FmtEncodeTest : public FmtTest {
protected:
    // Each warning is taken right after its call, and any failure prints the row's args.
    void check(vez_CFunc fn, const Case *cases, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(callFn(fn, cases[i].args), cases[i].result) << cases[i].args;
            EXPECT_EQ(takeMessage(), cases[i].message) << cases[i].args;
        }
    }
};

TEST_F(FmtEncodeTest, Base64Encode)
{
    // The \xfb\xff row reaches the last two letters of the alphabet, + and /, and the number 12 is
    // encoded as its text, giving MTI=.
    const Case cases[] = {
        {"\"\\x00\\x00\\xff\"", "AAD/", ""},
        {"\"\"", "", ""},
        {"\"f\"", "Zg==", ""},
        {"\"fo\"", "Zm8=", ""},
        {"\"foo\"", "Zm9v", ""},
        {"\"foobar\"", "Zm9vYmFy", ""},
        {"\"\\xfb\\xff\"", "+/8=", ""},
        {"12", "MTI=", ""},
        {"null", "none", "200: fmt_base64_encode(): argument 1 - expected string, got null"},
    };
    check(fmt_base64_encode, cases, std::size(cases));
}

TEST_F(FmtEncodeTest, Base64Decode)
{
    // Error positions count from 1: the '*' of Zm*v is byte 3 and the '=' of Zm9v=m9v is byte 5. A
    // '=' before a data letter is a wrong byte. A partial group (Zm, or the Yg after Zm9v) or a
    // second padded group is dropped with a warning, and the whole groups before it are kept.
    const Case cases[] = {
        {"\"AAD/\"", "\x00\x00\xff"s, ""},
        {"\"Zg==\"", "f", ""},
        {"\"Zm8=\"", "fo", ""},
        {"\"Zm9vYmFy\"", "foobar", ""},
        {"\"\"", "", ""},
        {"\"Zm\"", "", "200: fmt_base64_decode(): extra bytes detected and ignored"},
        {"\"Zm9vYg\"", "foo", "200: fmt_base64_decode(): extra bytes detected and ignored"},
        {"\"Zg==Zg==\"", "f", "200: fmt_base64_decode(): extra bytes detected and ignored"},
        {"\"Zm*v\"", "none", "200: fmt_base64_decode(): fmt_base64_decode() - wrong byte value at position 3"},
        {"\"Zm9v=m9v\"", "none", "200: fmt_base64_decode(): fmt_base64_decode() - wrong byte value at position 5"},
        {"\"Zm=v\"", "none", "200: fmt_base64_decode(): fmt_base64_decode() - wrong byte value at position 3"},
        {"\"Z\\xffm9\"", "none", "200: fmt_base64_decode(): fmt_base64_decode() - wrong byte value at position 2"},
    };
    check(fmt_base64_decode, cases, std::size(cases));
}

TEST_F(FmtEncodeTest, Base64RoundTripsEveryByte)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Four letters come out per started group of three bytes: 85 bytes give (85+2)/3*4 = 116
    // letters, 170 give 228 and 255 give 340.
    for (size_t length = 0; length <= 256; length += 85) {  // 0, 85, 170, 255: every padding
        vez_PushBytes(C, all.data(), static_cast<int>(length));
        ASSERT_EQ(call(fmt_base64_encode, 1), 1);
        const std::string encoded = describe(C->top[-1]);
        EXPECT_EQ(encoded.size(), (length + 2) / 3 * 4);
        // The decode call takes the encoded string on top as its one argument, and the pop then
        // clears the decoded result before the next length.
        ASSERT_EQ(call(fmt_base64_decode, 1), 1);
        EXPECT_EQ(describe(C->top[-1]), all.substr(0, length));
        vez_Pop(C, 1);
    }
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(FmtEncodeTest, CustomEncode)
{
    // The arguments are the text, the class of bytes to encode, the prefix, the number type, the
    // minimum digits and the suffix. An empty class encodes every byte, and ^b encodes all but b.
    // Plain HEX is lowercase. A zero byte with a minimum of 0 or less gets no digits, while a
    // space still gets 20. Types 0 and 7 and a minimum of 9 are refused.
    const Case cases[] = {
        {"\"a b\", \" \", \"%\", FMT_NUMBER_HEX_UC, 2", "a%20b", ""},
        {"\"a b\", \" \", \"%\", FMT_NUMBER_HEX, 0", "a%20b", ""},
        {"\"\\xff\", \"\", \"&#\", FMT_NUMBER_DECIMAL, 0, \";\"", "&#255;", ""},
        {"\"\\xab\", \"\", \"\\\\x\", FMT_NUMBER_HEX_LC", "\\xab", ""},
        {"\"\\xab\", \"\", \"\\\\x\", FMT_NUMBER_HEX_UC", "\\xAB", ""},
        {"\"\\x05\", \"\", \"b\", FMT_NUMBER_BINARY, 8", "b00000101", ""},
        {"\"\\x08\", \"\", \"0\", FMT_NUMBER_OCTAL", "010", ""},
        {"\"\\x00\", \"\", \"<\", FMT_NUMBER_DECIMAL, 0, \">\"", "<>", ""},  // zero and no digits wanted
        {"\"\\x00\", \"\", \"<\", FMT_NUMBER_DECIMAL, -3, \">\"", "<>", ""},
        {"\"abc\", \"^b\", \"%\", FMT_NUMBER_HEX, 2", "%61b%63", ""},
        {"\"a-c\", \"--\", \"%\", FMT_NUMBER_HEX, 2", "a%2dc", ""},
        {"\"a\", \"\", \"%\", 7", "none", "200: fmt_custom_encode(): unknown number type (argument 4)"},
        {"\"a\", \"\", \"%\", 0", "none", "200: fmt_custom_encode(): unknown number type (argument 4)"},
        {"\"a\", \"\", \"%\", 3, 9", "none",
         "200: fmt_custom_encode(): min. number of digits (argument 5) must be less than or equal to 8"},
        {"\"a\", \"\", \"%\"", "none", "200: fmt_custom_encode(): argument 4 - expected int, got nothing"},
    };
    check(fmt_custom_encode, cases, std::size(cases));
}

TEST_F(FmtEncodeTest, CharacterClasses)
{
    // A lone ^ matches anything, as the empty class does, while ^^ leaves out only '^'. With \x80
    // read as -128, \x80-a spans -128 to 97, and a-\x80 would run from 97 down to -128.
    const Case cases[] = {
        {"\"b\", \"a-c\"", "true", ""},
        {"\"d\", \"a-c\"", "false", ""},
        {"\"d\", \"^a-c\"", "true", ""},
        {"\"-\", \"a-c\"", "false", ""},
        {"\"-\", \"a-\"", "true", ""},      // a trailing dash is literal
        {"\"-\", \"--\"", "true", ""},      // two dashes stand for one
        {"\"-\", \"-+\"", "true", ""},
        {"\"x\", \"\"", "true", ""},        // an empty class matches everything
        {"\"x\", \"^\"", "true", ""},
        {"\"^\", \"^^\"", "false", ""},
        {"\"\\x80\", \"a-z\"", "false", ""},
        {"\"\\x80\", \"\\x80-a\"", "true", ""},  // bytes compare as signed values
        {"\"a\", \"a-\\x80\"", "false", ""},     // so this range is empty
        {"\"abc\", \"a\"", "true", ""},          // only the first byte counts
        {"\"\", \"a\"", "none", "200: fmt_charcc(): argument 1 (string) needs at least one character"},
    };
    check(fmt_charcc, cases, std::size(cases));
}

TEST_F(FmtEncodeTest, OversizedEncodingsAreRefusedBeforeAllocating)
{
    // A 100000-byte text where every byte becomes a 30000-byte prefix:
    // three billion bytes, refused by the size computed up front.
    EXPECT_EQ(callFn(fmt_custom_encode,
                     "fmt_pack(\"100000x\"), \"\", fmt_pack(\"30000x\"), FMT_NUMBER_DECIMAL, 0"),
              "none");
    EXPECT_EQ(takeMessage(), "200: fmt_custom_encode(): output was bigger than allowed to store");
}

} // namespace
