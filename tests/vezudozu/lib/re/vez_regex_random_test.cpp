// Random patterns and subjects (from a fixed seed): whatever a script hands
// the engine, compiling either fails with a known code or gives a program
// whose jumps stay inside it, and searches and replacements end with
// captures that lie inside the subject.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "vezudozu/lib/re/vez_regex.h"
#include "vezudozu/lib/re/vez_regex_internal.h"

namespace {

// Returns a text whose length is drawn evenly from 0 to maxLength inclusive, with each byte drawn
// evenly from the alphabet; the alphabet must not be empty, since the pick's upper bound is its
// size minus one.
std::string randomText(std::mt19937 &rng, const std::string &alphabet, size_t maxLength)
{
    std::uniform_int_distribution<size_t> length(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text(length(rng), ' ');
    for (char &c : text)
        c = alphabet[pick(rng)];
    return text;
}

// Checks the compiled program's shape: group count between 1 and VEZ_RE_MAX_GROUPS, at least three
// instructions, END as the last one, and every target inside the program; an ASSERT here leaves
// only this helper, not the test.
void expectSoundProgram(const vez_Regex *rx, const std::string &pattern)
{
    ASSERT_GE(rx->groupCount, 1) << pattern;
    ASSERT_LE(rx->groupCount, VEZ_RE_MAX_GROUPS) << pattern;
    ASSERT_GE(rx->programLength, 3u) << pattern;
    EXPECT_EQ(vez_regex::kindOf(rx->program[rx->programLength - 1]), vez_regex::END) << pattern;
    for (uint32_t i = 0; i < rx->programLength; ++i) {
        const vez_RegexInstr &in = rx->program[i];
        if (vez_regex::hasTarget(vez_regex::kindOf(in))) {
            EXPECT_LT(vez_regex::targetOf(in), rx->programLength) << pattern << " at " << i;
        }
    }
}

void expectCapturesInside(const vez_Regex *rx, size_t length, size_t offset, const std::string &what)
{
    // The whole match must be set, begin at or after the search offset and begin before the
    // subject's end; a set group only has to be ordered and end within the subject.
    const vez_RegexCapture whole = rx->captures[0];
    ASSERT_NE(whole.start, VEZ_RE_UNSET) << what;
    EXPECT_GE(whole.start, offset) << what;
    EXPECT_LT(whole.start, length) << what;
    for (int g = 0; g < rx->groupCount; ++g) {
        const vez_RegexCapture c = rx->captures[g];
        if (c.start == VEZ_RE_UNSET || c.end == VEZ_RE_UNSET)
            continue;
        EXPECT_LE(c.start, c.end) << what << " group " << g;
        EXPECT_LE(c.end, length) << what << " group " << g;
    }
}

TEST(RegexRandom, CompilingSearchingAndReplacingStaySound)
{
    std::mt19937 rng(20261212);
    // The alphabet mixes metacharacters, digits for counts and back-references, and class escapes,
    // so most syntax paths of the compiler are reached.
    const std::string patternBytes = "ab.()|*+?{}[]^$\\-,0129dDswW";
    const std::string subjectBytes = "aab\n\r-9 ";
    int compiled = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string pattern = randomText(rng, patternBytes, 14);
        // Rounds cycle through "ims", "m" and no modifiers twice, so half the patterns compile
        // without any.
        const char *modifiers = (round % 4 == 0) ? "ims" : (round % 4 == 1 ? "m" : "");
        // Both values are outside the ranges checked below, so the checks pass only if the
        // compiler wrote them.
        int32_t error[2] = {1, -1};
        vez_Regex *rx = vez_CompileRegex(pattern.data(), pattern.size(), modifiers, error, nullptr, nullptr);
        if (!rx) {
            EXPECT_LE(error[0], -1) << pattern;
            EXPECT_GE(error[0], -7) << pattern;
            EXPECT_GE(error[1], 0) << pattern;
            EXPECT_LE(error[1], static_cast<int32_t>(pattern.size())) << pattern;
            continue;
        }
        ++compiled;
        EXPECT_EQ(error[0], 0);
        expectSoundProgram(rx, pattern);
        // One budget covers every search and replacement on this record; once it gives up, the
        // loop stops.
        rx->stepsLeft = 20000;
        for (int s = 0; s < 4 && !rx->gaveUp; ++s) {
            const std::string subject = randomText(rng, subjectBytes, 12);
            const size_t offset = subject.empty() ? 0 : rng() % (subject.size() + 1);
            if (vez_MatchRegex(rx, subject.data(), subject.size(), offset) == 1) {
                expectCapturesInside(rx, subject.size(), offset, pattern + " on " + subject);
            }
            size_t length = 0;
            // The six bytes are '<', "$1", "\0" and '>'.
            char *out = vez_ReplaceRegex(rx, subject.data(), subject.size(), "<$1\\0>", 6, &length);
            if (out) {
                EXPECT_EQ(out[length], '\0');
                vez_DefaultMemFunc(nullptr, out, 0);
            } else {
                // A null result is accepted only when the engine gave up.
                EXPECT_NE(rx->gaveUp, 0) << pattern;
            }
        }
        vez_FreeRegex(rx);
    }
    // The alphabet makes many patterns valid, so searching is exercised.
    EXPECT_GT(compiled, 2000);
}

} // namespace
