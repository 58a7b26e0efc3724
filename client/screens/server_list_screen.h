// The screen where the user picks a game server. On entry it signs in at
// the web login service (ORVIK_LOGIN_URL, else the default service) with
// the configured user name and password: the reply's token is kept on the
// application object for the game's login message (a failed sign-in keeps
// the token of an earlier one), and its server list fills the table.
//
// Window "Server List": the table (name, players); a selected row shows its
// description and a Join button that joins that server (the settings are
// not written). Below, a host and port typed by hand and their own Join
// button, which stores them in the settings, writes the settings and
// joins. Either Join leads to the connecting screen.
//
// A sign-in that failed (no service, time-out, refused, a malformed reply)
// shows why in red in the window (and once on standard error); the list a
// refusing reply carries is still shown, and the manual join still works.
// A game the server ended shows "Disconnected: <reason>" at the top of the
// window.
//
// With ORVIK_CONNECT the first frame joins that server by hand (once per
// process). The Join buttons' work is callable without drawing; the
// drawing calls it. Main thread only.
#pragma once

#include "client/login/web_login.h"
#include "core/render/image.h"

#include <SDL.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OrvikOnline {

class OrvikClient;

class ServerListScreen {
public:
    static constexpr size_t kHostFieldBytes = 1024;
    static constexpr size_t kPortFieldBytes = 100;
    static constexpr const char *kDisconnected = "Disconnected: ";

    // Fills the manual fields from the settings, reads the background and
    // notes why an online game ended, if one did.
    explicit ServerListScreen(OrvikClient &client);
    ~ServerListScreen();
    ServerListScreen(const ServerListScreen &) = delete;
    ServerListScreen &operator=(const ServerListScreen &) = delete;

    // Signs in at the login service (blocks up to its time-out) and takes
    // the reply.
    void enter();
    // Takes a web login's reply: the token when signed in, the list, the
    // error to show.
    void takeReply(WebLoginReply reply);
    // One frame; false once the screen is done (a Join, or running cleared).
    bool frame();
    // After the last frame: the background goes.
    void leave();

    // Selects a row of the table (-1: none); its description is shown.
    void select(int row);
    // Joins the selected server; false when no row is selected.
    bool joinListed();
    // Joins the typed host and port, which become the settings (written).
    void joinManual();

    const std::vector<ListedServer> &servers() const { return m_servers; }
    int selected() const { return m_selected; }
    const std::string &description() const { return m_description; }
    // Why signing in failed (empty when it did not).
    const std::string &loginError() const { return m_loginError; }
    // "Disconnected: <reason>" after a game the server ended, else empty.
    const std::string &disconnectNotice() const { return m_disconnectNotice; }
    std::array<char, kHostFieldBytes> &hostField() { return m_host; }
    std::array<char, kPortFieldBytes> &portField() { return m_port; }
    // Where the last frame drew each row, button, field and the login
    // error ("loginError"), in window pixels: lets tests press them with
    // the mouse and find what is shown.
    const std::map<std::string, SDL_Rect> &widgetRects() const { return m_widgetRects; }

private:
    void handleEvents();
    void draw();
    void drawBackground();
    void drawWindow();
    void noteItem(const std::string &label);
    void join(const std::string &host, int32_t port);

    OrvikClient &m_client;
    std::vector<ListedServer> m_servers;
    int m_selected = -1;
    std::string m_description;
    std::string m_loginError;
    std::string m_disconnectNotice;
    std::array<char, kHostFieldBytes> m_host{};
    std::array<char, kPortFieldBytes> m_port{};
    std::unique_ptr<Image> m_background;
    float m_frameTime = 0;
    bool m_firstFrame = true;
    bool m_done = false;
    std::map<std::string, SDL_Rect> m_widgetRects;
};

// The decimal port in `text` (leading digits, as atoi reads them), 0 when
// there are none; saturated at the ends of the int range.
int32_t portFromText(const char *text);

}  // namespace OrvikOnline
