// Every compile error of the generator, with its line, and the limits of
// registers, constants, closures, arguments, deferred statements and jumps.
#include "vezudozu/codegen_fixture.h"

namespace {

// One table entry: a source that must fail to compile and the single message it must produce, line
// prefix included.
struct ErrorCase {
    const char *source;
    // errorsOf ends each message with a newline, so this text matching means exactly one message
    // was produced.
    const char *message;
};

const ErrorCase kErrors[] = {
    {"function f(a, a) {}", "[line 1] Cannot redeclare arguments with the same name"},
    {"f = function() use(a, a) {};", "[line 1] Cannot redeclare used variables with the same name"},
    {"global g;\nvar g;", "[line 2] Variable storage redefined: global -> local"},
    {"global g;\n(a, g) = f();", "[line 2] Variable storage redefined: global -> local"},
    {"x = 1;\nglobal x;", "[line 2] Variable storage redefined: local -> global"},
    {"x = 1;\nclass x {}", "[line 2] Variable storage redefined: local -> global"},
    {"function f() {\n h = function() use(y) {};\n global y;\n}", "[line 3] Variable storage redefined: closure -> global"},
    {"global k;\nforeach (k, v : a) {}",
     "[line 2] Variable storage redefined (foreach key variable cannot be global): global -> local"},
    {"global i;\nfor i : (3) {}",
     "[line 2] Variable storage redefined (numeric for index variable cannot be global): global -> local"},
    {"x = use;", "[line 1] Cannot read from specified keyword"},
    {"\ntrue = 1;", "[line 2] Cannot write to reserved keywords"},
    {"(a, b) = 5;", "[line 1] Expression writes only allowed with function call reads"},
    {"5 = 1;", "[line 1] Cannot write to constants"},
    {"[1] = 1;", "[line 1] Cannot write to constants"},
    {"\"s\".x = 1;", "[line 1] Cannot set property of a constant"},
    {"\"s\"[0] = 1;", "[line 1] Cannot set indexed value of a constant"},
    // A multi-set into a constant has no register to write into.
    {"\"s\".{ x = 1 };", "[line 1] Cannot set property of a constant"},
    {"5[]{ x = 1 };", "[line 1] Cannot set indexed value of a constant"},
    {"d[]{ x = 1 } = 2;", "[line 1] Cannot write to multi-index-set expression"},
    {"d.{ x = 1 } = 2;", "[line 1] Cannot write to multi-property-set expression"},
    // Writes that would store nothing.
    {"a + b = 1;", "[line 1] Cannot write to operator expression"},
    {"x++ = 1;", "[line 1] Cannot write to operator expression"},
    {"-a = 1;", "[line 1] Cannot write to operator expression"},
    {"f() = 1;", "[line 1] Cannot write to function call expression"},
    {"f() += 1;", "[line 1] Cannot write to function call expression"},
    {"x = if(1, 2);", "[line 1] 'if' pseudo-function requires exactly 3 arguments"},
    {"(a, b) = if(1, 2, 3);",
     "[line 1] 'if' pseudo-function cannot be used as input for expression writes with multiple outputs"},
    {"x = sync();", "[line 1] 'sync' pseudo-function requires [1;255] arguments"},
    {"(a, b) = sync(t);",
     "[line 1] 'sync' pseudo-function cannot be used as input for expression writes with multiple outputs"},
    {"x = race();", "[line 1] 'race' pseudo-function requires [1;255] arguments"},
    {"break;", "[line 1] Attempted to break while not in a loop"},
    {"\ncontinue;", "[line 2] Attempted to continue while not in a loop"},
    {"while (1) {\n break 2;\n}", "[line 2] Break level too high"},
    {"while (1) { while (1) { continue 3; } }", "[line 1] Continue level too high"},
    {"function f() { while (1) { g = function() { break; }; } }", "[line 1] Attempted to break while not in a loop"},
    {"x = a ! b;", "[line 1] Invalid expression"},
    {"x = ~;", "[line 1] Invalid expression"},
};

} // namespace

TEST_F(CodegenTest, CompileErrorsNameTheirLine)
{
    // errorsOf already checks that the compile returns null with status VEZ_ECOMP; here the text
    // and the context's error flag are checked too.
    for (const ErrorCase &c : kErrors) {
        EXPECT_EQ(errorsOf(c.source), std::string(c.message) + "\n") << c.source;
        // The streamed source tells which entry failed, since all of them run in one test.
        EXPECT_NE(C->flags & VEZ_CTX_COMPILE_ERROR, 0u) << c.source;
    }
}

TEST_F(CodegenTest, AllowedFormsThatLookLikeErrors)
{
    // A keyword callee other than the pseudo-functions, @ on a local, a
    // binary '?' and an increment of a parameter compile.
    const char *ok[] = {"@x;", "x = 1 ? 2;", "function f(a) { a++; }", "x = (a, b) = f();", "x = [x];"};
    // On failure the first compile message, if any, is printed beside the source.
    for (const char *source : ok)
        EXPECT_NE(compile(source), nullptr) << source << "\n" << (messages.empty() ? "" : messages[0]);
}

// ---- limits -------------------------------------------------------------

namespace {

// Concatenates text n times; n of zero or less gives an empty string.
std::string repeat(const std::string &text, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

// head + middle + tail, built by appending (GCC 12 misreads the operator+
// of a literal and a temporary as an overlapping copy).
std::string around(const char *head, const std::string &middle, const char *tail)
{
    std::string out(head);
    out.append(middle).append(tail);
    return out;
}

// n top-level locals v0 .. v(n-1), one statement each on line 1.
std::string locals(int n)
{
    // Each name is new, so every statement claims one more register; n statements need n
    // registers.
    std::string out;
    for (int i = 0; i < n; ++i)
        out.append("v").append(std::to_string(i)).append(" = 0;");
    return out;
}

} // namespace

// The register limit is probed by raising the number of top-level locals, each of which holds a
// register.
TEST_F(CodegenTest, RegisterLimit)
{
    // 255 registers are fine; the 256th is refused with the function's
    // line, one beyond that the moment it is taken.
    EXPECT_NE(compile(locals(255)), nullptr);
    EXPECT_EQ(errorsOf(locals(256)), "[line 1] Max. register count exceeded\n");
    EXPECT_EQ(errorsOf(locals(257)), "Max. register count exceeded\n");
    // The flag is checked after the 257-local compile, the last one run.
    EXPECT_NE(C->flags & VEZ_CTX_STOP_AT_ONCE, 0u);
    // Temporaries count as well: 254 locals and a call needing two.
    EXPECT_EQ(errorsOf(locals(254) + "\nf(1);"), "[line 1] Max. register count exceeded\n");
}

TEST_F(CodegenTest, ArgumentLimit)
{
    std::string params;
    // The ternary leaves the leading comma off, giving "a0,a1,...,a255": 256 names, one more than
    // the message's maximum of 255.
    for (int i = 0; i < 256; ++i)
        params.append(i ? ",a" : "a").append(std::to_string(i));
    EXPECT_EQ(errorsOf(around("function f(", params, ") {}")), "[line 1] Argument count exceeded (max. 255 arguments)\n");
}

TEST_F(CodegenTest, ConstantLimit)
{
    // Constant indices go up to 65535: 65536 distinct constants fit.
    std::string items;
    // Every item is followed by a comma, so appending "65536" below still yields a well-formed
    // list; the ints 0 to 65535 are 65536 distinct constants.
    for (int i = 0; i < 65536; ++i)
        items.append(std::to_string(i)).append(",");
    EXPECT_NE(compile(around("x = [", items, "];")), nullptr);
    // The extra item 65536 is the 65537th distinct constant, which has no index left.
    EXPECT_EQ(errorsOf(around("x = [", items, "65536];")), "[line 1] Maximum number of constants exceeded\n");
    EXPECT_NE(C->flags & VEZ_CTX_STOP_AT_ONCE, 0u);
}

TEST_F(CodegenTest, ClosureLimit)
{
    // Each assignment captures a distinct name c0 to c255, so the top-level function ends up with
    // 256 closure variables.
    std::string source;
    for (int i = 0; i < 256; ++i)
        source.append("f = function() use(c").append(std::to_string(i)).append(") {};");
    EXPECT_EQ(errorsOf(source), "[line 1] Max. closure count exceeded\n");
}

TEST_F(CodegenTest, DeferredStatementLimit)
{
    // 256 defers in one block compile; one more fails with a message that carries no line prefix.
    EXPECT_NE(compile(around("{", repeat("defer x = 1;", 256), "}")), nullptr);
    EXPECT_EQ(errorsOf(around("{", repeat("defer x = 1;", 257), "}")), "exceeded deferred block limit\n");
    // The stop flag shows that this failure ends the compile at once.
    EXPECT_NE(C->flags & VEZ_CTX_STOP_AT_ONCE, 0u);
}

// Each case wraps a body too long for a jump offset in the named construct and expects that
// construct's own message.
TEST_F(CodegenTest, JumpsBeyondTheirRangeFailTheCompile)
{
    // Each `x = 1;` is one instruction; 32767 of them still fit.
    const std::string fits = repeat("x = 1;", 32760);
    // 32800 statements give at least 32800 instructions, past the 32767 that the comment above
    // says still fit, while fits stays below it.
    const std::string tooLong = repeat("x = 1;", 32800);
    EXPECT_NE(compile(around("while (c) {", fits, "}")), nullptr);
    // Sources are held by value because around returns a new string for each case.
    struct Case {
        std::string source;
        // The message also names the construct, so each case checks which jump overflowed.
        const char *message;
    } cases[] = {
        {around("while (c) {", tooLong, "}"), "[line 1] Max. jump limit exceeded @ while; reduce size of loop"},
        {around("do {", tooLong, "} while (c)"), "[line 1] Max. jump limit exceeded @ do/while; reduce size of loop"},
        {around("for (;;) {", tooLong, "}"), "[line 1] Max. jump limit exceeded @ for; reduce size of loop"},
        {around("foreach (v : a) {", tooLong, "}"), "[line 1] Max. jump limit exceeded @ foreach; reduce size of loop"},
        {around("for i : (3) {", tooLong, "}"), "[line 1] Max. jump limit exceeded @ numeric for; reduce size of loop"},
        {around("if (c) {", tooLong, "}"), "[line 1] Max. jump limit exceeded @ if/else; reduce size of construct"},
        {around("if (c) {} else {", tooLong, "}"), "[line 1] Max. jump limit exceeded @ if/else; reduce size of construct"},
        {around("do { continue; ", tooLong, "} while (c)"),
         "[line 1] Max. jump limit exceeded @ break/continue; reduce size of loops"},
        {around("y = c && (", repeat("x = 1,", 32800), "x);"), "[line 1] Max. jump limit exceeded @ &&; reduce size of expression"},
        {around("y = c || (", repeat("x = 1,", 32800), "x);"), "[line 1] Max. jump limit exceeded @ ||; reduce size of expression"},
        {around("y = c ?? (", repeat("x = 1,", 32800), "x);"), "[line 1] Max. jump limit exceeded @ ??; reduce size of expression"},
        {around("y = 1; y &&= (", repeat("x = 1,", 32800), "x);"),
         "[line 1] Max. jump limit exceeded @ &&=; reduce size of expression"},
        {around("y = if(c, (", repeat("x = 1,", 32800), "x), 0);"),
         "[line 1] Max. jump limit exceeded @ if(); reduce size of expression"},
    };
    // The streamed message identifies the failing case more briefly than the source, which is tens
    // of thousands of characters long.
    for (const Case &c : cases)
        EXPECT_EQ(errorsOf(c.source), std::string(c.message) + "\n") << c.message;
}
