// Replacing every match of a regular expression, with group references in
// the replacement text.
#include <gtest/gtest.h>

#include <string>

#include "vezudozu/regex_fixture.h"

using regex_test::Compiled;

namespace {

struct ReplaceCase {
    const char *pattern;
    const char *modifiers;
    std::string subject;
    std::string replacement;
    std::string expected;
};

const ReplaceCase kReplaceCases[] = {
    {"b", "", "abc", "[$0]", "a[b]c"},
    {"b", "", "abc", "[\\0]", "a[b]c"},
    {"(a)(b)", "", "abab", "\\2\\1", "baba"},
    {"(a)(b)", "", "abab", "$2$1", "baba"},
    {"b", "", "abc", "$$", "a$c"},
    {"b", "", "abc", "\\\\", "a\\c"},
    {"b", "", "abc", "$5", "ac"},          // no such group
    {"(x)?b", "", "abc", "<$1>", "a<>c"},  // a group that took no part
    {"b", "", "abc", "$x\\y$", "a$x\\y$c"},
    {"b", "", "abc", "\\", "a\\c"},
    {"x*", "", "ab", "-", "-a-b"},
    {"x*", "", "", "-", ""},
    {"a", "", "aaa", "", ""},
    {"a", "", "bbb", "x", "bbb"},
    {"A", "i", "aAa", "b", "bbb"},
    {"\\s+", "", "a  b \t c", " ", "a b c"},
    {"(\\w+)@(\\w+)", "", "mail bob@home now", "$2 of $1", "mail home of bob now"},
    {"^.", "m", "ab\ncd", "X", "XbXd"},  // a multi-line '^' takes the break with it
    {"$", "m", "ab\ncd", "!", "ab!\ncd"},
    {"a", "", std::string("a\0a", 3), "b", std::string("b\0b", 3)},
};

class RegexReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplace, ReplacesEveryMatch)
{
    const ReplaceCase &c = GetParam();
    Compiled compiled(c.pattern, c.modifiers);
    ASSERT_NE(compiled.rx, nullptr);
    size_t length = 12345;
    char *out = vez_ReplaceRegex(compiled.rx, c.subject.data(), c.subject.size(), c.replacement.data(),
                                 c.replacement.size(), &length);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, length), c.expected) << c.pattern << " -> " << c.replacement;
    EXPECT_EQ(out[length], '\0');
    vez_DefaultMemFunc(nullptr, out, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RegexReplace, ::testing::ValuesIn(kReplaceCases));

TEST(RegexReplaceLength, OutLengthMayBeNull)
{
    Compiled c("b");
    char *out = vez_ReplaceRegex(c.rx, "abc", 3, "xy", 2, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "axyc");
    vez_DefaultMemFunc(nullptr, out, 0);
}

TEST(RegexReplaceLength, AResultLongerThanTheLimitIsRefused)
{
    Compiled c("x*");
    c.rx->maxOutput = 1000;
    const std::string subject(100, 'a');
    const std::string replacement(20, 'r');
    size_t length = 0;
    EXPECT_EQ(vez_ReplaceRegex(c.rx, subject.data(), subject.size(), replacement.data(), replacement.size(),
                               &length),
              nullptr);
    EXPECT_EQ(c.rx->gaveUp, VEZ_RE_GAVE_UP_OUTPUT);
}

TEST(RegexReplaceLength, ALongReplacementOverManyEmptyMatchesRunsOutOfWork)
{
    // Each empty match reads the whole replacement (references to a group
    // that does not exist, so nothing is written); the work budget stops it
    // long before 2^40 bytes would have been read.
    Compiled c("x*");
    const std::string subject(1 << 20, 'a');
    std::string replacement;
    for (int i = 0; i < (1 << 19); ++i)
        replacement += "$5";
    EXPECT_EQ(vez_ReplaceRegex(c.rx, subject.data(), subject.size(), replacement.data(), replacement.size(),
                               nullptr),
              nullptr);
    EXPECT_EQ(c.rx->gaveUp, VEZ_RE_GAVE_UP_STEPS);
}

} // namespace
