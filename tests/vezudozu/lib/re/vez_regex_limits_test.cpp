// Hostile patterns and subjects: the engine gives up with a reason instead
// of running without end, exhausting memory or the machine stack.
#include <gtest/gtest.h>

#include <string>

#include "vezudozu/regex_fixture.h"

using regex_test::Compiled;

namespace {

struct HostileCase {
    const char *name;
    std::string pattern;
    std::string subject;
    int reason;
};

const HostileCase kHostileCases[] = {
    // Exponential backtracking: every split of the a's is tried.
    {"nested stars", "(a*)*b", std::string(40, 'a'), VEZ_RE_GAVE_UP_STEPS},
    {"nested pluses", "(a+)+b", std::string(40, 'a'), VEZ_RE_GAVE_UP_STEPS},
    {"overlapping alternatives", "(a|a)*b", std::string(40, 'a'), VEZ_RE_GAVE_UP_STEPS},
    {"repeated counted groups", "(a{1,30}){1,30}b", std::string(60, 'a'), VEZ_RE_GAVE_UP_STEPS},
    // Back-references that compare long texts at every try.
    {"back-reference", "(.*)\\1\\1x", std::string(3000, 'a'), VEZ_RE_GAVE_UP_STEPS},
    // An enormous minimum of empty rounds.
    {"huge minimum", "(a?){4000000000}", "b", VEZ_RE_GAVE_UP_STEPS},
    // Very many choice points kept at once.
    {"deep choices", "(a|b)*c", std::string(3000000, 'a'), VEZ_RE_GAVE_UP_STACK},
};

class RegexHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(RegexHostile, GivesUpWithAReason)
{
    const HostileCase &c = GetParam();
    Compiled compiled(c.pattern);
    ASSERT_NE(compiled.rx, nullptr) << c.name;
    EXPECT_EQ(vez_MatchRegex(compiled.rx, c.subject.data(), c.subject.size(), 0), 0) << c.name;
    EXPECT_EQ(compiled.rx->gaveUp, c.reason) << c.name;
    // The captures of a search that gave up are all unset.
    EXPECT_EQ(compiled.rx->captures[0].start, VEZ_RE_UNSET);
    // The budget is spent: later searches with the record find nothing.
    EXPECT_EQ(vez_MatchRegex(compiled.rx, "b", 1, 0), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, RegexHostile, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase> &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (ch == ' ' || ch == '-')
                                     ch = '_';
                             return name;
                         });

TEST(RegexLimits, TheBudgetCoversEverySearchOfOneRecord)
{
    Compiled c("a");
    c.rx->stepsLeft = 12;
    // Each successful search of "a" takes four steps here.
    EXPECT_EQ(vez_MatchRegex(c.rx, "a", 1, 0), 1);
    EXPECT_EQ(vez_MatchRegex(c.rx, "a", 1, 0), 1);
    EXPECT_EQ(vez_MatchRegex(c.rx, "a", 1, 0), 1);
    EXPECT_EQ(c.rx->gaveUp, 0);
    EXPECT_EQ(vez_MatchRegex(c.rx, "a", 1, 0), 0);
    EXPECT_EQ(c.rx->gaveUp, VEZ_RE_GAVE_UP_STEPS);
}

TEST(RegexLimits, OrdinarySearchesStayFarInsideTheDefaults)
{
    // A long text searched everywhere for a class run.
    std::string subject;
    for (int i = 0; i < 20000; ++i)
        subject += "word" + std::to_string(i) + ", ";
    Compiled c("(\\w+)\\d, ");
    size_t offset = 0;
    int matches = 0;
    while (vez_MatchRegex(c.rx, subject.data(), subject.size(), offset)) {
        ++matches;
        offset = c.rx->captures[0].end;
    }
    EXPECT_EQ(matches, 20000);
    EXPECT_EQ(c.rx->gaveUp, 0);
}

TEST(RegexLimits, AGreedyLoopOverAHugeSubjectGivesUpOnItsChoicePoints)
{
    Compiled c("(ab|cd)*x");
    c.rx->maxChoices = 1000;
    std::string subject;
    for (int i = 0; i < 2000; ++i)
        subject += "ab";
    EXPECT_EQ(vez_MatchRegex(c.rx, subject.data(), subject.size(), 0), 0);
    EXPECT_EQ(c.rx->gaveUp, VEZ_RE_GAVE_UP_STACK);
}

} // namespace
