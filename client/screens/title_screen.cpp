/*
 * Runs the title screen, whose fields are copied from the client settings when it is built. One
 * frame at a time polls input and draws the background and the GUI windows, which call login,
 * play, browse or saveOptions. Only those four write typed text back into the settings. Login and
 * Play pick the next screen and set m_done, which makes frame() return false at the end of that
 * frame. OrvikClient::titleScreen loops on frame() and then calls leave(), which writes the
 * settings and, only after Play, starts the offline game.
 */
#include "client/screens/title_screen.h"

#include "client/app/orvik_client.h"
#include "client/gui/gui_frame.h"
#include "client/gui/gui_text.h"
#include "client/offline/offline_file_check.h"
#include "client/platform/file_dialog.h"
#include "client/screens/title_background.h"
#include "core/resource/safe_file_name.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace OrvikOnline {

namespace {

// One size for both the login and the options window; it is applied only the first time each
// window appears.
const ImVec2 kWindowSize(250, 250);
constexpr float kFieldX = 100;
constexpr float kOptionX = 120;
const ImVec4 kGreen(0, 1, 0, 1);
const ImVec4 kErrorColour(1, 0.4f, 0.4f, 1);

// Motion tweening's values and what the tooltip says of them.
struct TweenChoice {
    const char *label;
    int value;
    const char *help;
};
// The order here is the order of the radio buttons and tooltip lines. Each button stores its
// value, not its index, so "Ahead" stores 2 and "Behind" stores 1.
constexpr TweenChoice kTweenChoices[] = {
    {"None", 0, "No motion tweening is used for player movements. Looks the worse."},
    {"Ahead", 2,
     "Other players will be set to their newest position and continue moving smoothly in that direction. Can be "
     "jerky."},
    {"Behind", 1,
     "Others players will be set to their previous position and will move smoothly to their newest position. Looks "
     "best. Has more latency."},
};

// The standard decimal conversion: text that is no number gives 0.
double readNumber(const char *text)
{
    // strtod reads a leading number: "12.5abc" gives 12.5 and "abc" gives 0. Infinities and NaN
    // ("inf", "1e999") also become 0, so later arithmetic stays finite.
    const double value = std::strtod(text, nullptr);
    return std::isfinite(value) ? value : 0.0;
}

// A number truncated to a whole int (saturated at the ends of the range).
int32_t truncateToInt(double value)
{
    // The bounds are checked before the cast because casting an out-of-range double to int is
    // undefined: 1e10 gives INT32_MAX, -1e10 gives INT32_MIN, and 59.9 gives 59.
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

template <size_t N>
void fill(std::array<char, N> &field, const std::string &text)
{
    // Passing N bounds the copy by the field's own size, so a long setting cannot overrun the GUI
    // buffer.
    copyToTextBuffer(field.data(), N, text);
}

template <size_t N>
std::string text(const std::array<char, N> &field)
{
    // strnlen is bounded by N, so a field whose text fills the whole buffer without a terminator
    // still yields at most N bytes.
    return std::string(field.data(), strnlen(field.data(), N));
}

}  // namespace

TitleScreen::TitleScreen(OrvikClient &client) : m_client(client)
{
    const ClientConfig &config = client.config();
    fill(m_fields.username, config.username);
    fill(m_fields.password, config.password);
    fill(m_fields.nickname, config.nickname);
    fill(m_fields.fileName, config.offlineLevel);
    // "%f" writes six decimals (3 becomes "3.000000"), and readNumber reads that back unchanged.
    std::snprintf(m_fields.tileX.data(), kFieldBytes, "%f", config.offlineStartX);
    std::snprintf(m_fields.tileY.data(), kFieldBytes, "%f", config.offlineStartY);
    std::snprintf(m_fields.maxFrameRate.data(), kFieldBytes, "%d", config.maxFrameRate);
    m_fields.fullScreen = config.fullScreen;
    m_fields.vsync = config.vsync;
    m_fields.movementTween = config.movementTween;
    // The frame time is taken once; saveOptions replaces it only when a positive limit is saved.
    m_frameTime = config.frameTime();

    // Null without a renderer or without the file; drawBackground then draws nothing.
    m_background = loadTitleBackground(client.gameRenderer());
}

TitleScreen::~TitleScreen() = default;

bool TitleScreen::frame()
{
    // The start stamp from beginFrame goes back to endFrame together with m_frameTime, which paces
    // the loop.
    const uint64_t t0 = m_client.beginFrame();
    handleEvents();
    draw();
    // ORVIK_CONNECT goes the player's way: the configured texts are
    // submitted at once.
    if (m_firstFrame && m_client.autoJoinPending && !m_done)
        login();
    m_firstFrame = false;
    m_client.endFrame(t0, m_frameTime);
    // This is also false after handleEvents called stopRunning.
    return m_client.running() && !m_done;
}

void TitleScreen::leave()
{
    m_background.reset();
    // The settings are written however the screen ends: Login, Play or a closed window.
    m_client.saveConfig(CLIENT_CONFIG_FILE);
    // m_playPressed tells Play apart from Login, because both set m_done.
    if (m_playPressed) {
        const ClientConfig &config = m_client.config();
        // Tiles become world pixels here, so tile (3, 5) starts at (48, 80).
        m_client.startOffline(config.offlineLevel, config.offlineStartX * kTileSize, config.offlineStartY * kTileSize);
    }
}

void TitleScreen::login()
{
    ClientConfig &config = m_client.config();
    config.username = text(m_fields.username);
    config.password = text(m_fields.password);
    config.nickname = text(m_fields.nickname);
    // Only the next screen is recorded here. The loop ends when frame() sees m_done.
    m_client.setCurrentScreen(&OrvikClient::serverListScreen);
    m_done = true;
}

bool TitleScreen::play()
{
    // The file and tile become the settings only once the file is known to
    // play: a refused one is never written back.
    const std::string file = text(m_fields.fileName);
    const double tileX = readNumber(m_fields.tileX.data());
    const double tileY = readNumber(m_fields.tileY.data());
    std::string reason;
    // The file is checked with the start position in pixels; on refusal the settings keep their
    // previous file and tile.
    if (!checkOfflineFile(file, tileX * kTileSize, tileY * kTileSize, reason)) {
        m_offlineError = "Cannot play this file: " + reason;
        std::fprintf(stderr, "Error: cannot play '%s': %s\n", printableName(file).c_str(), reason.c_str());
        return false;
    }
    ClientConfig &config = m_client.config();
    config.offlineLevel = file;
    config.offlineStartX = tileX;
    config.offlineStartY = tileY;
    m_offlineError.clear();
    m_playPressed = true;
    m_client.setCurrentScreen(&OrvikClient::gameScreen);
    m_done = true;
    return true;
}

void TitleScreen::browse()
{
    // Without a desktop dialog the GUI's browser opens at the typed path's folder. A bare file
    // name has an empty parent path.
    if (!desktopFileDialogAvailable()) {
        const std::filesystem::path file(text(m_fields.fileName));
        m_browser.open(file.parent_path());
        return;
    }
    std::string path;
    // On Cancelled the field and any earlier error text stay as they were.
    switch (openFileDialog(path)) {
    case FileDialogResult::Chosen:
        fill(m_fields.fileName, path);
        break;
    case FileDialogResult::Cancelled:
        break;
    case FileDialogResult::Error:
        m_offlineError = "Browse: " + fileDialogLastError();
        std::fprintf(stderr, "Warning: file dialog: %s\n", fileDialogLastError().c_str());
        break;
    }
}

void TitleScreen::saveOptions()
{
    ClientConfig &config = m_client.config();
    config.vsync = m_fields.vsync;
    // "abc" gives 0 and "60.7" gives 60. A limit of 0 or less leaves m_frameTime untouched.
    config.maxFrameRate = truncateToInt(readNumber(m_fields.maxFrameRate.data()));
    config.fullScreen = m_fields.fullScreen;
    config.movementTween = m_fields.movementTween;
    // The next screen reads the frame time anew; this one keeps its own
    // unless a limit was given.
    if (config.maxFrameRate > 0)
        m_frameTime = config.frameTime();

    // Without a renderer only the settings change and are saved.
    if (Renderer *renderer = m_client.gameRenderer()) {
        SDL_Window *window = renderer->window;
        const bool isFullScreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
        if (config.fullScreen) {
            // The windowed size is kept for the way back (not overwritten
            // by the full-screen size when saved twice).
            if (!isFullScreen)
                SDL_GetWindowSize(window, &renderer->width, &renderer->height);
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowFullscreen(window, 0);
            // This restores the size stored when full screen was entered.
            SDL_SetWindowSize(window, renderer->width, renderer->height);
        }
        SDL_RenderSetVSync(renderer->sdlRenderer, config.vsync ? 1 : 0);
    }
    m_client.saveConfig(CLIENT_CONFIG_FILE);
    m_optionsOpen = false;
}

void TitleScreen::handleEvents()
{
    // A true result ends the run; running() then turns false, so frame() returns false.
    if (pollGuiScreenEvents(m_client.guiPointer()))
        m_client.stopRunning();
}

void TitleScreen::draw()
{
    Renderer *renderer = m_client.gameRenderer();
    // The target is cleared, then the background is drawn, then the GUI, so the windows appear
    // over the picture.
    m_client.clearTarget();
    drawBackground();
    // The widget rects are cleared only when a GUI frame begins, so without one the previous
    // frame's rects remain.
    if (renderer && beginGuiFrame(m_client.renderer, m_client.guiPointer())) {
        m_widgetRects.clear();
        drawLoginWindow();
        if (m_optionsOpen)
            drawOptionsWindow();
        std::string chosen;
        // The browser is drawn every frame; a path picked in it fills the file field.
        if (m_browser.draw(chosen) == FileDialogResult::Chosen)
            fill(m_fields.fileName, chosen);
        endGuiFrame();
    }
    m_client.beforePresent();
    if (renderer)
        SDL_RenderPresent(renderer->sdlRenderer);
}

void TitleScreen::drawBackground()
{
    drawTitleBackground(m_client.gameRenderer(), m_background.get());
}

void TitleScreen::noteItem(const char *label)
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // Each label's rect is overwritten every frame, with its edges truncated to whole pixels.
    m_widgetRects[label] = SDL_Rect{int(min.x), int(min.y), int(max.x - min.x), int(max.y - min.y)};
}

void TitleScreen::drawLoginWindow()
{
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowSize(kWindowSize, ImGuiCond_Once);
    // ImGuiCond_Always re-centres the window every frame, so it follows window resizes; the 0.5
    // pivot puts its middle at the centre.
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Login", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize)) {
        if (ImGui::BeginTabBar("MyTabBar")) {
            const bool online = ImGui::BeginTabItem("Online");
            // The rect is recorded after BeginTabItem, so a tab's header is noted even while the
            // tab is not selected.
            noteItem("Online");
            if (online) {
                drawOnlineTab();
                ImGui::EndTabItem();
            }
            const bool offline = ImGui::BeginTabItem("Offline");
            noteItem("Offline");
            if (offline) {
                drawOfflineTab();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
        ImGui::Separator();
        if (ImGui::Button("Options##options"))
            m_optionsOpen = true;
        noteItem("Options");
    }
    ImGui::End();
}

void TitleScreen::drawOnlineTab()
{
    // With this flag InputText returns true only on Return, so submitted means Return in a field
    // or a Login click.
    const ImGuiInputTextFlags enter = ImGuiInputTextFlags_EnterReturnsTrue;
    bool submitted = false;
    ImGui::TextUnformatted("Username:");
    ImGui::SameLine(kFieldX);
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The user-name field takes the keyboard focus once, on the tab's first drawing.
    if (m_focusUsername) {
        ImGui::SetKeyboardFocusHere();
        m_focusUsername = false;
    }
    // "|=" keeps every later field drawn even when an earlier one already submitted.
    submitted |= ImGui::InputText("##username", m_fields.username.data(), kFieldBytes, enter);
    noteItem("username");
    ImGui::TextUnformatted("Password:");
    ImGui::SameLine(kFieldX);
    ImGui::SetNextItemWidth(-FLT_MIN);
    submitted |=
        ImGui::InputText("##password", m_fields.password.data(), kFieldBytes, enter | ImGuiInputTextFlags_Password);
    noteItem("password");
    ImGui::TextUnformatted("Nickname:");
    ImGui::SameLine(kFieldX);
    ImGui::SetNextItemWidth(-FLT_MIN);
    submitted |= ImGui::InputText("##nickname", m_fields.nickname.data(), kFieldBytes, enter);
    noteItem("nickname");
    ImGui::NewLine();
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 50);
    submitted |= ImGui::Button("Login##loginButton", ImVec2(50, 0));
    noteItem("Login");
    // !m_done prevents a second login in a frame where one already happened.
    if (submitted && !m_done)
        login();
}

void TitleScreen::drawOfflineTab()
{
    ImGui::TextUnformatted("File:");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##fileName", m_fields.fileName.data(), kFileFieldBytes);
    noteItem("fileName");
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 60);
    if (ImGui::Button("Browse##browse", ImVec2(60, 0)))
        browse();
    noteItem("Browse");

    // The top is saved so the Play button beside the tile fields starts level with them. Its
    // height, one label line plus one field, spans both rows.
    const float top = ImGui::GetCursorPosY();
    ImGui::BeginGroup();
    ImGui::TextUnformatted("Tile X:");
    ImGui::SetNextItemWidth(60);
    ImGui::InputText("##x", m_fields.tileX.data(), kFieldBytes, ImGuiInputTextFlags_CharsDecimal);
    noteItem("x");
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::TextUnformatted("Tile Y:");
    ImGui::SetNextItemWidth(60);
    ImGui::InputText("##y", m_fields.tileY.data(), kFieldBytes, ImGuiInputTextFlags_CharsDecimal);
    noteItem("y");
    ImGui::EndGroup();
    ImGui::SameLine(160);
    ImGui::SetCursorPosY(top);
    const float height = ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeight();
    // play()'s result is not needed here; a refusal shows through m_offlineError below.
    if (ImGui::Button("Play##playButton", ImVec2(-FLT_MIN, height)) && !m_done)
        play();
    noteItem("Play");
    if (!m_offlineError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
        ImGui::TextWrapped("%s", m_offlineError.c_str());
        ImGui::PopStyleColor();
    }
}

void TitleScreen::drawOptionsWindow()
{
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowSize(kWindowSize, ImGuiCond_Once);
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Options", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize)) {
        ImGui::TextUnformatted("Full Screen:");
        ImGui::SameLine(kOptionX);
        ImGui::Checkbox("##fullscreen", &m_fields.fullScreen);
        noteItem("fullscreen");
        ImGui::TextUnformatted("VSync:");
        ImGui::SameLine(kOptionX);
        ImGui::Checkbox("##vsync", &m_fields.vsync);
        noteItem("vsync");
        ImGui::TextUnformatted("Max FPS:");
        ImGui::SameLine(kOptionX);
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputText("##maxFrameRate", m_fields.maxFrameRate.data(), kFieldBytes, ImGuiInputTextFlags_CharsDecimal);
        noteItem("maxFrameRate");

        ImGui::TextUnformatted("Motion Tweening:");
        // The tooltip explains all three choices whenever the label is hovered.
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            for (const TweenChoice &choice : kTweenChoices) {
                ImGui::TextColored(kGreen, "%s: ", choice.label);
                ImGui::SameLine(80);
                ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 300);
                ImGui::TextUnformatted(choice.help);
                ImGui::PopTextWrapPos();
            }
            ImGui::EndTooltip();
        }
        for (size_t i = 0; i < std::size(kTweenChoices); ++i) {
            if (i > 0)
                ImGui::SameLine();
            // RadioButton writes the choice's value into movementTween when it is clicked.
            ImGui::RadioButton(kTweenChoices[i].label, &m_fields.movementTween, kTweenChoices[i].value);
            noteItem(kTweenChoices[i].label);
        }

        // Close and Save share the last 100 pixels of the row, with Save filling what Close
        // leaves.
        ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 100);
        if (ImGui::Button("Close##close"))
            m_optionsOpen = false;
        noteItem("Close");
        ImGui::SameLine();
        if (ImGui::Button("Save##save", ImVec2(-FLT_MIN, 0)))
            saveOptions();
        noteItem("Save");
    }
    ImGui::End();
}

}  // namespace OrvikOnline

namespace OrvikOnline {

void OrvikClient::titleScreen()
{
    // The screen lives only for this loop; leave() runs once, after the last frame.
    TitleScreen screen(*this);
    while (screen.frame()) {
    }
    screen.leave();
}

}  // namespace OrvikOnline
