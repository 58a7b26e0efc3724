// The first screen of a start without a file: over the background picture
// "title.png" (read from the current folder; without it the windows show
// on black) one small window with two tabs and an Options button:
//
//   Online   user name, password (masked), nickname, Login: the three
//            texts become the settings and the server list comes next.
//            Return in any of the three fields acts as Login.
//   Offline  a level or world-map file (typed, or chosen with Browse in the
//            system's file-open dialog or, without one, the GUI's own file
//            browser), the start tile (X, Y), Play: the
//            file and tile become the settings and the offline game starts
//            at the tile times 16 in world pixels. A file that cannot be
//            played is refused with its reason in the tab (and one Error:
//            line); the screen stays and the settings keep their file and
//            tile.
//   Options  full screen, vertical sync, the frame-rate limit and how other
//            players' movements are smoothed; Save applies them, writes the
//            settings and closes the window, Close closes it unapplied.
//
// Leaving the screen (after the frame of Login or Play, or when the window
// is closed) writes the settings in every case; what was typed reaches
// them only through Login, Play or Save. With ORVIK_CONNECT the first
// frame acts as Login with the configured texts.
//
// The buttons' work (login, play, browse, saveOptions) is callable without
// drawing; the drawing calls it. Main thread only.
#pragma once

#include "client/platform/file_browser.h"
#include "core/render/image.h"

#include <SDL.h>

#include <array>
#include <map>
#include <memory>
#include <string>

namespace OrvikOnline {

class OrvikClient;

class TitleScreen {
public:
    static constexpr size_t kFieldBytes = 1024;
    static constexpr size_t kFileFieldBytes = 2000;
    // World pixels per tile of the offline start position.
    static constexpr double kTileSize = 16.0;

    using Field = std::array<char, kFieldBytes>;
    // What the windows edit; filled from the settings on entry.
    struct Fields {
        Field username{}, password{}, nickname{};
        std::array<char, kFileFieldBytes> fileName{};
        Field tileX{}, tileY{}, maxFrameRate{};
        bool fullScreen = false;
        bool vsync = false;
        int movementTween = 0;
    };

    explicit TitleScreen(OrvikClient &client);
    ~TitleScreen();
    TitleScreen(const TitleScreen &) = delete;
    TitleScreen &operator=(const TitleScreen &) = delete;

    // One frame; false once the screen is done (Login, Play, or running
    // cleared).
    bool frame();
    // After the last frame: the background goes, the settings are written,
    // and after Play the offline game is prepared.
    void leave();

    // Login: the three texts become the settings; the server list is next.
    void login();
    // Play: the file and start tile become the settings; false (with
    // offlineError() set, the settings unchanged) when the file cannot be
    // played.
    bool play();
    // Browse: the system's file-open dialog; a chosen path fills the file
    // field (cut to whole characters that fit), anything else leaves it (a
    // failure shows in the tab). Without a desktop dialog the GUI's own
    // file browser opens over the screen, at the file field's folder.
    void browse();
    const FileBrowser &fileBrowser() const { return m_browser; }
    // Save in the Options window.
    void saveOptions();

    Fields &fields() { return m_fields; }
    bool optionsOpen() const { return m_optionsOpen; }
    void setOptionsOpen(bool open) { m_optionsOpen = open; }
    const std::string &offlineError() const { return m_offlineError; }
    bool hasBackground() const { return m_background != nullptr; }
    // Where the last frame drew each button, tab and field, in window
    // pixels (by its label): lets tests press them with the mouse.
    const std::map<std::string, SDL_Rect> &widgetRects() const { return m_widgetRects; }

private:
    void handleEvents();
    void draw();
    void drawBackground();
    void drawLoginWindow();
    void drawOnlineTab();
    void drawOfflineTab();
    void drawOptionsWindow();
    void noteItem(const char *label);

    OrvikClient &m_client;
    Fields m_fields;
    std::unique_ptr<Image> m_background;
    FileBrowser m_browser;
    float m_frameTime = 0;
    bool m_optionsOpen = false;
    bool m_focusUsername = true;
    bool m_playPressed = false;
    bool m_done = false;
    bool m_firstFrame = true;
    std::string m_offlineError;
    std::map<std::string, SDL_Rect> m_widgetRects;
};

}  // namespace OrvikOnline
