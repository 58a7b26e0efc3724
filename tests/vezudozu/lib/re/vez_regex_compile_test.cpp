// Compiling regular expressions: the error code and offset of every kind of
// bad pattern, the group count, and memory handed back on every path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vezudozu/regex_fixture.h"

using regex_test::Compiled;
using regex_test::search;

namespace {

// A bad pattern with its modifiers, and the error code and offset expected in error[0] and
// error[1].
struct ErrorCase {
    std::string pattern;
    const char *modifiers;
    int code;
    int offset;
};

// The offset marks where the problem lies in the pattern or modifiers. For example, "imsq" fails
// at 3, the unknown q. "a{2,5" fails at 5, its end. "[z-a]" fails at 2, the range end. "a{3,1}"
// fails at 5, the closing brace. With 255 opening parentheses, the last one, at 254, is one too
// many.
const ErrorCase kErrorCases[] = {
    {"a", "x", VEZ_RE_EMODIFIER, 0},
    {"a", "imsq", VEZ_RE_EMODIFIER, 3},
    {"", "", VEZ_RE_EEMPTY, 0},
    {"(", "", VEZ_RE_EEMPTY, 0},
    {"((", "", VEZ_RE_EEMPTY, 0},
    {"a\\", "", VEZ_RE_EPARTIAL, 2},
    {"[ab", "", VEZ_RE_EPARTIAL, 3},
    {"[a-", "", VEZ_RE_EPARTIAL, 3},
    {"[\\", "", VEZ_RE_EPARTIAL, 2},
    {"a{2", "", VEZ_RE_EPARTIAL, 3},
    {"a{2,", "", VEZ_RE_EPARTIAL, 4},
    {"a{2,5", "", VEZ_RE_EPARTIAL, 5},
    {"a{", "", VEZ_RE_EPARTIAL, 2},
    {"a|", "", VEZ_RE_EPARTIAL, 2},
    {"a(", "", VEZ_RE_EPARTIAL, 2},
    {"(a|", "", VEZ_RE_EPARTIAL, 3},
    {"a**", "", VEZ_RE_EUNEXPECTED, 2},
    {"a*??", "", VEZ_RE_EUNEXPECTED, 3},
    {"*a", "", VEZ_RE_EUNEXPECTED, 0},
    {"|a", "", VEZ_RE_EUNEXPECTED, 0},
    {"a||b", "", VEZ_RE_EUNEXPECTED, 2},
    {"()", "", VEZ_RE_EUNEXPECTED, 1},
    {"(a|)", "", VEZ_RE_EUNEXPECTED, 3},
    {"a)", "", VEZ_RE_EUNEXPECTED, 1},
    {"a]", "", VEZ_RE_EUNEXPECTED, 1},
    {"a}", "", VEZ_RE_EUNEXPECTED, 1},
    {"a{,3}", "", VEZ_RE_EUNEXPECTED, 2},
    {"a{3x}", "", VEZ_RE_EUNEXPECTED, 3},
    {"a{3,x}", "", VEZ_RE_EUNEXPECTED, 4},
    {"a{3,4x", "", VEZ_RE_EUNEXPECTED, 5},
    {"^*", "", VEZ_RE_EUNEXPECTED, 1},
    {"a$+", "", VEZ_RE_EUNEXPECTED, 2},
    {"(*)", "", VEZ_RE_EUNEXPECTED, 1},
    {"a|*", "", VEZ_RE_EUNEXPECTED, 2},
    {"[z-a]", "", VEZ_RE_ERANGE, 2},
    {"a{3,1}", "", VEZ_RE_ERANGE, 5},
    {"a{4294967296}", "", VEZ_RE_EDIGITS, 11},
    {"a{1,99999999999}", "", VEZ_RE_EDIGITS, 13},
    {std::string(255, '(') + "a", "", VEZ_RE_EDIGITS, 254},
    {"\\0", "", VEZ_RE_EBACKREF, 2},
    {"\\1", "", VEZ_RE_EBACKREF, 2},
    {"(a)\\2", "", VEZ_RE_EBACKREF, 5},
    {std::string(VEZ_RE_MAX_PATTERN + 1, 'a'), "", VEZ_RE_ETOOBIG, 0},
};

// Parameterized suite: each row of kErrorCases becomes its own test.
class RegexCompileError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RegexCompileError, ReportsCodeAndOffset)
{
    const ErrorCase &c = GetParam();
    Compiled compiled(c.pattern, c.modifiers);
    EXPECT_EQ(compiled.rx, nullptr);
    // Only the first 40 characters are printed, because some patterns are very long.
    EXPECT_EQ(compiled.error[0], c.code) << c.pattern.substr(0, 40);
    EXPECT_EQ(compiled.error[1], c.offset) << c.pattern.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(Table, RegexCompileError, ::testing::ValuesIn(kErrorCases));

// search results list start-end for the whole match, then each group up to the tenth; "-" marks a
// group that is not set, and "none" means no match.
TEST(RegexCompile, AcceptsWhatLooksOddButIsValid)
{
    // 254 groups open at once is the deepest nesting.
    EXPECT_EQ(search(std::string(254, '(') + "a", "", "a"), "0-1,-,-,-,-,-,-,-,-,-");
    EXPECT_EQ(search("(a)\\1", "", "aa"), "0-2,0-1");
    // A back-reference to a group that is still open compiles; it never
    // matches there because the group has no end yet.
    EXPECT_EQ(search("(a\\1)", "", "aa"), "none");
    // 4294967295 is accepted as a bound, while 4294967296 above gives VEZ_RE_EDIGITS.
    EXPECT_EQ(search("a{0,4294967295}", "", "aa"), "0-2");
    EXPECT_EQ(search("x", "", "x"), "0-1");
    EXPECT_EQ(search("^", "m", "\n"), "0-1");
}

TEST(RegexCompile, ModifiersSetTheirFlagsAndNullMeansNone)
{
    Compiled all("a", "sim");
    ASSERT_NE(all.rx, nullptr);
    EXPECT_EQ(all.rx->flags, VEZ_RE_MULTILINE | VEZ_RE_IGNORECASE | VEZ_RE_DOTALL);
    // Null modifiers, a null error array and a null memory function are all accepted.
    vez_Regex *none = vez_CompileRegex("a", 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->flags, 0);
    vez_FreeRegex(none);
}

TEST(RegexCompile, GroupCountIncludesTheWholeMatchAndStopsAtTen)
{
    EXPECT_EQ(Compiled("a").rx->groupCount, 1);
    EXPECT_EQ(Compiled("(a)(b(c))").rx->groupCount, 4);
    // Twelve groups plus the whole match would be thirteen, but the count stops at ten.
    EXPECT_EQ(Compiled("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)").rx->groupCount, 10);
}

// Counts the blocks a memory function has out, and can refuse after a
// number of successful calls.
struct CountingMemory {
    // Blocks currently handed out; it must be back to 0 once everything is freed.
    int live = 0;
    // Large enough to mean no limit unless a test lowers it.
    int allowed = 1 << 30;

    // Works like realloc: size 0 frees the block, and any other size allocates or resizes it.
    static void *fn(void *user, void *block, size_t size)
    {
        auto *self = static_cast<CountingMemory *>(user);
        if (size == 0) {
            if (block) {
                std::free(block);
                --self->live;
            }
            return nullptr;
        }
        // Every request to allocate or resize uses up one allowance, whether the block is new or
        // not. Once the allowance is gone it returns null and leaves the block as it was.
        if (self->allowed-- <= 0)
            return nullptr;
        void *grown = std::realloc(block, size);
        // Only a fresh block adds to live; resizing an existing one does not change the count.
        if (grown && !block)
            ++self->live;
        return grown;
    }
};

TEST(RegexCompile, EveryBlockGoesBackThroughTheCallersMemoryFunction)
{
    CountingMemory mem;
    int32_t error[2];
    vez_Regex *rx = vez_CompileRegex("(a|b)*c[xyz]", 12, "i", error, CountingMemory::fn, &mem);
    ASSERT_NE(rx, nullptr);
    EXPECT_EQ(rx->memFunc, &CountingMemory::fn);
    EXPECT_EQ(rx->userData, &mem);
    // The "i" modifier lets c match C, but "ababC" has no x, y or z after it, so there is no
    // match.
    ASSERT_EQ(vez_MatchRegex(rx, "ababC", 5, 0), 0);
    ASSERT_EQ(vez_MatchRegex(rx, "abaCy", 5, 0), 1);
    size_t length = 0;
    // The replacement buffer comes from the caller's memory function, so the test frees it at 819
    // with a size-0 call.
    char *out = vez_ReplaceRegex(rx, "abcx", 4, "-", 1, &length);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, length), "-");
    CountingMemory::fn(&mem, out, 0);
    vez_FreeRegex(rx);
    // Zero live blocks shows that the regex, its search and its replacement returned every block
    // they took.
    EXPECT_EQ(mem.live, 0);

    // A failed compile leaves nothing behind.
    EXPECT_EQ(vez_CompileRegex("(a|b)*c[", 8, "", error, CountingMemory::fn, &mem), nullptr);
    EXPECT_EQ(error[0], VEZ_RE_EPARTIAL);
    EXPECT_EQ(mem.live, 0);
}

TEST(RegexCompile, RunningOutOfMemoryFailsCleanly)
{
    // Allowing 0 to 11 successful allocations makes each allocation point in compiling and
    // matching fail in turn.
    for (int allowed = 0; allowed < 12; ++allowed) {
        CountingMemory mem;
        mem.allowed = allowed;
        int32_t error[2] = {0, 0};
        vez_Regex *rx = vez_CompileRegex("(ab|cd)+[e-g]x", 14, "", error, CountingMemory::fn, &mem);
        if (!rx) {
            // Compiling without enough memory reports VEZ_RE_ETOOBIG and frees whatever it had
            // taken.
            EXPECT_EQ(error[0], VEZ_RE_ETOOBIG);
            EXPECT_EQ(mem.live, 0);
            continue;
        }
        // Searching with too little memory gives up instead of failing hard.
        const int found = vez_MatchRegex(rx, "abcdfx", 6, 0);
        // With few allowances left, the search either finds the match or sets gaveUp.
        EXPECT_TRUE(found == 1 || rx->gaveUp == VEZ_RE_GAVE_UP_MEMORY) << allowed;
        vez_FreeRegex(rx);
        EXPECT_EQ(mem.live, 0);
    }
}

} // namespace
