// Searching with the regular-expression engine: a table of pattern,
// modifiers, subject and offset with the captures the search must give
// ("start-end" per group, "-" unset, "none" for no match).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vezudozu/regex_fixture.h"

using regex_test::Compiled;
using regex_test::search;

namespace {

struct MatchCase {
    const char *pattern;
    const char *modifiers;
    std::string subject;
    size_t offset;
    const char *expected;
};

const MatchCase kMatchCases[] = {
    // Literals, runs and the leftmost match.
    {"b", "", "abc", 0, "1-2"},
    {"bc", "", "abcbc", 2, "3-5"},
    {"x", "", "abc", 0, "none"},
    {"ab*", "", "abbbc", 0, "0-4"},
    {"ab*", "", "ac", 0, "0-1"},
    // Repeats of groups keep the last round.
    {"(a|b)+", "", "a", 0, "0-1,0-1"},
    {"(a|b){2}", "", "ab", 0, "0-2,1-2"},
    {"(a.+){2}", "", "abab", 0, "0-4,2-4"},
    // Empty matches and the end of the subject.
    {"a*", "", "", 0, "none"},
    {"a*", "", "b", 0, "0-0"},
    {"$", "", "abc", 0, "none"},
    {"c$", "", "abc", 0, "2-3"},
    // Anchors, with and without multi-line.
    {"^b", "", "ab", 0, "none"},
    {"^b", "m", "a\nb", 0, "1-3"},
    {"^b", "m", "a\r\nb", 0, "1-4"},
    {"a$", "m", "a\nb", 0, "0-1"},
    {"^a", "", "ba", 1, "none"},
    {"^a", "", "ab", 0, "0-1"},
    // The dot and line breaks.
    {".", "", "\r", 0, "none"},
    {".", "", "\n", 0, "none"},
    {".", "s", "\r", 0, "0-1"},
    {"a.c", "", "abc", 0, "0-3"},
    // Classes.
    {"[]a]", "", "]", 0, "0-1"},
    {"[]a]", "", "a", 0, "0-1"},
    {"[a-]", "", "-", 0, "0-1"},
    {"[-a]", "", "-", 0, "0-1"},
    {"[^a]", "", "ab", 0, "1-2"},
    {"[^]]", "", "]x", 0, "1-2"},
    {"[b-d]+", "", "abcde", 0, "1-4"},
    {"[\\d-z]+", "", "5Az", 0, "0-3"},
    {"[\\]]", "", "]", 0, "0-1"},
    {"[\\D]", "", "xD", 0, "1-2"},
    {"[\\x]", "", "ax", 0, "1-2"},
    {"\\w+", "", "ab_9-", 0, "0-4"},
    {"\\h+", "", " \t\nx", 0, "0-2"},
    {"\\s+", "", " \t\nx", 0, "0-3"},
    {"\\v+", "", "a\n\x0b\r", 0, "1-4"},
    {"\\d+", "", "ab123c", 0, "2-5"},
    {"\\D+", "", "12ab3", 0, "2-4"},
    {"\\W", "", "ab-", 0, "2-3"},
    {"\\S+", "", "  ab ", 0, "2-4"},
    {"\\n", "", "n", 0, "0-1"},
    {"\\.", "", "a.", 0, "1-2"},
    {"a\\*", "", "aa*", 0, "1-3"},
    // Bytes compare unsigned.
    {"[\x80-\xff]", "", "a\xe9", 0, "1-2"},
    // Case-insensitive matching.
    {"A", "i", "a", 0, "0-1"},
    {"[A-C]+", "i", "abc", 0, "0-3"},
    {"(a)\\1", "i", "aA", 0, "0-2,0-1"},
    {"abc", "i", "xABC", 0, "1-4"},
    {"\\W", "i", "k", 0, "none"},
    // Groups that take no part stay unset.
    {"(a)(b)?c", "", "ac", 0, "0-2,0-1,-"},
    {"(a)|b", "", "b", 0, "0-1,-"},
    {"(a", "", "xa", 0, "1-2,-"},
    {"a|(b", "", "b", 0, "0-1,-"},
    {"a|(b", "", "a", 0, "0-1,-"},
    // Eleven groups: only the first nine capture.
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "", "abcdefghijk", 0,
     "0-11,0-1,1-2,2-3,3-4,4-5,5-6,6-7,7-8,8-9"},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j|x)k", "", "abcdefghixk", 0,
     "0-11,0-1,1-2,2-3,3-4,4-5,5-6,6-7,7-8,8-9"},
    // A '?' after a group beyond the ninth applies to that group.
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(xa*)?b", "", "abcdefghib", 0,
     "0-10,0-1,1-2,2-3,3-4,4-5,5-6,6-7,7-8,8-9"},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(x|y)z", "", "abcdefghiyz", 0,
     "0-11,0-1,1-2,2-3,3-4,4-5,5-6,6-7,7-8,8-9"},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(x|y)z", "", "abcdefghixz", 0,
     "0-11,0-1,1-2,2-3,3-4,4-5,5-6,6-7,7-8,8-9"},
    // Counted, lazy and greedy repeats.
    {"a{2,3}", "", "aaaa", 0, "0-3"},
    {"a{2,3}?", "", "aaaa", 0, "0-2"},
    {"a{2,}", "", "aaaa", 0, "0-4"},
    {"a{2}", "", "a", 0, "none"},
    {"a??", "", "a", 0, "0-0"},
    {"a{0}", "", "a", 0, "0-0"},
    {"a+?", "", "aaa", 0, "0-1"},
    {"a*?b", "", "aaab", 0, "0-4"},
    {"<.+>", "", "<a><b>", 0, "0-6"},
    {"<.+?>", "", "<a><b>", 0, "0-3"},
    {"(ab)*c", "", "ababc", 0, "0-5,2-4"},
    {"(ab)*?c", "", "ababc", 0, "0-5,2-4"},
    // The first path that reaches the end wins, not the longest.
    {"(a|ab)(c|bcd)(d*)", "", "abcd", 0, "0-4,0-1,1-4,4-4"},
    {"a|ab", "", "ab", 0, "0-1"},
    {"x|y|z", "", "az", 0, "1-2"},
    // Back-references.
    {"(a+)b\\1", "", "aabaa", 0, "0-5,0-2"},
    {"(a+)b\\1", "", "aaba", 0, "1-4,1-2"},
    {"(a)|\\1b", "", "b", 0, "none"},
    // Loops whose rounds match nothing end instead of repeating forever.
    {"(a*)*", "", "b", 0, "0-0,0-0"},
    {"(a*)+b", "", "aab", 0, "0-3,2-2"},
    {"(a*)*?b", "", "aab", 0, "0-3,0-2"},
    {"(^)*", "", "x", 0, "0-0,0-0"},
    {"(a*){3}b", "", "b", 0, "0-1,0-0"},
    {"(\\s*)*x", "m", "  x", 0, "0-3,2-2"},
    // Starting offsets.
    {"a", "", "aa", 1, "1-2"},
    {"a", "", "aa", 2, "none"},
    {"a", "", "aa", 3, "none"},
};

class RegexMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatch, GivesTheExpectedCaptures)
{
    const MatchCase &c = GetParam();
    EXPECT_EQ(search(c.pattern, c.modifiers, c.subject, c.offset), c.expected)
        << "pattern " << c.pattern << " /" << c.modifiers << " on \"" << c.subject << "\" from " << c.offset;
}

INSTANTIATE_TEST_SUITE_P(Table, RegexMatch, ::testing::ValuesIn(kMatchCases));

TEST(RegexSearch, PatternsAndSubjectsMayHoldNulBytes)
{
    const std::string pattern("a\0b", 3);
    const std::string subject("xa\0b", 4);
    EXPECT_EQ(search(pattern, "", subject), "1-4");
    EXPECT_EQ(search(std::string("[\0]", 3), "", subject), "2-3");
}

TEST(RegexSearch, ACompiledPatternSearchesAgainAndRemembersTheSubject)
{
    Compiled c("(\\d+)");
    ASSERT_NE(c.rx, nullptr);
    EXPECT_EQ(c.rx->groupCount, 2);
    const char first[] = "a12b345";
    ASSERT_EQ(vez_MatchRegex(c.rx, first, 7, 0), 1);
    EXPECT_EQ(c.rx->subject, first);
    EXPECT_EQ(regex_test::captures(c.rx, true), "1-3,1-3");
    ASSERT_EQ(vez_MatchRegex(c.rx, first, 7, 3), 1);
    EXPECT_EQ(regex_test::captures(c.rx, true), "4-7,4-7");
    EXPECT_EQ(vez_MatchRegex(c.rx, "abc", 3, 0), 0);
    EXPECT_EQ(regex_test::captures(c.rx, true), "-,-");
}

TEST(RegexSearch, ALongSubjectWithoutTheFirstByteIsScannedQuickly)
{
    // The scan for the pattern's first byte costs no work budget.
    std::string subject(1 << 22, 'x');
    subject += "needle";
    Compiled c("needle");
    ASSERT_NE(c.rx, nullptr);
    c.rx->stepsLeft = 100;
    ASSERT_EQ(vez_MatchRegex(c.rx, subject.data(), subject.size(), 0), 1);
    EXPECT_EQ(c.rx->captures[0].start, 1u << 22);
    EXPECT_EQ(c.rx->gaveUp, 0);
}

TEST(RegexSearch, LongRepeatsNeedNoMachineStack)
{
    // 200000 rounds with two choice points each: the choices live in the
    // record, not on the machine stack.
    const std::string subject(200000, 'a');
    Compiled c("(a|b)*$");
    ASSERT_NE(c.rx, nullptr);
    ASSERT_EQ(vez_MatchRegex(c.rx, subject.data(), subject.size(), 0), 1);
    EXPECT_EQ(regex_test::captures(c.rx, true), "0-200000,199999-200000");
}

} // namespace
