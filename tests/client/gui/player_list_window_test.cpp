// The player list window and the conversation windows, without a screen:
// messages delivered to the list and to open conversations, opening one
// from a row, the private message sent (its bytes exactly), the bounds on
// what a server can make the lists hold, the blink, and what the windows
// draw as text.
#include "client/gui/player_list_window.h"

#include "client/client_fixture.h"
#include "client/gui/message_limits.h"
#include "client/gui/player_list.h"
#include "client/gui/private_message_window.h"
#include "core/util/byte_buffer.h"
#include "engine/player/player.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ClientTestSupport;
using Bytes = std::vector<uint8_t>;

class Root : public AbstractGuiWindowControl {
public:
    Root() : AbstractGuiWindowControl(nullptr, "") {}
    void draw() override {}
};

// A local player that keeps what it sends.
class Sender : public Player {
public:
    using Player::Player;
    void sendPacket(const ByteBuffer &message, bool unreliable) override
    {
        sent.emplace_back(message.data(), message.data() + message.size());
        reliable.push_back(!unreliable);
    }
    std::vector<Bytes> sent;
    std::vector<bool> reliable;
};

class PlayerListWindowTest : public testing::Test {
protected:
    std::vector<int32_t> order() const
    {
        std::vector<int32_t> ids;
        for (const PlayerListEntry &entry : players.entries())
            ids.push_back(entry.id);
        return ids;
    }
    std::vector<std::string> lines(const PrivateMessageWindow &window) const
    {
        std::vector<std::string> out;
        for (const ConversationLine &line : window.history())
            out.push_back(line.label + ":" + line.text);
        return out;
    }
    // One GUI frame in which the root's children draw.
    void drawFrame()
    {
        ImGui::NewFrame();
        root.updateChildren();
        ImGui::EndFrame();
    }
    // The text one window draws in a frame of its own: the GUI's log of it,
    // which the end of the window hands to the clipboard.
    std::string drawnText(AbstractGuiWindowControl &control)
    {
        static std::string captured;
        captured.clear();
        ImGui::GetIO().SetClipboardTextFn = [](void *, const char *text) { captured += text; };
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        control.draw();
        ImGui::EndFrame();
        return captured;
    }

    GuiContext gui;
    TestClient client;
    Root root;
    PlayerList players{client.resources()};
    PlayerListWindow &window = root.addChild<PlayerListWindow>(players, client, [] { return nullptr; });
};

TEST_F(PlayerListWindowTest, MessagesWaitInTheRowUntilItsConversationOpens)
{
    players.addPlayer(1, "Ann", "");
    players.addPlayer(2, "Bob", "");
    players.addPlayer(3, "Cy", "");
    players.deliverPrivateMessage(3, "hi");
    players.deliverPrivateMessage(3, "there");
    players.deliverPrivateMessage(99, "lost");  // not in the list
    EXPECT_EQ(order(), (std::vector<int32_t>{3, 1, 2})) << "the sender moves to the front";
    const PlayerListEntry &cy = players.entries().front();
    EXPECT_TRUE(cy.unread);
    EXPECT_EQ(cy.pendingMessages, (std::deque<std::string>{"hi", "there"}));
    EXPECT_EQ(root.children().size(), 1u) << "a message opens nothing by itself";

    // The click: a conversation with the waiting lines in red, in order,
    // scrolled to the end; the row is read.
    PrivateMessageWindow &talk = window.openConversation(*players.find(3));
    EXPECT_EQ(talk.controlId(), "PrivateMessage__3");
    EXPECT_EQ(talk.parentControl(), &root);
    EXPECT_EQ(talk.nickname(), "Cy");
    EXPECT_EQ(lines(talk), (std::vector<std::string>{"Cy:hi", "Cy:there"}));
    EXPECT_EQ(talk.history().front().colour, PrivateMessageWindow::kReceivedColour);
    EXPECT_TRUE(talk.scrollRequested());
    EXPECT_FALSE(cy.unread);
    EXPECT_TRUE(cy.pendingMessages.empty());

    // With the conversation open a message goes straight into it.
    players.deliverPrivateMessage(1, "from Ann");
    players.deliverPrivateMessage(3, "again");
    EXPECT_EQ(order(), (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(lines(talk).back(), "Cy:again");
    EXPECT_FALSE(cy.unread);
    EXPECT_TRUE(players.find(1)->unread);

    // A second click focuses it; no second window.
    EXPECT_EQ(&window.openConversation(*players.find(3)), &talk);
    EXPECT_EQ(root.children().size(), 2u);

    // A renamed row keeps the conversation's title.
    ByteBuffer rename;
    writeU8(rename, PlayerList::kNicknameProperty);
    writeStr8(rename, "Cyril");
    players.updatePlayer(3, rename);
    EXPECT_EQ(players.find(3)->nickname, "Cyril");
    EXPECT_EQ(talk.nickname(), "Cy");

    // Closed, its lines are gone; the next message only marks the row.
    talk.requestDestroy();
    drawFrame();
    EXPECT_EQ(window.conversation(3), nullptr);
    players.deliverPrivateMessage(3, "later");
    EXPECT_TRUE(players.find(3)->unread);
    EXPECT_EQ(root.children().size(), 1u);
    PrivateMessageWindow &reopened = window.openConversation(*players.find(3));
    EXPECT_EQ(lines(reopened), std::vector<std::string>{"Cyril:later"});
}

TEST_F(PlayerListWindowTest, EntriesWithTheSameIdActOnTheFirst)
{
    players.addPlayer(4, "four", "");
    players.addPlayer(5, "first", "");
    players.addPlayer(5, "second", "");
    players.deliverPrivateMessage(5, "hey");
    EXPECT_EQ(order(), (std::vector<int32_t>{5, 4, 5}));
    EXPECT_EQ(players.entries().front().nickname, "first");
    EXPECT_TRUE(players.entries().front().unread);
    EXPECT_FALSE(players.entries().back().unread);

    ByteBuffer rename;
    writeU8(rename, PlayerList::kNicknameProperty);
    writeStr8(rename, "renamed");
    players.updatePlayer(5, rename);
    EXPECT_EQ(players.entries().front().nickname, "renamed");
    EXPECT_EQ(players.entries().back().nickname, "second");

    players.removePlayer(5);
    EXPECT_EQ(order(), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(players.entries().back().nickname, "second");
}

TEST_F(PlayerListWindowTest, SendingPutsAGreenLineAndMessage18ThroughTheLocalPlayer)
{
    auto *player = new Sender(nullptr, 0, 0);
    std::unique_ptr<Sender> owned(player);
    client.localPlayer = player;
    players.addPlayer(0x123456, "Far", "");
    PrivateMessageWindow &talk = window.openConversation(*players.find(0x123456));

    EXPECT_FALSE(talk.send()) << "an empty input does nothing";
    EXPECT_TRUE(talk.history().empty());
    EXPECT_TRUE(player->sent.empty());

    std::strcpy(talk.input(), "ok");
    EXPECT_TRUE(talk.send());
    ASSERT_EQ(player->sent.size(), 1u);
    EXPECT_EQ(player->sent[0], (Bytes{18, 0x56, 0x34, 0x12, 2, 0, 0, 'o', 'k'}));
    EXPECT_TRUE(player->reliable[0]);
    EXPECT_EQ(lines(talk), std::vector<std::string>{"You:ok"});
    EXPECT_EQ(talk.history().back().colour, PrivateMessageWindow::kSentColour);
    EXPECT_EQ(talk.input()[0], '\0');

    // Without a local player the line is shown, not sent.
    client.localPlayer = nullptr;
    std::strcpy(talk.input(), "kept");
    EXPECT_TRUE(talk.send());
    EXPECT_EQ(player->sent.size(), 1u);
    EXPECT_EQ(lines(talk).back(), "You:kept");
}

TEST_F(PlayerListWindowTest, AServerCannotMakeTheListsGrowWithoutBound)
{
    players.addPlayer(7, "Spam", "");
    for (int i = 0; i < 1005; ++i)
        players.deliverPrivateMessage(7, "m" + std::to_string(i));
    const PlayerListEntry &spam = *players.find(7);
    ASSERT_EQ(spam.pendingMessages.size(), kMaxKeptLines);
    EXPECT_EQ(spam.pendingMessages.front(), "m5") << "the newest are kept";
    EXPECT_EQ(spam.pendingMessages.back(), "m1004");

    // A huge message is cut to a line the user could have typed, at a whole
    // character ("é" is two bytes and would straddle the cut).
    std::string huge(kMaxLineBytes - 1, 'x');
    huge += "\xC3\xA9tail";
    players.deliverPrivateMessage(7, huge);
    EXPECT_EQ(players.find(7)->pendingMessages.back(), std::string(kMaxLineBytes - 1, 'x'));

    // The waiting lines together stay within the byte bound.
    for (int i = 0; i < 200; ++i)
        players.deliverPrivateMessage(7, std::string(kMaxLineBytes, 'y'));
    size_t bytes = 0;
    for (const std::string &line : players.find(7)->pendingMessages)
        bytes += line.size();
    EXPECT_LE(bytes, kMaxKeptBytes);
    EXPECT_EQ(players.find(7)->pendingMessages.back(), std::string(kMaxLineBytes, 'y'));

    PrivateMessageWindow &talk = window.openConversation(*players.find(7));
    for (int i = 0; i < 1003; ++i)
        players.deliverPrivateMessage(7, "n" + std::to_string(i));
    ASSERT_EQ(talk.history().size(), kMaxKeptLines);
    EXPECT_EQ(talk.history().back().text, "n1002");

    // The list itself: players past the bound are refused with one line
    // each, and the list stays usable.
    for (int32_t id = 100; players.entries().size() < PlayerList::kMaxEntries; ++id)
        players.addPlayer(id, "p", "");
    testing::internal::CaptureStderr();
    players.addPlayer(99999, "late", "");
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(players.entries().size(), PlayerList::kMaxEntries);
    EXPECT_EQ(players.find(99999), nullptr);
    EXPECT_NE(warning.find("Warning: PLAYER_LIST_ADD message: the player list is full"), std::string::npos) << warning;
    players.removePlayer(100);
    players.addPlayer(99999, "late", "");
    EXPECT_NE(players.find(99999), nullptr);
}

TEST(PlayerListBlink, TheStatusIconShowsInTheFirstHalfOfEverySixtyCycles)
{
    PlayerListEntry entry;
    entry.unread = true;
    const struct {
        double cycles;
        bool status;
    } cases[] = {{0, true}, {29.9, true}, {30, false}, {59.5, false}, {60, true}, {95, false}, {121, true}};
    for (const auto &c : cases)
        EXPECT_EQ(showsStatusIcon(entry, c.cycles), c.status) << c.cycles;
    entry.unread = false;
    EXPECT_FALSE(showsStatusIcon(entry, 0));
}

TEST_F(PlayerListWindowTest, NicknamesAndMessagesAreDrawnAsTheyStand)
{
    players.addPlayer(8, "100% %s%n", "");
    PrivateMessageWindow &talk = window.openConversation(*players.find(8));
    players.deliverPrivateMessage(8, "50% off %d");
    drawFrame();  // new windows are laid out first
    const std::string list = drawnText(window);
    EXPECT_NE(list.find("100% %s%n"), std::string::npos) << list;
    const std::string conversation = drawnText(talk);
    EXPECT_NE(conversation.find("Private Message: 100% %s%n"), std::string::npos) << conversation;
    EXPECT_NE(conversation.find("50% off %d"), std::string::npos) << conversation;
}

}  // namespace
