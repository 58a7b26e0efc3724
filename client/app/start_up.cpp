// Start-up of the application object, in order: the command line, the headless settings,
// SDL, the scaling hint, the system cursors, the client script functions,
// audio, the Image, Event and Font script types, the configuration, mouse
// and keyboard, the window and renderer, the GUI with its font, style and
// backends, the engine's script interface, the chat font, and the offline
// game of the command line.
#include "client/app/orvik_client.h"

#include "client/app/command_line.h"
#include "client/app/gui_fonts.h"
#include "client/gui/markdown/markdown.h"
#include "client/gui/player_list_window.h"
#include "client/script/client_functions.h"
#include "client/script/event_type.h"
#include "client/script/font_type.h"
#include "client/script/image_type.h"
#include "core/audio/audio_manager.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>

namespace OrvikOnline {

namespace {

// Every SDL subsystem: timer, audio, video, joystick, haptic, game
// controller, events, sensor.
constexpr uint32_t kAllSubsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK |
                                    SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS | SDL_INIT_SENSOR;
// What the program cannot run without.
constexpr uint32_t kNeededSubsystems = SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS;

// Starts SDL; subsystems a machine lacks (no sound card, no joystick
// support) are left out, so that the game still runs, silently.
bool initSdl()
{
    if (SDL_Init(kAllSubsystems) == 0)
        return true;
    if (SDL_Init(kNeededSubsystems) != 0) {
        std::fprintf(stderr, "Error: cannot start SDL: %s\n", SDL_GetError());
        return false;
    }
    for (uint32_t optional :
         {SDL_INIT_AUDIO, SDL_INIT_JOYSTICK, SDL_INIT_HAPTIC, SDL_INIT_GAMECONTROLLER, SDL_INIT_SENSOR})
        if (SDL_InitSubSystem(optional) != 0 && optional == SDL_INIT_AUDIO)
            std::fprintf(stderr, "Warning: no sound: %s\n", SDL_GetError());
    return true;
}

}  // namespace

StartUpResult OrvikClient::startUp(const std::vector<std::string> &args)
{
    // A file that cannot be played, or a wrong option, ends the run before
    // anything opens; so does a request for the usage.
    switch (vetCommandLine(args, kCommandLineStartX, kCommandLineStartY)) {
    case CommandLineVerdict::Play:
        break;
    case CommandLineVerdict::ShowedUsage:
        return StartUpResult::Finished;
    case CommandLineVerdict::Refused:
        return StartUpResult::BadCommandLine;
    }

    // Bad headless settings end the run before anything opens.
    std::string error;
    if (!HeadlessSettings::read(m_headless, error)) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        return StartUpResult::BadSettings;
    }
    // A headless run's GUI sees the input script's pointer, as its scripts do.
    m_guiPointer.scripted = m_headless.active;

    if (!initSdl())
        return StartUpResult::NoWindow;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "best");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    systemCursors.create();
    vez_Context *root = scriptEngine();
    registerClientScriptFunctions(root);

    // Without an audio device the game plays silently.
    if (SDL_WasInit(SDL_INIT_AUDIO) && !AudioManager::instance().open())
        std::fprintf(stderr, "Warning: no sound: the audio device cannot be opened\n");

    registerImageScriptType(root);
    registerInputScriptApi(root);
    registerFontScriptType(root);

    m_step = 1.0;
    loadConfig(CLIENT_CONFIG_FILE);

    SDL_CaptureMouse(SDL_TRUE);
    m_sdlKeyboardState = SDL_GetKeyboardState(&keyboardKeys);
    keyboardState = m_sdlKeyboardState;

    if (!openWindow())
        return StartUpResult::NoWindow;
    renderer = m_renderer->sdlRenderer;
    setUpGui();
    setUpScripting();
    createPlayerListWindow();

    // Without a file, the title screen. ORVIK_CONNECT goes from there the
    // player's way: sign in, then join that server by hand.
    if (args.empty() || !m_headless.connectHost.empty()) {
        autoJoinPending = !m_headless.connectHost.empty();
        setCurrentScreen(&OrvikClient::titleScreen);
        return StartUpResult::Ready;
    }
    startOffline(args.front(), kCommandLineStartX, kCommandLineStartY);
    return StartUpResult::Ready;
}

bool OrvikClient::openWindow()
{
    m_renderer = createRenderer(m_config.windowWidth, m_config.windowHeight, m_config.vsync, m_config.fullScreen);
    if (!m_renderer) {
        std::fprintf(stderr, "Error: cannot open a %dx%d window with a renderer: %s\n", m_config.windowWidth,
                     m_config.windowHeight, SDL_GetError());
        return false;
    }
    SDL_SetWindowTitle(m_renderer->window, "Orvik Online");
    return true;
}

void OrvikClient::setUpGui()
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;

    addGuiFont(kGuiFontFile, 18.0f, io.Fonts->GetGlyphRangesChineseFull());
    initMarkdownConfig();
    setMarkdownResources(&resources());

    ImGui::StyleColorsDark();
    ImGuiStyle &style = ImGui::GetStyle();
    style.Alpha = 0.925f;
    style.WindowRounding = 3.0f;
    style.FrameRounding = 3.0f;
    style.FrameBorderSize = 1.0f;

    ImGui_ImplSDLRenderer_Init(m_renderer->sdlRenderer);
    ImGui_ImplSDL2_InitForSDLRenderer(m_renderer->window);
    m_guiReady = true;
}

void OrvikClient::setUpScripting()
{
    // The script interface of the world: types, constants and functions,
    // the standard libraries. The client is never the server.
    setServer(false);
    initScripting();
    // The chat font comes after the scripts' set-up, as the GUI's own font
    // before it: the atlas keeps its fonts in that order.
    chatFont = addGuiFont(kGuiFontFile, 26.0f, nullptr);
}

void OrvikClient::createPlayerListWindow()
{
    // Closed until F7 opens it.
    m_playerListWindow = &addChild<PlayerListWindow>(*m_playerList, *this, [this] { return statusImage(); });
    m_playerListWindow->setOpen(false);
}

}  // namespace OrvikOnline
