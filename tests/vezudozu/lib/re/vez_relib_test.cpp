// The script library "re": its loader, and re_match, re_match_all and
// re_replace called through the native interface as scripts call them.
#include <gtest/gtest.h>

#include <string>

#include "vezudozu/corelib_fixture.h"
#include "vezudozu/loader_checks.h"
#include "vezudozu/lib/re/vez_regex.h"
#include "vezudozu/lib/re/vez_relib.h"
#include "vezudozu/api/vez_native.h"

namespace {

// Each test gets the CoreLibTest context with the "re" library loaded into it.
class ReLibTest : public CoreLibTest {
protected:
    void SetUp() override
    {
        CoreLibTest::SetUp();
        vez_LoadReLibrary(C);
    }

    // Text goes in as a C string and std::string as bytes with an explicit length, so NUL bytes
    // survive; both integer widths go through pushInt.
    void pushArg(const char *text) { vez_PushCString(C, text); }
    void pushArg(const std::string &bytes) { vez_PushBytes(C, bytes.data(), static_cast<int>(bytes.size())); }
    void pushArg(int64_t i) { pushInt(i); }
    void pushArg(int i) { pushInt(i); }

    // Calls fn with the arguments: its result as text (see show), or
    // "no value" when it returned none.
    template <typename... Args>
    std::string run(vez_CFunc fn, Args... args)
    {
        (pushArg(args), ...);
        // The fold pushes the arguments left to right, so they reach fn in the order written.
        const int results = call(fn, static_cast<int>(sizeof...(Args)));
        if (results <= 0)
            return "no value";
        // Only the topmost result is shown, but every result is popped, so the stack returns to
        // its depth before the call and stackSize() can be checked as zero.
        std::string text = show(C->top[-1]);
        vez_Pop(C, results);
        return text;
    }

    // A compact text of a value: null, true, 12, "text", [a, b].
    static std::string show(const vez_Variable &v)
    {
        switch (v.type) {
        case VT_NULL: return "null";
        case VT_BOOL: return v.u.b ? "true" : "false";
        case VT_INT: return std::to_string(v.u.i);
        case VT_STRING: return "\"" + std::string(vez_StringBytes(v.u.s), v.u.s->length) + "\"";
        default: break;
        }
        // Any other type that is not an array shows as "?".
        if (!vez_IsArrayVar(v))
            return "?";
        const vez_ArrayData *a = vez_GetArrayData(v.u.o);
        std::string out = "[";
        for (int32_t i = 0; i < a->size; ++i)
            out += (i ? ", " : "") + show(a->items[i]);
        return out + "]";
    }
};

TEST_F(ReLibTest, LoaderPublishesConstantsFunctionsAndSymbols)
{
    // RE_RETURN_BOTH is the other two flags combined: 1 | 2 = 3.
    const LoaderConstant constants[] = {
        {"RE_RETURN_CAPTURED", 1}, {"RE_RETURN_OFFSETS", 2}, {"RE_RETURN_BOTH", 3}};
    expectIntGlobals(C, constants);
    const LoaderFunction functions[] = {
        {"re_match", vez_re_match}, {"re_match_all", vez_re_match_all}, {"re_replace", vez_re_replace}};
    expectFunctionsPublished(C, functions);
    // Loading the library raises no warning.
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(ReLibTest, MatchTellsWhetherThePatternMatches)
{
    // The character opening the pattern closes it, and modifiers follow the closing one, so
    // "#a/b#" needs no escaping of '/'.
    EXPECT_EQ(run(vez_re_match, "abc", "/b/"), "true");
    EXPECT_EQ(run(vez_re_match, "abc", "/x/"), "false");
    EXPECT_EQ(run(vez_re_match, "abc", "/B/i"), "true");
    EXPECT_EQ(run(vez_re_match, "a/b", "#a/b#"), "true");
    // With offset 1 on "ba", '^' without the m modifier cannot match at index 1, so the result is
    // false.
    EXPECT_EQ(run(vez_re_match, "ba", "/^a/", 0, 1), "false");
    // Only the two low bits of the flags count.
    EXPECT_EQ(run(vez_re_match, "abc", "/b/", 4), "true");
    // A number subject is searched as its text.
    EXPECT_EQ(run(vez_re_match, 1234, "/23/"), "true");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(ReLibTest, MatchReturnsGroupsAsAskedByTheFlags)
{
    // Flag 1 gives texts, 2 gives [start, end] pairs and 3 gives [text, start, end]; the whole
    // match comes first and a group that took no part is null.
    EXPECT_EQ(run(vez_re_match, "abc", "/(a)(x)?/", 1), R"(["a", "a", null])");
    EXPECT_EQ(run(vez_re_match, "abc", "/(a)(x)?/", 2), "[[0, 1], [0, 1], null]");
    EXPECT_EQ(run(vez_re_match, "abc", "/(a)(x)?/", 3), R"([["a", 0, 1], ["a", 0, 1], null])");
    EXPECT_EQ(run(vez_re_match, "abc", "/x/", 3), "false");
    // Flags 7 keep only the low two bits, 3, so both text and offsets are given.
    EXPECT_EQ(run(vez_re_match, "k=v", "/(\\w)=(\\w)/", 7), R"([["k=v", 0, 3], ["k", 0, 1], ["v", 2, 3]])");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(ReLibTest, MatchOffsetsCountFromEitherEnd)
{
    // A negative offset counts from the end: -3 on six bytes is 3. An offset equal to the length
    // is allowed and finds nothing, while 7 or -7 warn and push no value.
    EXPECT_EQ(run(vez_re_match, "abcabc", "/abc/", 2, 1), "[[3, 6]]");
    EXPECT_EQ(run(vez_re_match, "abcabc", "/abc/", 2, -3), "[[3, 6]]");
    EXPECT_EQ(run(vez_re_match, "abcabc", "/abc/", 2, 6), "false");
    EXPECT_EQ(takeMessage(), "");
    EXPECT_EQ(run(vez_re_match, "abcabc", "/abc/", 2, 7), "no value");
    EXPECT_EQ(takeMessage(), "200: re_match(): offset out of bounds");
    EXPECT_EQ(run(vez_re_match, "abcabc", "/abc/", 2, -7), "no value");
    EXPECT_EQ(takeMessage(), "200: re_match(): offset out of bounds");
    EXPECT_EQ(run(vez_re_match_all, "abc", "/a/", 0, 4), "no value");
    EXPECT_EQ(takeMessage(), "200: re_match_all(): offset out of bounds");
}

TEST_F(ReLibTest, MatchAllCountsOrCollectsEveryMatch)
{
    // Without flags the result is the count of matches. With offset 2, the "1" at index 1 is
    // skipped, so only two matches remain.
    EXPECT_EQ(run(vez_re_match_all, "a1b22c333", "/\\d+/"), "3");
    EXPECT_EQ(run(vez_re_match_all, "a1b22c333", "/\\d+/", 1), R"([["1"], ["22"], ["333"]])");
    EXPECT_EQ(run(vez_re_match_all, "a1b22c333", "/\\d+/", 2, 2), "[[[3, 5]], [[6, 9]]]");
    // "x*" matches empty at 0 and 1 but not at the subject's end, giving 2.
    EXPECT_EQ(run(vez_re_match_all, "ab", "/x*/"), "2");
    EXPECT_EQ(run(vez_re_match_all, "ab", "/x*/", 2), "[[[0, 0]], [[1, 1]]]");
    EXPECT_EQ(run(vez_re_match_all, "abc", "/x/"), "0");
    EXPECT_EQ(run(vez_re_match_all, "abc", "/x/", 1), "[]");
    EXPECT_EQ(run(vez_re_match_all, "k1=v1;k2=v2", "/(\\w+)=(\\w+)/", 1),
              R"([["k1=v1", "k1", "v1"], ["k2=v2", "k2", "v2"]])");
    EXPECT_EQ(takeMessage(), "");
    EXPECT_EQ(stackSize(), 0);
}

TEST_F(ReLibTest, ReplaceFillsInGroups)
{
    EXPECT_EQ(run(vez_re_replace, "a-b-c", "/-/", "+"), "\"a+b+c\"");
    EXPECT_EQ(run(vez_re_replace, "a-b-c", "/(\\w)-(\\w)/", "$2-$1"), "\"b-a-c\"");
    EXPECT_EQ(run(vez_re_replace, "a-b-c", "#-#", ""), "\"abc\"");
    // "$$" writes a literal '$' and "\0" the whole match: "cost $5".
    EXPECT_EQ(run(vez_re_replace, "cost 5", "/\\d/", "$$\\0"), "\"cost $5\"");
    // Subjects may hold NUL bytes.
    EXPECT_EQ(run(vez_re_replace, std::string("a\0b", 3), "/b/", "c"), std::string("\"a\0c\"", 5));
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(ReLibTest, BadPatternArgumentsWarnAndReturnNothing)
{
    const struct {
        const char *pattern;
        const char *message;
    } cases[] = {
        {"", "argument 2 (pattern) is empty"},
        {"abc", "unmatched pattern/modifier separator defined at character 0"},
        {"/", "unmatched pattern/modifier separator defined at character 0"},
        {"//", "failed to parse the pattern - expression is effectively empty at character 0"},
        {"/a/x", "failed to parse the pattern - invalid modifier at character 0"},
        {"/a/ix", "failed to parse the pattern - invalid modifier at character 1"},
        {"/a)/", "failed to parse the pattern - unexpected character at character 1"},
        {"/a|/", "failed to parse the pattern - partial (sub-)expression at character 2"},
        {"/[z-a]/", "failed to parse the pattern - invalid range (min > max) at character 2"},
        {"/a{9999999999}/", "failed to parse the pattern - too many digits at character 11"},
        {"/\\1/", "failed to parse the pattern - the specified backreference cannot be used here at character 2"},
    };
    // Each bad pattern must give the same message from all three functions, prefixed with code 200
    // and the function name. Positions count within the pattern body, or within the modifiers for
    // a bad modifier ("ix" puts x at 1).
    for (const auto &c : cases) {
        EXPECT_EQ(run(vez_re_match, "abc", c.pattern), "no value") << c.pattern;
        EXPECT_EQ(takeMessage(), std::string("200: re_match(): ") + c.message);
        EXPECT_EQ(run(vez_re_match_all, "abc", c.pattern), "no value") << c.pattern;
        EXPECT_EQ(takeMessage(), std::string("200: re_match_all(): ") + c.message);
        EXPECT_EQ(run(vez_re_replace, "abc", c.pattern, "x"), "no value") << c.pattern;
        EXPECT_EQ(takeMessage(), std::string("200: re_replace(): ") + c.message);
    }
    // A body one byte over VEZ_RE_MAX_PATTERN fails as too large at character 0.
    const std::string tooLong = "/" + std::string(VEZ_RE_MAX_PATTERN + 1, 'a') + "/";
    EXPECT_EQ(run(vez_re_match, "abc", tooLong), "no value");
    EXPECT_EQ(takeMessage(), "200: re_match(): failed to parse the pattern - expression is too large at character 0");
    EXPECT_EQ(stackSize(), 0);
}

TEST_F(ReLibTest, MissingOrWrongArgumentsWarn)
{
    EXPECT_EQ(run(vez_re_match, "abc"), "no value");
    EXPECT_EQ(takeMessage(), "200: re_match(): argument 2 - expected string, got nothing");
    EXPECT_EQ(run(vez_re_replace, "abc", "/b/"), "no value");
    EXPECT_EQ(takeMessage(), "200: re_replace(): argument 3 - expected string, got nothing");
}

TEST_F(ReLibTest, HostilePatternsWarnInsteadOfHanging)
{
    const std::string subject(40, 'a');
    // The step budget surfaces as "too many steps", and the 3,000,000-byte subject with "(a|b)*c"
    // hits the choice-point limit, shown as "too much backtracking".
    EXPECT_EQ(run(vez_re_match, subject, "/(a*)*b/"), "no value");
    EXPECT_EQ(takeMessage(), "200: re_match(): matching took too many steps and was abandoned");
    EXPECT_EQ(run(vez_re_match_all, subject, "/(a|a)*b/", 3), "no value");
    EXPECT_EQ(takeMessage(), "200: re_match_all(): matching took too many steps and was abandoned");
    EXPECT_EQ(run(vez_re_replace, subject, "/(a+)+b/", "x"), "no value");
    EXPECT_EQ(takeMessage(), "200: re_replace(): matching took too many steps and was abandoned");
    const std::string longSubject(3000000, 'a');
    EXPECT_EQ(run(vez_re_match, longSubject, "/(a|b)*c/"), "no value");
    EXPECT_EQ(takeMessage(), "200: re_match(): matching needed too much backtracking and was abandoned");
    EXPECT_EQ(stackSize(), 0);
}

TEST_F(ReLibTest, MemoryGoesThroughTheEngineAndComesBack)
{
    // The counters live in the shared state, so a rise in allocations shows the replacement drew
    // its memory through the engine's allocator.
    const uint64_t blocksBefore = C->shared->memBlocksInUse;
    const uint64_t allocatedBefore = C->shared->memBlocksAllocated;
    EXPECT_EQ(run(vez_re_replace, "a-b-c", "/(\\w)-(\\w)/", "$2-$1"), "\"b-a-c\"");
    EXPECT_GT(C->shared->memBlocksAllocated, allocatedBefore);
    // A failed compile must also give back what it took; its warning is cleared so it does not
    // leak into later checks.
    EXPECT_EQ(run(vez_re_match, "abc", "/(/"), "no value");
    takeMessage();
    // Only what the calls left to the engine (interned strings) remains.
    EXPECT_LE(C->shared->memBlocksInUse, blocksBefore + 4);
}

} // namespace
