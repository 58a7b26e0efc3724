// The chat line's state: sending lines and browsing the sent ones with the
// up and down keys.
#include "client/gui/chat_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace OrvikOnline;

void type(ChatBox &box, const char *text)
{
    std::strncpy(box.field, text, ChatBox::kFieldSize - 1);
}

// What the field shows after each key, "=" when it stays as it was.
std::vector<std::string> browse(ChatBox &box, const std::string &keys)
{
    std::vector<std::string> shown;
    for (char key : keys) {
        const std::optional<std::string> text = box.browseHistory(key == 'U' ? HistoryKey::Up : HistoryKey::Down);
        shown.push_back(text ? *text : "=");
    }
    return shown;
}

TEST(ChatBox, SentLinesJoinTheHistoryAndEmptyOnesDoNot)
{
    ChatBox box;
    box.open = true;
    type(box, "hello there");
    EXPECT_EQ(box.takeLine(), "hello there");
    EXPECT_FALSE(box.open);
    EXPECT_EQ(box.field[0], '\0');
    EXPECT_EQ(box.history, std::vector<std::string>{"hello there"});
    EXPECT_EQ(box.position, 1u);

    box.open = true;
    EXPECT_EQ(box.takeLine(), "") << "an empty line is still sent";
    EXPECT_FALSE(box.open);
    EXPECT_EQ(box.history.size(), 1u);
}

TEST(ChatBox, UpAndDownWalkTheHistory)
{
    ChatBox box;
    for (const char *line : {"a", "b", "c"}) {
        type(box, line);
        box.takeLine();
    }
    ASSERT_EQ(box.position, 3u);
    struct Case {
        const char *keys;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"UUUU", {"c", "b", "a", "="}},  // stays on the oldest
        {"DD", {"b", "c"}},              // from a: b, c
        {"D", {""}},                     // past the newest: empty
        {"D", {""}},                     // and stays empty
        {"UDU", {"c", "", "c"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(browse(box, c.keys), c.shown) << c.keys;

    ChatBox empty;
    EXPECT_EQ(browse(empty, "UD"), (std::vector<std::string>{"=", ""}));
    EXPECT_EQ(empty.position, 0u);
}

}  // namespace
