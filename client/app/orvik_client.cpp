#include "client/app/orvik_client.h"

#include "client/gui/font_texture.h"
#include "client/gui/player_list.h"
#include "client/headless/screenshot.h"
#include "client/net/connection.h"
#include "client/net/network_session.h"
#include "core/ani/ani.h"
#include "core/render/image.h"
#include "engine/player/player.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>
#include <mutex>

namespace OrvikOnline {

OrvikClient *OrvikClient::instance()
{
    // Made once, by whichever thread asks first; never destroyed (worker
    // threads may still reach it while the process ends).
    static OrvikClient *client = new OrvikClient();
    return client;
}

OrvikClient::OrvikClient(Clock clock)
    : ClientEngine(std::move(clock)), AbstractGuiWindowControl(nullptr, std::string()),
      m_playerList(std::make_unique<PlayerList>(resources()))
{
}

OrvikClient::~OrvikClient()
{
    // Only tests destroy a client. The windows go first (they draw the
    // player list and hold its hook); then the online game's sockets
    // close; the engine deletes the registered players itself.
    destroyChildren();
    m_playerListWindow = nullptr;
    localPlayer = nullptr;
    endSession();
    m_playerList.reset();
    // Images hold textures of the renderer: they go first, while the
    // renderer still exists.
    m_statusImage.reset();
    spriteSheet.reset();
    m_defaultAnis.clear();
    drawQueue.clear();
    if (m_guiReady) {
        ImGui_ImplSDL2_Shutdown();
        ImGui_ImplSDLRenderer_Shutdown();
        destroyGuiFontTextures();
        ImGui::DestroyContext();
    }
}

int OrvikClient::run(int argc, char **argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    const StartUpResult started = startUp(args);
    if (started == StartUpResult::Finished)
        return 0;
    if (started != StartUpResult::Ready)
        return 1;
    mainLoop();
    // No thread outlives the program: the online game's file-server thread
    // and sockets end, then the resource loader.
    endSession();
    resources().stopLoader();
    // A headless run whose screenshot could not be written did not do what
    // it was asked.
    return m_screenshotFailed ? 1 : 0;
}

void OrvikClient::mainLoop()
{
    while (m_running && m_currentScreen)
        (this->*m_currentScreen)();

    // Every screen that ends the program leaves the settings written back
    // (the title screen does it when it is left; offline games started from
    // the command line have no title screen to leave).
    saveConfig(CLIENT_CONFIG_FILE);

    if (m_headless.active) {
        // What a headless run's caller checks, on standard error beside the
        // engine's other messages.
        const char *title = m_renderer ? SDL_GetWindowTitle(m_renderer->window) : "";
        std::fprintf(stderr, "Info: frames run: %llu\n", static_cast<unsigned long long>(m_framesRun));
        std::fprintf(stderr, "Info: window title: %s\n", title);
        if (localPlayer) {
            const Level *level = localPlayer->getLevel();
            std::fprintf(stderr, "Info: local player: level %s, x %g, y %g, network id %d, hearts %g of %lld\n",
                         level ? localPlayer->getLevelName().c_str() : "(none)", localPlayer->getX(),
                         localPlayer->getY(), localPlayer->getNetworkId(),
                         localPlayer->getStatReal(hashString("hearts"), 0.0),
                         static_cast<long long>(localPlayer->getStatInt(hashString("fullHearts"))));
        }
        std::fflush(stderr);
    }
    std::fflush(stdout);
}

uint32_t OrvikClient::mouseButtons(int *x, int *y) const
{
    uint32_t buttons = SDL_GetMouseState(x, y);
    if (m_heldButtons || m_headless.active) {
        buttons |= m_heldButtons;
        if (x)
            *x = m_scriptMouseX;
        if (y)
            *y = m_scriptMouseY;
    }
    return buttons;
}

void OrvikClient::sendOnConnection(Connection &connection, const ByteBuffer &message, bool unreliable)
{
    connection.sendPacket(message, unreliable);
}

uint64_t OrvikClient::inputTicks() const
{
    if (m_headless.active)
        return (m_framesRun + 1) * 50;
    return SDL_GetTicks64();
}

void OrvikClient::requestGameImages()
{
    static const char *const defaultAnis[] = {"idle.gani",  "walk.gani", "jump.gani", "swim.gani", "grab.gani",
                                              "carry.gani", "hurt.gani", "lift.gani", "lay.gani",  "sword.gani",
                                              "push.gani",  "sit.gani",  "pull.gani"};
    // Held for the rest of the process: these stay loaded.
    for (const char *name : defaultAnis)
        m_defaultAnis.push_back(resources().get<Ani>(HashedString(name), true));
    spriteSheet = resources().get<Image>(HashedString("sprites.png"), true);
    m_statusImage = resources().get<Image>(HashedString("state.png"), false);
}

// --- Frame skeleton ---

uint64_t OrvikClient::beginFrame()
{
    pushHeadlessInput();
    return SDL_GetPerformanceCounter();
}

void OrvikClient::clearTarget()
{
    if (!m_renderer)
        return;
    const uint32_t previous = m_renderer->setDrawColour(0x000000FF);
    SDL_RenderClear(m_renderer->sdlRenderer);
    m_renderer->setDrawColour(previous);
    m_renderer->setDrawColour(0xFFFFFFFF);
}

void OrvikClient::beforePresent()
{
    if (m_headless.screenshotPath.empty() || !m_renderer)
        return;
    // Only the last frame of a counted run is kept; a run without a count
    // ends by a closed window, so every frame is written (the last wins).
    if (m_headless.frames != 0 && m_framesRun + 1 < m_headless.frames)
        return;
    m_screenshotFailed = !saveScreenshot(m_renderer->sdlRenderer, m_headless.screenshotPath);
    if (m_screenshotFailed)
        std::fprintf(stderr, "Error: cannot write the screenshot %s\n", m_headless.screenshotPath.c_str());
}

void OrvikClient::endFrame(uint64_t t0, float frameTimeMs)
{
    ++m_framesRun;
    if (m_headless.active) {
        // Repeatable runs: one game step per frame, as fast as it goes.
        m_step = 1.0;
    } else {
        const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
        const double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - t0) / frequency * 1000.0;
        if (frameTimeMs > elapsed)
            SDL_Delay(static_cast<uint32_t>(frameTimeMs - elapsed));
        const double frameMs = static_cast<double>(SDL_GetPerformanceCounter() - t0) / frequency * 1000.0;
        m_step = std::min(frameMs / 50.0, 3.0);
    }
    if (m_headless.frames != 0 && m_framesRun >= m_headless.frames)
        m_running = false;  // as the window's close event does
}

// --- Headless input ---

void OrvikClient::pushHeadlessInput()
{
    const std::vector<ScriptedInput> &events = m_headless.input.events;
    if (events.empty())
        return;
    const uint64_t frame = m_framesRun + 1;
    const uint32_t windowId = m_renderer ? SDL_GetWindowID(m_renderer->window) : 0;
    // Events of this frame, in file order (the file need not be sorted).
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].frame != frame)
            continue;
        SDL_Event event = makeSdlEvent(events[i], windowId);
        updateHeldInput(events[i]);
        if (SDL_PushEvent(&event) < 0)
            std::fprintf(stderr, "Warning: input event of frame %llu not pushed: %s\n",
                         static_cast<unsigned long long>(frame), SDL_GetError());
    }
    if (!m_keyOverlay.empty() && m_sdlKeyboardState) {
        for (size_t i = 0; i < m_keyOverlay.size(); ++i)
            m_keyOverlay[i] = static_cast<uint8_t>(m_sdlKeyboardState[i] | m_heldKeys[i]);
    }
}

void OrvikClient::placeScriptMouse(int32_t x, int32_t y)
{
    m_scriptMouseX = x;
    m_scriptMouseY = y;
    m_guiPointer.place(x, y);
}

void OrvikClient::updateHeldInput(const ScriptedInput &input)
{
    switch (input.kind) {
    case InputKind::KeyDown:
    case InputKind::KeyUp:
        if (m_heldKeys.empty()) {
            // From now on the keyboard state scripts read is the overlay.
            m_heldKeys.assign(static_cast<size_t>(std::max(keyboardKeys, 0)), 0);
            m_keyOverlay.assign(m_heldKeys.size(), 0);
            keyboardState = m_keyOverlay.data();
        }
        if (static_cast<size_t>(input.scancode) < m_heldKeys.size())
            m_heldKeys[static_cast<size_t>(input.scancode)] = input.kind == InputKind::KeyDown ? 1 : 0;
        break;
    case InputKind::MouseDown:
        m_heldButtons |= SDL_BUTTON(input.button);
        placeScriptMouse(input.x, input.y);
        break;
    case InputKind::MouseUp:
        m_heldButtons &= ~SDL_BUTTON(input.button);
        placeScriptMouse(input.x, input.y);
        break;
    case InputKind::MouseMove:
        placeScriptMouse(input.x, input.y);
        break;
    case InputKind::Text:
        break;
    }
}

}  // namespace OrvikOnline
