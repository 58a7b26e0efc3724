// The application object: the one OrvikClient of the process. It is the
// game engine with the client's hooks and state (a ClientEngine) and owns
// everything that lives for the whole run: the configuration, the window
// and renderer, the draw queue, the camera, the local player, the GUI
// fonts, the sprite sheet and status image, and the current screen.
//
// The entry function (client/program/) gets it through instance() and
// calls run(): start-up (SDL, cursors, audio, configuration, window and
// renderer, GUI and fonts, the script interface), then the main loop,
// which calls the current screen while the program runs. A screen is a
// member function that runs its own frame loop until it stores the next
// screen or the window is closed (running cleared).
//
// Every screen frame follows one skeleton (beginFrame, clearTarget,
// beforePresent, endFrame): input pushed by the headless seam, the cleared
// render target, the screenshot of the last headless frame, frame pacing
// and the step (length of the frame in 50-ms units, at most 3.0; exactly
// 1.0 per frame in a headless run, without sleeping).
//
// Main thread only. The object is never destroyed by the program; tests
// make their own (the constructor is protected) and destroy them.
#pragma once

#include "client/config/client_config.h"
#include "client/config/config_file.h"
#include "client/gui/chat_box.h"
#include "client/gui/gui_pointer.h"
#include "client/gui/window_control.h"
#include "client/headless/headless_settings.h"
#include "client/hooks/client_engine.h"
#include "core/render/renderer.h"
#include "core/resource/resource_ref.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ImFont;

namespace OrvikOnline {

class Ani;
class ByteBuffer;
class Image;
class Player;
class PlayerList;
class PlayerListWindow;
class Socket;
struct NetworkSession;

// How start-up ended.
enum class StartUpResult {
    Ready,        // the window is open and a screen is stored
    BadSettings,  // a headless setting was wrong (reported)
    NoWindow,     // the window or renderer could not be made (reported)
    // The usage was asked for and printed: nothing more to do.
    Finished,
    // An unknown option, or a file that cannot be played (reported).
    BadCommandLine,
};

// The root of the GUI window tree: its own drawing is the chat window; its
// children are the player list and the conversations.
class OrvikClient : public ClientEngine, public AbstractGuiWindowControl {
public:
    using Screen = void (OrvikClient::*)();

    // Script file run by every offline start, from the current folder.
    static constexpr const char *kOfflineScript = "offlinescript.vez";
    // Start position (world pixels) of an offline game named on the
    // command line.
    static constexpr double kCommandLineStartX = 1000.0;
    static constexpr double kCommandLineStartY = 1000.0;
    // The network id of the offline local player.
    static constexpr int32_t kOfflinePlayerNetworkId = 10000;

    // The one application object: made on first use (thread-safe), never
    // destroyed.
    static OrvikClient *instance();

    ~OrvikClient() override;

    // Start-up, then the main loop; 0 after a normal end or the usage,
    // non-zero when start-up failed or a headless screenshot could not be
    // written (one line on standard error says why).
    int run(int argc, char **argv) override;
    // Start-up alone (run's first half). `args` are the command-line
    // arguments after the program's name.
    StartUpResult startUp(const std::vector<std::string> &args);
    // Calls the current screen while the program runs.
    void mainLoop();

    // Prepares an offline game of the level or world map at `path` with the
    // local player at (x, y) world pixels, and stores the game screen.
    void startOffline(const std::string &path, double x, double y);

    // --- Screens ---
    void titleScreen();
    void serverListScreen();
    void gameScreen();
    // Connects to the join host and port on its first frame (when a connect
    // is pending), pumps the connection until the server's spawn message
    // starts the game screen, and shows why when the connect fails or the
    // server closes the connection.
    void connectingScreen();
    Screen currentScreen() const { return m_currentScreen; }
    void setCurrentScreen(Screen screen) { m_currentScreen = screen; }

    // --- The frame skeleton shared by every screen ---
    // Frame start: pushes the headless input of this frame, returns the
    // performance counter (t0).
    uint64_t beginFrame();
    // Clears the render target to opaque black; the draw colour is white
    // afterwards.
    void clearTarget();
    // Just before the picture is presented: the headless screenshot of the
    // last frame.
    void beforePresent();
    // Sleeps for the rest of the frame time (none in a headless run) and
    // stores the step; ends the run after the headless frame count.
    void endFrame(uint64_t t0, float frameTimeMs);
    // Frames completed since start-up.
    uint64_t framesRun() const { return m_framesRun; }

    // --- State other parts use ---
    bool running() const { return m_running; }
    void stopRunning() { m_running = false; }
    double step() const { return m_step; }
    void setStep(double step) { m_step = step; }
    bool levelChangePending() const { return m_levelChangePending; }
    void setLevelChangePending(bool pending) { m_levelChangePending = pending; }
    uint64_t nextMouseRepeat() const { return m_nextMouseRepeat; }
    void setNextMouseRepeat(uint64_t ms) { m_nextMouseRepeat = ms; }

    ClientConfig &config() { return m_config; }
    // Every setting from the JSON file at `path` (defaults for what it
    // lacks or cannot give); start-up reads CLIENT_CONFIG_FILE.
    void loadConfig(const std::string &path);
    // Writes every setting to `path`, replacing the file; false, with one
    // warning line, when it was not written (the settings stay in memory):
    // it cannot be written, is read-only, or is the file read at start-up
    // and that could not be read.
    bool saveConfig(const std::string &path) const;
    const HeadlessSettings &headless() const { return m_headless; }
    // The window's renderer; null before start-up has opened the window.
    Renderer *gameRenderer() { return m_renderer.get(); }
    Image *statusImage() { return m_statusImage.get(); }
    // SDL's mouse buttons (with those a headless input script holds).
    uint32_t mouseButtons(int *x, int *y) const;
    // The clock of input timing (the held mouse button's repeats), in
    // milliseconds: SDL's, or in a headless run 50 ms of game time per
    // frame, so that a run repeats exactly.
    uint64_t inputTicks() const;

    // --- Online play (client/net/) ---
    // Seconds the connect sequence waits for each TCP connection.
    static constexpr int kConnectTimeoutMs = 10000;
    // UDP bind attempts before the last, unbound socket is kept.
    static constexpr int kUdpBindAttempts = 10;

    // The connect sequence: the game server over TCP (every address the
    // host resolves to, in turn), the UDP socket, the file server at
    // port + 1, then the local player on the main connection with the
    // greeting queued. Ends any earlier online game first. False (with a
    // line saying why) when the host does not resolve or the game server
    // cannot be reached; a missing file server is no failure.
    bool connect(const std::string &host, int32_t port);
    // The server's message of `type`, the reader on its first body byte.
    // Every field read stays within the message.
    void handlePacket(uint8_t type, ByteBuffer &reader);
    // CLIENT_PACKET_LOGIN: the configured user name, the login token and
    // the configured nickname, reliably through the local player.
    void sendLogin();
    // Flushes (datagrams through the UDP socket) and receives the main
    // connection; nothing without one.
    void pumpMainConnection();
    // The next message of the main connection: its type byte in `type`,
    // the message in `message` with the reader on its first body byte.
    // Empty records, which the framing allows, have no type and are
    // skipped. False without a main connection or a whole message waiting.
    bool nextServerMessage(uint8_t &type, ByteBuffer &message);
    // The spawn message: places the local player, registers it and stores
    // the game screen.
    void handleSpawn(ByteBuffer &reader);
    // Ends the online game: the local player leaves the world, the
    // connections and sockets close, the file server is forgotten.
    void endSession();

    NetworkSession *session() { return m_session.get(); }
    Connection *mainConnection() const;
    const Socket *udpSocket() const;
    PlayerList &playerList() { return *m_playerList; }
    // Why the game ended: the server's disconnect message, else the
    // reason the connection closed.
    std::string disconnectText() const;
    const std::string &disconnectReason() const { return m_disconnectReason; }

    // Where the connecting screen connects, and whether it still has to.
    void setJoinServer(const std::string &host, int32_t port);
    const std::string &joinHost() const { return m_joinHost; }
    int32_t joinPort() const { return m_joinPort; }
    bool connectPending() const { return m_connectPending; }
    void setConnectPending(bool pending) { m_connectPending = pending; }
    // The token the web login gave (empty without one).
    std::string loginToken;
    // ORVIK_CONNECT's server is still to be joined the player's way: the
    // title screen submits, the server list joins it by hand.
    bool autoJoinPending = false;

    // The local player's messages go out on its connection.
    void sendOnConnection(Connection &connection, const ByteBuffer &message, bool unreliable) override;

    // --- GUI windows (client/app/chat_line.cpp) ---
    // The chat window (the root control's drawing).
    void draw() override;
    ChatBox &chat() { return m_chat; }
    // A line sent from the chat: the local player's chat text, the player
    // stands, and GAME_EVENT_PLAYER_CHATS gets the player and the line.
    void sendChatLine(const std::string &line);
    // The player list window start-up made (closed); null before.
    PlayerListWindow *playerListWindow() { return m_playerListWindow; }
    // Where the window's own mouse events put the pointer (in a headless
    // run: the input script's events), for the whole run: every screen's
    // event loop feeds it and every GUI frame places the GUI's pointer
    // there (client/gui/gui_frame.h).
    GuiPointer &guiPointer() { return m_guiPointer; }

    // The game screen's entry requests: the default animations and the
    // sprite sheet (asynchronously) and the status image (at once).
    void requestGameImages();

protected:
    // `clock` as for OrvikEngine (tests pass their own).
    explicit OrvikClient(Clock clock = nullptr);

private:
    bool openWindow();
    void setUpGui();
    void setUpScripting();
    void createPlayerListWindow();
    void pushHeadlessInput();
    void updateHeldInput(const ScriptedInput &input);
    // The input script's pointer, for scripts and for the GUI alike.
    void placeScriptMouse(int32_t x, int32_t y);
    // Set-up messages of the game server (client/net/setup_messages.cpp).
    void onServerKey(ByteBuffer &reader);
    void onClientScript(ByteBuffer &reader);
    void onFileList(ByteBuffer &reader);
    void onUdpSetup(ByteBuffer &reader);
    void onDisconnect(ByteBuffer &reader);
    // Runs the server's client script (byte code) with the untrusted-code
    // setting; false when it did not load.
    bool runClientScript(const uint8_t *bytes, size_t length);

    bool m_running = true;
    Screen m_currentScreen = nullptr;
    bool m_levelChangePending = false;
    double m_step = 1.0;
    const uint8_t *m_sdlKeyboardState = nullptr;
    // The renderer goes after everything that holds textures of it.
    std::unique_ptr<Renderer> m_renderer;
    ResourceRef<Image> m_statusImage;
    std::vector<ResourceRef<Ani>> m_defaultAnis;
    bool m_guiReady = false;
    ClientConfig m_config;
    ConfigFile m_configFile;  // where m_config was read from
    uint64_t m_nextMouseRepeat = 0;
    ChatBox m_chat;
    PlayerListWindow *m_playerListWindow = nullptr;  // a child, owned as one
    GuiPointer m_guiPointer;

    // Online play.
    std::unique_ptr<NetworkSession> m_session;
    std::unique_ptr<PlayerList> m_playerList;
    // The local player the connect sequence made, until the spawn registers
    // it with the engine (localPlayer points at it meanwhile).
    std::unique_ptr<Player> m_pendingPlayer;
    std::string m_disconnectReason;
    std::string m_joinHost;
    int32_t m_joinPort = 0;
    bool m_connectPending = false;

    // Headless seam.
    HeadlessSettings m_headless;
    uint64_t m_framesRun = 0;
    bool m_screenshotFailed = false;
    std::vector<uint8_t> m_keyOverlay;  // SDL's keys with the script's held keys
    std::vector<uint8_t> m_heldKeys;    // by scancode
    uint32_t m_heldButtons = 0;
    int32_t m_scriptMouseX = 0;
    int32_t m_scriptMouseY = 0;
};

}  // namespace OrvikOnline
