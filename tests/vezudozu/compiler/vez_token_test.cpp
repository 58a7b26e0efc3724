// The tokenizer: token kinds, operators, numbers, strings, escapes, line
// counting, limits and its error messages.
#include <gtest/gtest.h>

#include <string>

#include "vezudozu/parse_fixture.h"

namespace {

// One tokenizer case: the source text and the fixture's token dump. Each token in the dump is
// either a kind prefix with its text or, for punctuation and operators, the bare spelling.
struct TokenCase {
    const char *source;
    const char *dump;
};

// Uses the parse fixture unchanged; messages, levels, tokens() and take() all come from it.
class TokenizerTest : public ParseTest {};

// Even an empty source yields a list. Its first token is the end token, of kind 0, and its line
// reads as -1. Whitespace alone dumps as nothing.
TEST_F(TokenizerTest, EmptySourceIsOnlyTheEndToken)
{
    vez_TokenList list = vez_Tokenize(C, "", 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(vez_TokenLine(list), -1);
    vez_Free(C, list);
    EXPECT_EQ(tokens(" \t\r\n"), "");
}

// Keywords match exactly and are case-sensitive. class, print, include, join and map tokenize as
// names, even though the parser treats some of them specially. A name may hold digits but not
// start with one, so '9lives' becomes an integer followed by a name.
TEST_F(TokenizerTest, TokenKinds)
{
    const TokenCase cases[] = {
        {"x _a9 A_b", "N:x N:_a9 N:A_b"},
        {"( ) [ ] { } , ; : # \\", "( ) [ ] { } , ; : # \\"},
        {"f(a,b);", "N:f ( N:a , N:b ) ;"},
        {"12 'str' 1.5 3p", "I:12 S:\"str\" R:1.5 P:3"},
        // Keywords are exact and case-sensitive.
        {"var global thread subthread sync race null true false if else do",
         "K:var K:global K:thread K:subthread K:sync K:race K:null K:true K:false K:if K:else K:do"},
        {"while for foreach break continue function use return this new defer decltree",
         "K:while K:for K:foreach K:break K:continue K:function K:use K:return K:this K:new K:defer K:decltree"},
        {"class print include join map __LINE__ c", "N:class N:print N:include N:join N:map N:__LINE__ N:c"},
        {"Var IF vars _var", "N:Var N:IF N:vars N:_var"},
        {"a1b2 9lives", "N:a1b2 I:9 N:lives"},
    };
    for (const TokenCase &c : cases)
        EXPECT_EQ(tokens(c.source), c.dump) << c.source;
    EXPECT_TRUE(messages.empty());
}

// Each operator spelling maps to a one-byte code. '$' and '..' share a code, as do '$=' and '..=',
// and vez_OperatorText gives back the '$' spelling for both. A code outside the table, here 100,
// has no text.
TEST_F(TokenizerTest, EveryOperatorHasItsCode)
{
    struct OperatorCase {
        const char *text;
        uint8_t code;
    };
    const OperatorCase cases[] = {
        {"===", 200}, {"!==", 201}, {"==", 202},  {"!=", 203},  {"<=", 204},  {">=", 205},  {"<", 206},
        {">", 207},   {"<=>", 208}, {"+=", 209},  {"-=", 210},  {"*=", 211},  {"/=", 212},  {"%=", 213},
        {"&=", 214},  {"|=", 215},  {"^=", 216},  {"<<=", 217}, {">>=", 218}, {"&&=", 219}, {"||=", 220},
        {"?\?=", 221}, {"$=", 222}, {"..=", 222}, {"=", 223},   {"@", 224},   {"&&", 225},  {"||", 226},
        {"??", 227},  {"+", 228},   {"-", 229},   {"*", 230},   {"/", 231},   {"%", 232},   {"&", 233},
        {"|", 234},   {"^", 235},   {"<<", 236},  {">>", 237},  {".", 238},   {"$", 239},   {"..", 239},
        {"!", 240},   {"~", 241},   {"++", 242},  {"--", 243},  {"?", 244},
    };
    for (const OperatorCase &c : cases) {
        // Names on both sides check that the operator takes exactly its own bytes, because the
        // token after it must still be the name b.
        std::string source = std::string("a ") + c.text + " b";
        vez_TokenList list = vez_Tokenize(C, source.data(), source.size());
        // Steps over the name a to reach the operator.
        const char *op = vez_NextToken(list);
        EXPECT_EQ(vez_TokenKind(op), c.code) << c.text;
        EXPECT_TRUE(vez_TokenIs(vez_NextToken(op), VEZ_TOK_NAME, "b")) << c.text;
        vez_Free(C, list);
    }
    EXPECT_STREQ(vez_OperatorText(VEZ_TOK_CAT), "$");
    EXPECT_STREQ(vez_OperatorText(VEZ_TOK_CATEQ), "$=");
    EXPECT_EQ(vez_OperatorText(100), nullptr);
}

// A run of operator characters is split from its start into known spellings, so '==>' gives '=='
// then '>', and '=-' gives '=' then '-'. The '..' spellings dump as their '$' forms. A leading '.'
// is never part of a number, and a line comment may follow an operator with no space.
TEST_F(TokenizerTest, OperatorRunsTakeTheFirstMatchingSpelling)
{
    const TokenCase cases[] = {
        {"x<<=1", "N:x <<= I:1"},
        {"a<=>b", "N:a <=> N:b"},
        {"a=-b", "N:a = - N:b"},
        {"a!=-b", "N:a != - N:b"},
        {"a==>b", "N:a == > N:b"},
        {"a..b..=c", "N:a $ N:b $= N:c"},
        {"a&&=b||=c", "N:a &&= N:b ||= N:c"},
        {"!!a", "! ! N:a"},
        {"a=!b", "N:a = ! N:b"},
        {"a.b", "N:a . N:b"},
        {".5", ". I:5"},
        {"x++ + --y", "N:x ++ + -- N:y"},
        {"a+++b", "N:a ++ + N:b"},
        {"a@b?c~d", "N:a @ N:b ? N:c ~ N:d"},
        {"x =// comment", "N:x ="},
    };
    for (const TokenCase &c : cases)
        EXPECT_EQ(tokens(c.source), c.dump) << c.source;
    EXPECT_TRUE(messages.empty());
}

// Hex, binary and octal literals dump as decimal values. One byte right after a number is taken as
// a suffix: 'p' after an integer gives a P token, while 'f' or a trailing '.' turns the number
// into a real. An exponent counts only with a sign, so '1e+2' is 100.0 and '25e-1' is 2.5, while
// '1e5' splits in two. A leading minus is its own operator token.
TEST_F(TokenizerTest, NumbersAndTheirSuffixes)
{
    const TokenCase cases[] = {
        {"0", "I:0"},
        {"1234567890123", "I:1234567890123"},
        {"0x1F", "I:31"},
        {"0x1Fp", "P:31"},
        {"0b101 0o17", "I:5 I:15"},
        {"7f", "R:7.0"},
        {"2f+1", "R:2.0 + I:1"},
        {"1.5f", "R:1.5"},
        {"1.5", "R:1.5"},
        {"1.5.", "R:1.5"},       // the second point is consumed as a suffix
        {"1.5..x", "R:1.5 . N:x"},
        {"0x10.", "R:16.0"},
        {"3.", "R:3.0"},
        {"10px", "P:10 N:x"},    // only the byte right after is a suffix
        {"1.5p", "R:1.5 N:p"},   // 'p' only follows an integer
        {"1e5", "R:1.0 I:5"},    // an exponent needs its sign
        {"1e+2 25e-1", "R:100.0 R:2.5"},
        {"-1", "- I:1"},
        {"x-1", "N:x - I:1"},
    };
    for (const TokenCase &c : cases)
        EXPECT_EQ(tokens(c.source), c.dump) << c.source;
    EXPECT_TRUE(messages.empty());
}

// Single and double quotes work alike, and a string may span a newline. Tripled quotes make a raw
// string with no escapes. An octal escape takes at most three digits and keeps only the low byte:
// \777 is 511, whose low byte is 0xff, and \400 is 256, whose low byte is 0x00. \1234 reads octal
// 123, which is 83 or 'S', and then a literal '4'. An unknown escape such as \q keeps just the
// following character.
TEST_F(TokenizerTest, StringsRawStringsAndEscapes)
{
    const TokenCase cases[] = {
        {"'abc'", "S:\"abc\""},
        {"\"abc\"", "S:\"abc\""},
        {"''", "S:\"\""},
        {"'' 'x'", "S:\"\" S:\"x\""},
        {"'a\"b' \"a'b\"", "S:\"a\\\"b\" S:\"a'b\""},
        {"'''a\nb'''", "S:\"a\\nb\""},
        {"'''a\\nb'''", "S:\"a\\\\nb\""},          // raw: no escapes
        {"\"\"\"q'\"x\"\"\"", "S:\"q'\\\"x\""},
        {"''''''", "S:\"\""},
        {"'\\a\\b\\f\\n\\r\\t\\v'", "S:\"\\x07\\x08\\x0c\\n\\r\\t\\x0b\""},
        {"'\\x41\\x4a\\x4A'", "S:\"AJJ\""},
        {"'\\x4'", "S:\"x4\""},                    // two hex digits required
        {"'\\xg1'", "S:\"xg1\""},
        {"'\\101\\0'", "S:\"A\\x00\""},
        {"'\\1234'", "S:\"S4\""},                  // at most three octal digits
        {"'\\18'", "S:\"\\x018\""},
        {"'\\777'", "S:\"\\xff\""},                // above \377: the low byte only
        {"'\\400x'", "S:\"\\x00x\""},
        {"'\\q\\\\\\''", "S:\"q\\\\'\""},
        {"'a\\\\' b", "S:\"a\\\\\" N:b"},          // an even run of backslashes
        {"\"\xc3\xa9\"", "S:\"\\xc3\\xa9\""},      // UTF-8 passes through
        {"'a\nb'", "S:\"a\\nb\""},
    };
    for (const TokenCase &c : cases)
        EXPECT_EQ(tokens(c.source), c.dump) << c.source;
    EXPECT_TRUE(messages.empty());
}

// vez_UnescapeString rewrites the bytes in place and returns the new length. Only that prefix is
// compared, because the bytes after it are not part of the result. Each escape in these cases
// shrinks: '\x7e' turns four bytes into one, and '\x7', which has only one hex digit, loses just
// its backslash.
TEST_F(TokenizerTest, UnescapeInPlace)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\\nb", "a\nb"},
        {"\\x7e\\x7E", "~~"},
        {"\\x7", "x7"},
        {"\\0", std::string(1, '\0')},
        {"\\08", std::string("\0" "8", 2)},
        {"\\777", "\xff"},
        {"\\q\\\\", "q\\"},
        {"end\\", "end\\"},  // a lone trailing backslash stays
        {"", ""},
    };
    for (const Case &c : cases) {
        std::string bytes = c.in;
        // The size is narrowed to uint32_t, the width the function takes and returns.
        uint32_t n = vez_UnescapeString(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(bytes.substr(0, n), c.out) << c.in;
    }
}

TEST_F(TokenizerTest, Comments)
{
    const TokenCase cases[] = {
        {"/*/ x", "N:x"},
        {"a /* b */ c", "N:a N:c"},
        {"a /** b **/ c", "N:a N:c"},
        {"a // b c", "N:a"},
        {"a // b\nc", "N:a N:c"},
        {"a//b\r\nc", "N:a N:c"},
        {"a / b", "N:a / N:b"},
    };
    for (const TokenCase &c : cases)
        EXPECT_EQ(tokens(c.source), c.dump) << c.source;
    EXPECT_TRUE(messages.empty());
}

// With line numbers on, each token dumps as text@line. LF, CR and CRLF each end one line, but LF
// followed by CR counts as two. Newlines inside comments and strings are counted the same way, and
// a token that spans lines carries the line it started on.
TEST_F(TokenizerTest, LineCountingForLfCrAndCrLf)
{
    const TokenCase cases[] = {
        {"a\nb", "N:a@1 N:b@2"},
        {"a\rb", "N:a@1 N:b@2"},
        {"a\r\nb", "N:a@1 N:b@2"},
        {"a\n\rb", "N:a@1 N:b@3"},
        {"a\r\n\r\nb", "N:a@1 N:b@3"},
        {"\nx", "N:x@2"},
        {"// c\r\nb", "N:b@2"},
        {"// c\rb", "N:b@2"},
        {"/* \r\n\n */ b", "N:b@3"},
        {"/* \r */\nb", "N:b@3"},
        {"'x\r\ny' b", "S:\"x\\r\\ny\"@1 N:b@2"},
        {"'''\n\n''' b", "S:\"\\n\\n\"@1 N:b@3"},
        {"x\n\n  +\t1", "N:x@1 +@3 I:1@3"},
    };
    for (const TokenCase &c : cases)
        EXPECT_EQ(tokens(c.source, true), c.dump) << c.source;
}

TEST_F(TokenizerTest, LineNumbersWrapAfter65535)
{
    std::string source(65536, '\n');
    source += "x";
    EXPECT_EQ(tokens(source, true), "N:x@1");
}

// Each token occupies its own number of bytes in the list, and vez_NextToken steps over exactly
// that many. The numeric tokens here each take 11 bytes, while names grow with their text: 'ab'
// takes 6 bytes and 'K' takes 5.
TEST_F(TokenizerTest, TokenSizesAndNextToken)
{
    const std::string source = "ab 1 'xyz' ( 2.5 += 7p K";
    vez_TokenList list = vez_Tokenize(C, source.data(), source.size());
    const char *t = list;
    const long sizes[] = {6, 11, 10, 3, 11, 3, 11, 5};
    for (long size : sizes) {
        const char *next = vez_NextToken(t);
        // The kind is streamed on failure to show which token had the wrong size.
        EXPECT_EQ(next - t, size) << vez_TokenKind(t);
        t = next;
    }
    EXPECT_EQ(vez_TokenKind(t), VEZ_TOK_END);
    // At the end token vez_NextToken returns its argument, so a walk cannot step past the list.
    EXPECT_EQ(vez_NextToken(t), t);
    vez_Free(C, list);
}

// 255 bytes is the longest identifier accepted without a message.
TEST_F(TokenizerTest, IdentifierLengthLimit)
{
    const std::string longest(255, 'a');
    EXPECT_EQ(tokens(longest + " b"), "N:" + longest + " N:b");
    EXPECT_TRUE(messages.empty());

    // 256 bytes: reported, the first 255 kept, nothing after it tokenized.
    EXPECT_EQ(tokens("x\n" + std::string(256, 'b') + "bb c"), "N:x N:" + std::string(255, 'b'));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "[line 2] identifier too long");
    EXPECT_EQ(levels[0], VEZ_ERROR);
    // Among the bits of kErrorFlags, this error sets only the compile-error bit.
    EXPECT_EQ(C->flags & kErrorFlags, VEZ_CTX_COMPILE_ERROR);
}

// Each bad input keeps the tokens before it and yields exactly one error-level message naming the
// line. An unterminated string sets every bit of kErrorFlags, while a bad operator or symbol sets
// only the compile-error bit. A four-byte operator run is rejected. A backslash before the closing
// quote escapes that quote, so 'a\' never ends.
TEST_F(TokenizerTest, ErrorMessagesStopTokenizing)
{
    struct ErrorCase {
        std::string source;
        const char *dump;
        const char *message;
        uint32_t flags;
    };
    const ErrorCase cases[] = {
        {"a \"abc", "N:a", "[line 1] end of string not found", kErrorFlags},
        {"x\n'''abc''", "N:x", "[line 2] end of string not found", kErrorFlags},
        {"'a\\'", "", "[line 1] end of string not found", kErrorFlags},
        {"a=!!-b", "N:a", "[line 1] invalid operator found: \"=!!...\", size=4", VEZ_CTX_COMPILE_ERROR},
        {"\n\nx ==== y", "N:x", "[line 3] invalid operator found: \"===...\", size=4", VEZ_CTX_COMPILE_ERROR},
        {"a ` b", "N:a", "[line 1], unexpected symbol: `", VEZ_CTX_COMPILE_ERROR},
        {"a\n\xe2\x82\xac", "N:a", "[line 2], unexpected symbol: \xe2", VEZ_CTX_COMPILE_ERROR},
        {std::string("a\0b", 3), "N:a", "[line 1], unexpected symbol: ", VEZ_CTX_COMPILE_ERROR},
    };
    for (const ErrorCase &c : cases) {
        // Cleared for each case so that messages[0] is this case's own message.
        messages.clear();
        EXPECT_EQ(tokens(c.source), c.dump) << c.source;
        ASSERT_EQ(messages.size(), 1u) << c.source;
        EXPECT_EQ(messages[0], c.message);
        // levels is read at its back, which holds the level of the message just recorded.
        EXPECT_EQ(levels.back(), VEZ_ERROR);
        EXPECT_EQ(C->flags & kErrorFlags, c.flags) << c.source;
    }
}

// An unclosed block comment is reported and tokens before it are kept, but none of the bits of
// kErrorFlags is set.
TEST_F(TokenizerTest, UnterminatedBlockCommentIsReportedButNotAnError)
{
    EXPECT_EQ(tokens("a\n/* b\nc"), "N:a");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "[line 2] Comment has no end");
    EXPECT_EQ(C->flags & kErrorFlags, 0u);
}

// With the compile-error flag set before the call, the list holds only the first token 'a'. The
// dump goes through vez_DumpTokens into a memory buffer that take() reads back.
TEST_F(TokenizerTest, StopsAtOnceWhenAFlagIsAlreadySet)
{
    C->flags |= VEZ_CTX_COMPILE_ERROR;
    vez_TokenList list = vez_Tokenize(C, "a b c", 5);
    vez_MemBuf out{};
    vez_DumpTokens(C, list, &out, 0);
    EXPECT_EQ(take(&out), "N:a");
    vez_Free(C, list);
}

} // namespace
