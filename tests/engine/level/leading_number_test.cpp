// Numbers of the level formats: leading decimals, saturation, no infinity.
#include "engine/level/leading_number.h"

#include <gtest/gtest.h>

#include <limits>

using namespace OrvikOnline;

namespace {

// Each case pairs a word with the int32 that leadingInteger reads and the double that
// leadingNumber reads. "1e999" shows how they differ: the integer stops at the leading 1, while
// the number overflows and gives 0. Eleven-digit words saturate the integer to the int32 limits,
// and "inf", "nan" and "0x10" read as 0 for both.
TEST(LeadingNumber, IsTheLeadingDecimalOfAWord)
{
    struct Case {
        const char *word;
        int32_t integer;
        double number;
    } cases[] = {
        {"12abc", 12, 12.0},
        {"-3", -3, -3.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {" 7", 7, 7.0},
        {"2.5", 2, 2.5},
        {".5", 0, 0.5},
        {"5.", 5, 5.0},
        {"-.5e1", 0, -5.0},
        {"1e3", 1, 1000.0},
        {"1e", 1, 1.0},
        {"inf", 0, 0.0},
        {"nan", 0, 0.0},
        {"0x10", 0, 0.0},
        {"1e999", 1, 0.0},
        {"+4", 4, 4.0},
        {"99999999999", std::numeric_limits<int32_t>::max(), 99999999999.0},
        {"-99999999999", std::numeric_limits<int32_t>::min(), -99999999999.0},
    };
    for (const Case &c : cases) {
        // The word is streamed after each expectation so that a failing case can be told apart
        // from the others.
        EXPECT_EQ(leadingInteger(c.word), c.integer) << c.word;
        EXPECT_EQ(leadingNumber(c.word), c.number) << c.word;
    }
}

}  // namespace
