// The screen shown while the client joins a game server: one line of
// status in the middle of the window. Its first frame is presented before
// the connect sequence runs (which blocks that frame); afterwards every
// frame pumps the game connection and hands each message to the
// dispatcher, until the server's spawn message places the local player and
// starts the game screen.
//
//   "Connecting..."            before the connect
//   "Loading..."               connected, waiting for the spawn
//   "Failed to connect"        the connect failed (the screen stays)
//   "Disconnected: <reason>"   the connection closed (the screen stays)
//
// Entered without a pending connect, it shows why the last game ended and
// waits for the window to close.
// Main thread only.
#pragma once

#include <string>

namespace OrvikOnline {

class OrvikClient;

class ConnectingScreen {
public:
    static constexpr const char *kConnecting = "Connecting...";
    static constexpr const char *kLoading = "Loading...";
    static constexpr const char *kFailed = "Failed to connect";
    static constexpr const char *kDisconnected = "Disconnected: ";
    // In a headless run a frame waits this long for the server's bytes, so
    // that a run of N frames gets through the set-up whatever the machine's
    // speed.
    static constexpr int kHeadlessWaitMs = 50;

    explicit ConnectingScreen(OrvikClient &client);

    // One frame; false once the screen is done (the spawn, or running
    // cleared).
    bool frame();
    const std::string &status() const { return m_status; }

private:
    void handleEvents();
    // The spawn ends the screen: true when it came.
    bool handleMessages();
    void draw();

    OrvikClient &m_client;
    std::string m_status;
    bool m_firstFrame;
    bool m_spawned = false;
    float m_frameTime;
};

}  // namespace OrvikOnline
