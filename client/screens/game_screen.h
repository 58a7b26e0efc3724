// The screen on which the game is played. One run of it: enter(), then
// frame() until it returns false, then leave(). OrvikClient::gameScreen
// does exactly that; tests drive the frames themselves.
//
// Work within one frame, in order:
//   online, the server's messages (a closed connection ends the game after
//   the frame and shows why on the server list), input events (to the GUI,
//   and to scripts as Event objects through GAME_EVENT_SYSTEM_EVENT; F5
//   leaves for the server list, F7 opens the player list, Tab opens,
//   focuses or closes the chat),
//   the repeated left mouse button, the paused scripts resumed, the
//   engine's tick and removal pass, online the local player's movement and
//   properties (at most once per game cycle), the camera on the local player, the
//   levels in view made ready, the render target cleared, the view globals
//   published, the tile layers queued (not while the player is dying),
//   every entity in view drawn then animated, GAME_EVENT_DRAW_END, the draw
//   queue replayed, the GUI frame (the chat window, then the player list
//   and the conversations), the wait for a pending level change,
//   present, the window title once a second, frame pacing and the step.
// Main thread only.
#pragma once

#include "core/util/rectangle.h"

#include <SDL.h>

#include <cstdint>
#include <unordered_set>

namespace OrvikOnline {

class Level;
class OrvikClient;

class GameScreen {
public:
    // The camera grows by this much on every side to choose what to queue.
    static constexpr int32_t kViewMargin = 500;
    // The first repeat of a held left mouse button, then the next ones.
    static constexpr uint64_t kMouseRepeatDelayMs = 500;
    static constexpr uint64_t kMouseRepeatIntervalMs = 50;

    explicit GameScreen(OrvikClient &client);

    // Fires GAME_EVENT_PLAYER_INIT with local authority, requests the
    // default animations and images, and sizes the camera.
    void enter();
    // One frame; false once the screen is done (F5, or running cleared).
    bool frame();
    // After the last frame: the next game session, the paused scripts
    // resumed once more, the next screen stored.
    void leave();

    const Rectangle &queryArea() const { return m_query; }
    const std::unordered_set<Level *> &levelsInView() const { return m_levels; }

private:
    // Pumps the game connection and hands every message to the dispatcher;
    // a connection that closed ends the game after this frame.
    void receiveMessages();
    void handleInput();
    void handleKey(const SDL_Event &event);
    // Tab: opens the chat (the player stands), focuses it, or closes it
    // when it has the focus.
    void toggleChat();
    void repeatMouse();
    void runEngine();
    void sendPlayerReport();
    void placeCamera();
    void collectLevels();
    void publishView();
    void queueTileLayers();
    void drawEntities();
    void whiteDrawColour();
    void drawGui();
    void waitForLevelChange();
    void updateTitle();
    // Fires GAME_EVENT_SYSTEM_EVENT with the event, when no GUI widget holds
    // the input and a handler is registered.
    void handToScripts(const SDL_Event &event);

    OrvikClient &m_client;
    float m_frameTime = 0;
    uint32_t m_framesSinceTitle = 0;
    uint32_t m_lastTitleTicks = 0;
    uint32_t m_nextKeepAlive = 0;
    double m_nextSendCycle = 0;
    bool m_leave = false;
    bool m_disconnected = false;
    Rectangle m_query{0, 0, 0, 0};
    std::unordered_set<Level *> m_levels;
};

// Whether a GUI widget holds the input (the GUI library's active item).
bool guiHasInput();

}  // namespace OrvikOnline
