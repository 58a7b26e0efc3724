// Parser error messages with their lines and flags, and the nesting bound
// that keeps hostile source from exhausting the machine stack.
#include <gtest/gtest.h>

#include <string>

#include "vezudozu/parse_fixture.h"

namespace {

// Pairs a source text with the exact string errorsOf must return for it. Both members point at
// string literals, so the struct owns nothing.
struct ErrorCase {
    const char *source;
    const char *message;
};

// Adds a table runner and a text repeater to ParseTest, so each test can list source/message pairs
// instead of writing out the three checks every time.
class ParseErrorTest : public ParseTest {
protected:
    // For each case it makes three checks, all right after errorsOf runs on that source. The error
    // text must match exactly. The flags masked by kErrorFlags must equal the given flags. Every
    // entry in levels must be VEZ_ERROR. Passing VEZ_CTX_COMPILE_ERROR means it must be the only
    // kErrorFlags bit set, while passing kErrorFlags means all of those bits must be set.
    void expectErrors(const ErrorCase *cases, size_t count, uint32_t flags)
    {
        for (size_t i = 0; i < count; ++i) {
            // The source is streamed into each failure so the failing row can be identified in a
            // long table.
            EXPECT_EQ(errorsOf(cases[i].source), cases[i].message) << cases[i].source;
            EXPECT_EQ(C->flags & kErrorFlags, flags) << cases[i].source;
            // An empty levels list passes this loop without any check.
            for (int level : levels)
                EXPECT_EQ(level, VEZ_ERROR);
        }
    }

    // Builds deep-nesting inputs, e.g. repeat("(", 3) gives "(((". A times of zero or less returns
    // an empty string, and counts up to 100000 are used below.
    static std::string repeat(const std::string &text, int times)
    {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    }
};

// Errors found at a token carry "[line N]" for that token. In "x;\nelse y;" the 'else' follows the
// newline, so the line is 2. Errors found at end of input have no line prefix. Break levels 0 and
// 256 sit just outside the accepted 1-255 range.
TEST_F(ParseErrorTest, StatementErrors)
{
    const ErrorCase cases[] = {
        {"x;\nelse y;", "[line 2] Found 'else' without matching 'if'"},
        {"if x;", "[line 1] Expected '(' after 'if'"},
        {"while\nx;", "[line 2] Expected '(' after 'while'"},
        {"do x; x", "[line 1] Expected 'while' after statement in do/while"},
        {"do x; while x", "[line 1] Expected '(' after 'while'"},
        {"for 1", "[line 1] Expected '(' or identifier after 'for'"},
        {"for i (3) x;", "[line 1] Expected ':' after identifier in 'numeric for'"},
        {"for i : 3 x;", "[line 1] Expected '(' after ':'/':.' in 'numeric for'"},
        {"for i :. x", "[line 1] Expected '(' after ':'/':.' in 'numeric for'"},
        {"for i : (1, 2, 3, 4) x;", "[line 1] Expected 1-3 values in 'numeric for'"},
        {"for i : () x;", "[line 1] Expected 1-3 values in 'numeric for'"},
        {"foreach x", "[line 1] Expected '(' after 'foreach'"},
        {"foreach (1", "[line 1] Expected identifier after '(' in 'foreach'"},
        {"foreach (a b", "[line 1] Expected ':' or ',' after identifier in 'foreach'"},
        {"foreach (a, 1", "[line 1] Expected identifier or ':' after ',' in 'foreach'"},
        {"foreach (a, b c", "[line 1] Expected ':' after identifier #2 or ',' in 'foreach'"},
        {"while (1) break 0;", "[line 1] Invalid break level (can be between 1 and 255)"},
        {"while (1) break 256;", "[line 1] Invalid break level (can be between 1 and 255)"},
        {"while (1) continue 0;", "[line 1] Invalid continue level (can be between 1 and 255)"},
        {"while (1) break", "Unexpected end of code"},
        {"while (1) break x;", "Unexpected end of code"},
        {"while (1) continue 2 2;", "Unexpected end of code"},
        {"var a b;", "Unexpected end of code"},
        {"global g", "Unexpected end of code"},
        {"var 1;", "[line 1] Expected identifier in variable list"},
        {"var a,;", "[line 1] Expected identifier in variable list"},
        {"{ x;", "Unexpected end of code"},
        {"x = ", "Unexpected end of code"},
        {"return 1", "Unexpected end of code"},
    };
    // Every statement error here must set VEZ_CTX_COMPILE_ERROR and no other kErrorFlags bit.
    expectErrors(cases, std::size(cases), VEZ_CTX_COMPILE_ERROR);
}

TEST_F(ParseErrorTest, ExpressionErrors)
{
    const ErrorCase cases[] = {
        {"f(1, 2,);", "[line 1] Empty expression found"},
        {"a[1,];", "[line 1] Empty expression found"},
        {"f(,1);", "[line 1] Empty expression found"},
        {"a, , b;", "[line 1] Empty expression found"},
        {"x = [1, , 2];", "[line 1] Empty expression found"},
        {"a[1, 2];", "[line 1] Invalid number of arguments in an array accessor"},
        {"a[];", "[line 1] Invalid number of arguments in an array accessor"},
        {"a\n  b;", "[line 2] Missing operators or separators"},
        {"f(1 2);", "[line 1] Missing operators or separators"},
        {"x = [1 2];", "[line 1] Missing operators or separators"},
        {"a[1]{x = 1};", "[line 1] Missing operators or separators"},
        {"a * ;", "[line 1] Invalid expression"},
        {"a = = b;", "[line 1] Invalid expression"},
        {"* a;", "[line 1] Invalid expression"},
        {"a.-b;", "[line 1] Invalid expression"},
        {"x = thread a + b;", "[line 1] expected function call after 'thread'"},
        {"x = thread;", "[line 1] expected function call after 'thread'"},
        {"subthread 1;", "[line 1] expected function call after 'subthread'"},
        {"new a.B();", "[line 1] expected plain function call after 'new'"},
        {"x = new y;", "[line 1] expected plain function call after 'new'"},
        {"x =\n'ab'c;", "[line 2] expected 1 character in character literal"},
        {"x = ''c;", "[line 1] expected 1 character in character literal"},
        {"x = {1 = 2};", "[line 1] expected key identifier, string or '[' in dictionary expression"},
        {"x = {'s' 1};", "[line 1] Expected '=' in dictionary expression / missing closing bracket before '{'"},
        {"x = {[k]};", "[line 1] Expected '=' in dictionary expression / missing closing bracket before '{'"},
        {"x = {a 1};", "[line 1] Expected '=', ',' or '}' after dictionary key"},
        {"x = {a = 1", "Unexpected end of code"},
        {"x = {", "Unexpected end of code"},
    };
    // These errors share the compile-error-only flag expectation.
    expectErrors(cases, std::size(cases), VEZ_CTX_COMPILE_ERROR);
}

// Argument numbers count from 1 at the slot being parsed. In "function f(a,) {}" the comma opens
// slot 2, so argument 2 is named. Class bodies reject both a bare expression and 'var'. A dotted
// name is refused inside a class.
TEST_F(ParseErrorTest, FunctionClassAndDecltreeErrors)
{
    const ErrorCase cases[] = {
        {"function;", "[line 1] Expected identifier after 'function'"},
        {"function (a) {}", "[line 1] Expected identifier after 'function'"},
        {"function a.;", "[line 1] Expected identifier after 'function', identifier and '.'"},
        {"function a;", "[line 1] Expected '(' after 'function' and its name"},
        {"x = function;", "[line 1] Expected '(' after 'function'"},
        {"function f(var) {}", "[line 1] Argument name cannot be a reserved keyword"},
        {"function f(1) {}", "[line 1] Unexpected token while parsing argument 1"},
        {"function f(a, 2) {}", "[line 1] Unexpected token while parsing argument 2"},
        {"function f(a b) {}", "[line 1] Unexpected token while parsing argument 1"},
        {"function f(a,) {}", "[line 1] Unexpected token while parsing argument 2"},
        {"function f(a =) {}", "[line 1] Expected initializing expression"},
        {"function f(a =, b) {}", "[line 1] Expected initializing expression"},
        {"function f() use x {}", "[line 1] Expected '(' after 'use' in 'function'"},
        {"function f() use(this) {}", "[line 1] Argument name cannot be a reserved keyword"},
        {"function f() x", "[line 1] Expected '{', '=' or 'use'"},
        {"function f() use(a) x", "[line 1] Expected '{', '=' or 'use'"},
        {"function f() { x", "Unexpected end of code"},
        {"class;", "[line 1] Expected identifier after 'class'"},
        {"class class {}", "[line 1] Expected identifier after 'class'"},
        {"class A : {}", "[line 1] Expected identifier after ':' in class"},
        {"class A B", "[line 1] Expected '{' after (inherited) class name"},
        {"class A {\n x; }", "[line 2] Unexpected token in class"},
        {"class A { var x; }", "[line 1] Unexpected token in class"},
        {"class A { function a.b() {} }", "[line 1] Expected '(' after 'function' and its name"},
        {"class A { global x", "Unexpected end of code"},
        {"class A {", "Unexpected end of code"},
        {"decltree T {", "[line 1] Expected 'decltree <treename> : <classname> { ... }'"},
        {"decltree 1", "[line 1] Expected 'decltree <treename> : <classname> { ... }'"},
        {"decltree T : 1", "[line 1] Expected 'decltree <treename> : <classname> { ... }'"},
        {"decltree T : B x", "[line 1] Expected 'decltree <treename> : <classname> { ... }'"},
        {"decltree T : B { 1 }", "[line 1] expected key identifier in 'decltree'"},
        {"decltree T : B { a b }", "[line 1] expected '=', '(' or '{' after key identifier in 'decltree'"},
        {"decltree T : B {\n a(1) x }", "[line 2] expected '{' after subnode argument list in 'decltree'"},
        {"decltree T : B { a {", "Unexpected end of code"},
    };
    // These errors also expect only the compile-error bit.
    expectErrors(cases, std::size(cases), VEZ_CTX_COMPILE_ERROR);
}

// These stray or misplaced tokens must stop the parse with every kErrorFlags bit set, unlike the
// tables above that expect only the compile-error bit.
TEST_F(ParseErrorTest, UnexpectedTokensStopAtOnce)
{
    const ErrorCase cases[] = {
        {");", "[line 1] Unexpected token ')' found!"},
        {"}", "[line 1] Unexpected token '}' found!"},
        {"x = a : b;", "[line 1] Unexpected token ':' found!"},
        {"x = (1;", "[line 1] Unexpected token ';' found!"},
        {"x = [1);", "[line 1] Unexpected token ')' found!"},
        {"\nx = #;", "[line 2] Unexpected token '#' found!"},
        {"x = \\;", "[line 1] Unexpected token '\\' found!"},
        {"f(a; b);", "[line 1] Unexpected token ';' found!"},
        {"if (a, b) x;", "[line 1] Unexpected token ',' found!"},
    };
    // Passing the full mask as the expected value requires all of its bits.
    expectErrors(cases, std::size(cases), kErrorFlags);
}

TEST_F(ParseErrorTest, OnlyTheFirstErrorIsReported)
{
    EXPECT_EQ(errorsOf("a b;\nc d;\n)"), "[line 1] Missing operators or separators");
}

TEST_F(ParseErrorTest, UnknownTokenKindsAreInternalErrors)
{
    // A token hook may hand the parser any list; an unknown kind byte is
    // reported rather than misread.
    char list[] = {static_cast<char>(150), 1, 0, 0};
    // The raw byte array is handed straight to the parser, with no tokenizer in between.
    vez_NodeArena *tree = vez_ParseTokens(C, list);
    // Parsing must fail with a null tree instead of returning a partial one.
    EXPECT_EQ(tree, nullptr);
    // ASSERT stops the test here, so messages[0] below is never read from an empty vector.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "[line 1] INTERNAL ERROR in parse_exp: unknown token found!");
    // As in the stray-token table, all error bits must be set.
    EXPECT_EQ(C->flags & kErrorFlags, kErrorFlags);
}

// Each input stays below the 200-level limit: 100 parentheses, 100 braces, 150 unary minuses, 150
// chained additions and an 'if' followed by 100 'else if's. Every one must parse without any
// message.
TEST_F(ParseErrorTest, NestingWithinTheLimitParses)
{
    // Only the 12-character prefix is compared, which avoids spelling out a 100-level dump.
    EXPECT_EQ(expr(repeat("(", 100) + "1" + repeat(")", 100)).substr(0, 12), "(exprs (expr");
    EXPECT_NE(parse(repeat("{", 100) + repeat("}", 100)), "<parse error>");
    EXPECT_NE(parse("x = " + repeat("- ", 150) + "1;"), "<parse error>");
    EXPECT_NE(parse("x = 1" + repeat(" + 1", 150) + ";"), "<parse error>");
    std::string chain = "if (a) b;";
    for (int i = 0; i < 100; ++i)
        chain += " else if (a) b;";
    EXPECT_NE(parse(chain), "<parse error>");
    EXPECT_TRUE(messages.empty());
}

// 5001 operands joined by '$' collapse into one flat '$' node, as the concatenation tests show.
// The tree depth therefore does not grow with the count, and this input parses even though it is
// far longer than 200 operators.
TEST_F(ParseErrorTest, LongConcatenationsStayFlat)
{
    std::string source = "x = a";
    for (int i = 0; i < 5000; ++i)
        source += " $ a";
    std::string tree = parse(source + ";");
    // The prefix shows the first two operands as siblings under one '$', not nested.
    EXPECT_EQ(tree.substr(0, 25), "(block (exprs (= x ($ a a");
    EXPECT_TRUE(messages.empty());
}

// Each source nests one construct far past 200 levels, mostly 100000 deep and 10000 for function
// literals. The constructs are grouping, arrays, blocks, if, unary operators, member chains,
// assignment, '+', call chains, function literals, dictionaries, while and defer. A '+' chain of
// 150 parsed above, while 100000 here must fail, so long binary chains do count toward the limit.
TEST_F(ParseErrorTest, NestingBeyondTheLimitFailsWithAMessage)
{
    const std::string message = "Code is nested too deeply (more than 200 levels)";
    const std::string sources[] = {
        "x = " + repeat("(", 250) + "1" + repeat(")", 250) + ";",
        "x = " + repeat("[", 100000) + repeat("]", 100000) + ";",
        repeat("{", 100000) + repeat("}", 100000),
        repeat("if (a) ", 100000) + "b;",
        "x = " + repeat("- ", 100000) + "1;",
        "x = " + repeat("! ", 100000) + "1;",
        "x = a" + repeat(".a", 100000) + ";",
        "x = a" + repeat(" = a", 100000) + ";",
        "x = 1" + repeat(" + 1", 100000) + ";",
        "x = f" + repeat("(1)", 100000) + ";",
        "x = " + repeat("function() { return ", 10000) + "1" + repeat("; }", 10000) + ";",
        "x = " + repeat("{a = ", 100000) + "1" + repeat("}", 100000) + ";",
        repeat("while (1) ", 100000) + ";",
        repeat("defer ", 100000) + "x;",
    };
    for (const std::string &source : sources) {
        // The message is searched for, not compared, because a "[line N]" prefix comes before it.
        std::string errors = errorsOf(source);
        EXPECT_NE(errors.find(message), std::string::npos) << source.substr(0, 40) << ": " << errors;
        // A newline in the collected text would mean a second message was recorded.
        EXPECT_EQ(errors.find('\n'), std::string::npos) << errors;  // reported once
        // Only the compile-error bit is required here, since other error bits are not checked.
        EXPECT_NE(C->flags & VEZ_CTX_COMPILE_ERROR, 0u);
    }
}

TEST_F(ParseErrorTest, NestingErrorNamesTheLine)
{
    EXPECT_EQ(errorsOf("\n\nx = " + repeat("(", 300) + "1" + repeat(")", 300) + ";"),
              "[line 3] Code is nested too deeply (more than 200 levels)");
}

} // namespace
