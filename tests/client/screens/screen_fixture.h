// An application object started in this process without a file (so on the
// title screen) on a real window (the tests' X display, SDL's software
// renderer), in a folder of its own with the program tests' fixture level,
// and helpers that press keys, type and click through pushed SDL events.
// The login service address points at a closed local port unless a test
// sets its own.
#pragma once

#include "client/app/orvik_client.h"
#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace ScreenFixture {

using namespace OrvikOnline;

class TestClient : public OrvikClient {
public:
    TestClient() = default;
};

// A local TCP port nothing listens on (bound, then closed).
inline int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class ScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        previous = std::filesystem::current_path();
        std::filesystem::create_directories(folder.file("levels"));
        for (const char *file : {"levels/field.nw", "levels/pics1.json"})
            std::filesystem::copy_file(std::string(ORVIK_TEST_DATA_DIR) + "/program/" + file, folder.file(file));
        folder.write("offlinescript.vez", "");
        folder.write("clientConfig.json", config());
        std::filesystem::current_path(folder.path());
        setenv("ORVIK_LOGIN_URL", ("http://127.0.0.1:" + std::to_string(closedPort())).c_str(), 1);
        unsetenv("ORVIK_FILE_DIALOG_RESULT");

        client = std::make_unique<TestClient>();
        ASSERT_EQ(client->startUp({}), StartUpResult::Ready);
        // Events of the window's start-up are not this test's.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // The settings file the program starts with.
    virtual std::string config() const
    {
        return R"({"username": "tester", "password": "secret", "nickname": "Testy", "host": "10.0.0.1", "port": 14900})";
    }

    void TearDown() override
    {
        client.reset();
        unsetenv("ORVIK_LOGIN_URL");
        unsetenv("ORVIK_FILE_DIALOG_RESULT");
        std::filesystem::current_path(previous);
    }

    uint32_t windowId() const { return SDL_GetWindowID(client->gameRenderer()->window); }

    void pushKey(SDL_EventType type, SDL_Scancode key)
    {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = windowId();
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key;
        event.key.keysym.sym = SDL_GetKeyFromScancode(key);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    void pushText(const std::string &text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = windowId();
        ASSERT_LT(text.size(), sizeof event.text.text);
        std::memcpy(event.text.text, text.c_str(), text.size() + 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    void pushClose()
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        event.window.windowID = windowId();
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // Presses the left mouse button in the middle of `rect` for one frame
    // and releases it in the next: the pointer's motion there, the press
    // and the release are pushed (the display's own pointer is shared with
    // every test running beside this one: it is not moved). `frame` runs
    // one frame of the screen.
    void click(const SDL_Rect &rect, const std::function<bool()> &frame)
    {
        const int x = rect.x + rect.w / 2;
        const int y = rect.y + rect.h / 2;
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = windowId();
        event.motion.x = x;
        event.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        frame();  // the GUI sees the pointer over the widget
        event = SDL_Event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = windowId();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        frame();
        event.type = SDL_MOUSEBUTTONUP;
        event.button.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    std::string savedConfig() const { return TempFolder::read(folder.file("clientConfig.json")); }

    TempFolder folder;
    std::filesystem::path previous;
    std::unique_ptr<TestClient> client;
};

}  // namespace ScreenFixture
