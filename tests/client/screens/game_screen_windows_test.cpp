// The game screen's GUI windows in a real window (the tests' X display,
// SDL's software renderer), driven by pushed SDL events: Tab opens the
// chat and a typed line sent with Return becomes the player's chat text
// and a script event; F7 opens the player list, and a click on a row opens
// that player's conversation.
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

    // The first row lies just below the "Normal" header of the list's
    // "Players" region.
    ImGuiWindow *players = nullptr;
    for (ImGuiWindow *w : GImGui->Windows)
        if (std::strncmp(w->Name, "Player List/Players", 19) == 0)
            players = w;
    ASSERT_NE(players, nullptr);
    const ImGuiStyle &style = ImGui::GetStyle();
    const int x = static_cast<int>(players->Pos.x + 60);
    const int y = static_cast<int>(players->Pos.y + ImGui::GetFrameHeight() + style.ItemSpacing.y +
                                   ImGui::GetTextLineHeight() / 2);
    // The GUI reads the pointer from SDL's mouse state, which follows the
    // X server's answer to the warp. The tests share one X display, so
    // another test's window may lie over this one for a while: the click
    // is made once the pointer is over this window, and tried again if
    // the row did not get it.
    SDL_Window *sdlWindow = client->gameRenderer()->window;
    for (int attempt = 0; attempt < 5 && !client->findChild("PrivateMessage__42"); ++attempt) {
        int mouseX = -1, mouseY = -1;
        for (int waited = 0; waited < 5000; waited += 10) {
            SDL_RaiseWindow(sdlWindow);
            SDL_WarpMouseInWindow(sdlWindow, x, y);
            SDL_Delay(10);
            SDL_PumpEvents();
            SDL_GetMouseState(&mouseX, &mouseY);
            if (SDL_GetMouseFocus() == sdlWindow && mouseX == x && mouseY == y)
                break;
        }
        ASSERT_TRUE(screen.frame());
        pushButton(SDL_MOUSEBUTTONDOWN, x, y);
        ASSERT_TRUE(screen.frame());
        pushButton(SDL_MOUSEBUTTONUP, x, y);
        ASSERT_TRUE(screen.frame());
    }

    auto *talk = dynamic_cast<PrivateMessageWindow *>(client->findChild("PrivateMessage__42"));
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(talk->nickname(), "Zed");
    ASSERT_EQ(talk->history().size(), 1u);
    EXPECT_EQ(talk->history().front().text, "psst");
    EXPECT_FALSE(client->playerList().find(42)->unread);
}

}  // namespace
