// Link destinations and the link filter.
#include "engine/level/level_link.h"
#include "engine/level/sign.h"

#include <gtest/gtest.h>

using namespace OrvikOnline;

namespace {

// Each case evaluates a text with "playerx" as the keyword that keeps the local value. "30" is
// tile 30, or 480 pixels, and "+2" moves two tiles, from 100 to 132. "playery" does not match the
// keyword, so like "" and "abc" it gives 0.
TEST(LevelLink, DestinationTexts)
{
    struct Case {
        const char *text;
        double local;
        double expected;
    } cases[] = {
        {"playerx", 76, 76}, {"30", 76, 480},   {"30.2", 76, 496},  {"30.0", 76, 480}, {"+2", 100, 132},
        {"-1.5", 100, 84},   {"10-2", 100, 68}, {"", 100, 0},       {"abc", 100, 0},   {"+", 100, 100},
        {"playery", 5, 0},   {" 3", 0, 48},     {"-0.5", 100, 100}, {"1e999", 9, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LevelLink::evaluateDestination(c.text, "playerx", c.local), c.expected) << c.text;
}

// The filter is true for a link and false for a sign, whatever its second argument. setTarget
// stores the level name and destination texts as given.
TEST(LevelLink, TheFilterFindsLinksOnly)
{
    LevelLink link(0, 0, 16, 16, false);
    Sign sign(0, 0, Sign::kTextWidth, Sign::kTextHeight);
    EXPECT_TRUE(isLevelLinkFilter(&link, 0));
    EXPECT_FALSE(isLevelLinkFilter(&sign, 0));
    link.setTarget("house.nw", "playerx", "+3");
    EXPECT_EQ(link.targetLevel().text(), "house.nw");
    EXPECT_EQ(link.destYText().text(), "+3");
}

}  // namespace
