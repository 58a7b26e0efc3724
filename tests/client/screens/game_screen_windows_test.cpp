// The game screen's GUI windows in a real window (the tests' X display,
// SDL's software renderer), driven by pushed SDL events: Tab opens the
// chat and a typed line sent with Return becomes the player's chat text
// and a script event; F7 opens the player list, and a click on a row opens
// that player's conversation; clicks pushed as events alone (as an input
// script makes them, the display's own pointer never moved) reach the list,
// the conversation and the chat.
#include "client/screens/game_screen.h"

#include "client/app_fixture.h"
#include "client/client_fixture.h"
#include "client/gui/player_list.h"
#include "client/gui/player_list_window.h"
#include "client/gui/private_message_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

using namespace OrvikOnline;
using namespace AppFixture;

namespace {

class GameWindowsTest : public AppTest {
protected:
    void pushText(const char *text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(client->gameRenderer()->window);
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void pushButton(SDL_EventType type, int x, int y)
    {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(client->gameRenderer()->window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // A key pressed in one frame and released in the next.
    void press(GameScreen &screen, SDL_Scancode key)
    {
        pushKey(SDL_KEYDOWN, key);
        ASSERT_TRUE(screen.frame());
        pushKey(SDL_KEYUP, key);
        ASSERT_TRUE(screen.frame());
    }
    // The left button clicked at (x, y) by pushed events alone, as an input
    // script clicks: the pointer's motion there, the press, the release, a
    // frame each. The display's own pointer is not moved (it is shared with
    // every test running beside this one).
    void click(GameScreen &screen, int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(client->gameRenderer()->window);
        event.motion.x = x;
        event.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        ASSERT_TRUE(screen.frame());
        pushButton(SDL_MOUSEBUTTONDOWN, x, y);
        ASSERT_TRUE(screen.frame());
        pushButton(SDL_MOUSEBUTTONUP, x, y);
        ASSERT_TRUE(screen.frame());
    }
    // The middle of the player list's first row, just below the "Normal"
    // header of its "Players" region.
    static SDL_Point firstPlayerRow()
    {
        ImGuiWindow *players = nullptr;
        for (ImGuiWindow *w : GImGui->Windows)
            if (std::strncmp(w->Name, "Player List/Players", 19) == 0)
                players = w;
        EXPECT_NE(players, nullptr);
        if (!players)
            return SDL_Point{-1, -1};
        const ImGuiStyle &style = ImGui::GetStyle();
        return SDL_Point{static_cast<int>(players->Pos.x + 60),
                         static_cast<int>(players->Pos.y + ImGui::GetFrameHeight() + style.ItemSpacing.y +
                                          ImGui::GetTextLineHeight() / 2)};
    }
    // The middle of the close button on the title bar of the GUI window
    // `name`: a font size square, framed by the frame padding, at the bar's
    // right end.
    static SDL_Point closeButton(const char *name)
    {
        const ImGuiWindow *window = ImGui::FindWindowByName(name);
        EXPECT_NE(window, nullptr) << name;
        if (!window)
            return SDL_Point{-1, -1};
        const ImRect bar = window->TitleBarRect();
        const ImGuiStyle &style = ImGui::GetStyle();
        const float size = ImGui::GetFontSize();
        return SDL_Point{static_cast<int>(bar.Max.x - style.FramePadding.x - size / 2),
                         static_cast<int>(bar.Min.y + style.FramePadding.y + size / 2)};
    }
};

TEST_F(GameWindowsTest, TabOpensTheChatAndReturnSendsTheLine)
{
    ASSERT_TRUE(ClientTestSupport::runScript(client->scriptEngine(), R"(
function onChat(p, line) { probe("chat [" .. line .. "] " .. (p == localPlayer())); }
registerGameEvent(GAME_EVENT_PLAYER_CHATS, onChat);
)"));
    GameScreen screen(*client);
    screen.enter();
    ChatBox &chat = client->chat();
    EXPECT_FALSE(chat.open);

    press(screen, SDL_SCANCODE_TAB);
    EXPECT_TRUE(chat.open);
    ASSERT_TRUE(screen.frame());
    EXPECT_TRUE(chat.focused) << "the field took the keyboard focus";

    log.clear();
    pushText("hello 100%");
    ASSERT_TRUE(screen.frame());
    EXPECT_STREQ(chat.field, "hello 100%");
    press(screen, SDL_SCANCODE_RETURN);
    EXPECT_FALSE(chat.open);
    EXPECT_EQ(client->localPlayer->chat(), "hello 100%");
    EXPECT_EQ(chat.history, std::vector<std::string>{"hello 100%"});
    EXPECT_NE(std::find(log.begin(), log.end(), "chat [hello 100%] true"), log.end());
    // While the field had the input the typing and Return reached no
    // script; Return's release came after the chat had closed.
    std::vector<std::string> reported;
    for (const std::string &line : log)
        if (line.rfind("drawEnd", 0) != 0)
            reported.push_back(line);
    EXPECT_EQ(reported, (std::vector<std::string>{"chat [hello 100%] true", "event 769"}));

    // Tab again opens it; Tab with the field focused closes it.
    press(screen, SDL_SCANCODE_TAB);
    ASSERT_TRUE(screen.frame());
    ASSERT_TRUE(chat.open);
    ASSERT_TRUE(chat.focused);
    press(screen, SDL_SCANCODE_TAB);
    EXPECT_FALSE(chat.open);
}

TEST_F(GameWindowsTest, F7OpensThePlayerListAndAClickOnARowOpensTheConversation)
{
    PlayerListWindow *window = client->playerListWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->controlId(), "PlayerList");
    EXPECT_FALSE(window->isOpen());
    client->playerList().addPlayer(42, "Zed", "");
    client->playerList().deliverPrivateMessage(42, "psst");

    GameScreen screen(*client);
    screen.enter();
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_F7);
    ASSERT_TRUE(screen.frame());
    EXPECT_TRUE(window->isOpen());
    pushKey(SDL_KEYUP, SDL_SCANCODE_F7);
    ASSERT_TRUE(screen.frame());
    ASSERT_TRUE(screen.frame());

    // Pushed events alone make the click.
    const SDL_Point row = firstPlayerRow();
    ASSERT_GE(row.x, 0);
    click(screen, row.x, row.y);

    auto *talk = dynamic_cast<PrivateMessageWindow *>(client->findChild("PrivateMessage__42"));
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(talk->nickname(), "Zed");
    ASSERT_EQ(talk->history().size(), 1u);
    EXPECT_EQ(talk->history().front().text, "psst");
    EXPECT_FALSE(client->playerList().find(42)->unread);
}

TEST_F(GameWindowsTest, PushedClicksCloseTheConversationAndTheListAndMoveTheChatsFocus)
{
    PlayerListWindow *window = client->playerListWindow();
    ASSERT_NE(window, nullptr);
    client->playerList().addPlayer(42, "Zed", "");
    GameScreen screen(*client);
    screen.enter();
    press(screen, SDL_SCANCODE_F7);
    ASSERT_TRUE(window->isOpen());
    window->openConversation(*client->playerList().find(42));
    ASSERT_TRUE(screen.frame());  // the GUI lays new windows out in their first frame
    ASSERT_NE(client->findChild("PrivateMessage__42"), nullptr);

    // The conversation lies over the list; its close button closes it,
    // then the list's own closes the list.
    const SDL_Point closeTalk = closeButton("Private Message: Zed##PrivateMessage__42");
    click(screen, closeTalk.x, closeTalk.y);
    EXPECT_EQ(client->findChild("PrivateMessage__42"), nullptr) << "the click reached the conversation";
    EXPECT_TRUE(window->isOpen());
    const SDL_Point closeList = closeButton("Player List");
    click(screen, closeList.x, closeList.y);
    EXPECT_FALSE(window->isOpen()) << "the click reached the player list";

    // The chat: a click on the game takes its keyboard focus away, a click
    // on its line gives it back.
    press(screen, SDL_SCANCODE_TAB);
    ASSERT_TRUE(screen.frame());
    ChatBox &chat = client->chat();
    ASSERT_TRUE(chat.open);
    ASSERT_TRUE(chat.focused);
    int width = 0, height = 0;
    SDL_GetWindowSize(client->gameRenderer()->window, &width, &height);
    click(screen, width - 5, height / 2);
    EXPECT_FALSE(chat.focused) << "the click on the game reached the GUI";
    click(screen, width / 2, height - 12);
    EXPECT_TRUE(chat.focused) << "the click on the chat line reached it";
    EXPECT_TRUE(chat.open);
}

}  // namespace
