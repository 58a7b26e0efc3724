// Splitting chat text into lines and keeping a line inside the view, with
// a measure of 10 px per byte.
#include "client/hooks/chat_text.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvikOnline;

double tenPerByte(const std::string &text)
{
    return 10.0 * static_cast<double>(text.size());
}

TEST(ChatTextTest, WrapsAtTheFirstSpaceAfterTheLimit)
{
    const struct {
        const char *text;
        double limit;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 100, {}},
        {"   ", 100, {"   "}},
        {"ab cd", 100, {"ab cd"}},
        {"abcdefghijklmnop", 50, {"abcdefghijklmnop"}},
        // "abcdef" (60 px) is wider than 50 at the space: it ends there.
        {"abcdef gh ij", 50, {"abcdef", "gh ij"}},
        // Exactly at the limit is not wider.
        {"abcde fg", 50, {"abcde fg"}},
        {"abcdef ", 50, {"abcdef"}},
        {"aaaaaa bbbbbb cc", 50, {"aaaaaa", "bbbbbb", "cc"}},
        // The spaces of a line are measured with it.
        {"ab cd ef gh", 35, {"ab cd", "ef gh"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wrapChatText(c.text, c.limit, tenPerByte), c.lines) << c.text;
}

TEST(ChatTextTest, LineLeftEdges)
{
    const Rectangle view(100, 0, 400, 300);  // 100 .. 500
    const struct {
        double x, width, left;
    } cases[] = {
        {300, 100, 250},   // centred
        {120, 100, 88},    // starts left of the view: min(x - 32, 100)
        {150, 150, 100},   // min(118, 100)
        {480, 100, 412},   // ends right: max(x - w + 32, 500 - w)
        {450, 50, 425},    // centred, ends at 475: stays
        {300, 600, -100},  // wider than the view: the right rule wins
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(chatLineLeft(c.x, c.width, view), c.left) << c.x << " " << c.width;
}

}  // namespace
