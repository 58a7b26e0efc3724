/*
 * Plays the game: GameScreen keeps one run's state, and frame() calls its steps in a fixed order.
 * That state is frame pacing, the title counters, the keep-alive and report schedule, the camera's
 * query area and the levels in view. placeCamera must run before collectLevels, queueTileLayers
 * and drawEntities, because they use the m_query it sets; receiveMessages and handleKey can set
 * m_leave, which frame() returns after completing the frame. guiHasInput keeps keys, chat, script
 * events and mouse repeats away from the game while a GUI widget is active.
 * OrvikClient::gameScreen runs enter, the frames and leave.
 */
#include "client/screens/game_screen.h"

#include "client/app/orvik_client.h"
#include "client/net/connection.h"
#include "client/gui/gui_frame.h"
#include "client/gui/player_list_window.h"
#include "client/hooks/tile_animations.h"
#include "client/script/event_type.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level.h"
#include "engine/level/level_world.h"
#include "engine/netprops/client_message_type.h"
#include "engine/player/player.h"
#include "engine/player/player_client.h"
#include "engine/script/game_events.h"
#include "engine/tiles/tilemap.h"

#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace OrvikOnline {

namespace {

constexpr SDL_Scancode kPlayerListKey = SDL_SCANCODE_F7;
constexpr SDL_Scancode kLeaveKey = SDL_SCANCODE_F5;
constexpr SDL_Scancode kChatKey = SDL_SCANCODE_TAB;
// Compared with the renderer's current colour so that whiteDrawColour does nothing when it is
// already set.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// Stores a real number in the script engine's global of that name; publishView uses it for the
// four view globals.
void publishReal(vez_Context *root, const char *name, double value)
{
    const vez_Variable v = vez_MakeReal(value);
    vez_SetGlobalByName(root, name, &v);
}

}  // namespace

bool guiHasInput()
{
    ImGuiContext *context = ImGui::GetCurrentContext();
    // False when no GUI context exists yet, so input then goes to the game.
    return context && context->ActiveId != 0;
}

GameScreen::GameScreen(OrvikClient &client) : m_client(client)
{
}

void GameScreen::enter()
{
    // Fired only with local authority and a local player, with one argument: the player's script
    // object.
    if (m_client.hasLocalAuthority() && m_client.localPlayer) {
        const vez_Variable player = m_client.localPlayer->scriptObject();
        m_client.fireGameEvent(GAME_EVENT_PLAYER_INIT, 1, &player);
    }
    m_client.requestGameImages();
    m_client.camera.set(0, 0, m_client.config().windowWidth, m_client.config().windowHeight);

    m_frameTime = m_client.config().frameTime();
    m_framesSinceTitle = 0;
    m_lastTitleTicks = SDL_GetTicks();
    // The next report cycle starts at the current game cycle count, so the first report may go out
    // on the first frame.
    m_nextSendCycle = m_client.gameCycles();
    // The first keep-alive is due more than 10 s after entering; updateTitle checks it.
    m_nextKeepAlive = m_lastTitleTicks + 10000;
    m_leave = false;
}

bool GameScreen::frame()
{
    const uint64_t t0 = m_client.beginFrame();
    receiveMessages();
    handleInput();
    repeatMouse();
    runEngine();
    placeCamera();
    collectLevels();
    m_client.clearTarget();
    publishView();
    queueTileLayers();
    drawEntities();
    whiteDrawColour();
    // Fired after the tiles and entities are queued and before the queue is flushed.
    if (m_client.hasGameEventHandler(GAME_EVENT_DRAW_END))
        m_client.fireGameEvent(GAME_EVENT_DRAW_END, 0, nullptr);
    if (Renderer *renderer = m_client.gameRenderer())
        m_client.drawQueue.flush(*renderer);
    m_client.drawQueue.clear();
    drawGui();
    whiteDrawColour();
    // Runs after the GUI and before the present, so a pending level change holds back this frame's
    // present until its resources have loaded.
    waitForLevelChange();
    m_client.beforePresent();
    if (Renderer *renderer = m_client.gameRenderer())
        SDL_RenderPresent(renderer->sdlRenderer);
    updateTitle();
    m_client.endFrame(t0, m_frameTime);
    return m_client.running() && !m_leave;
}

void GameScreen::leave()
{
    // The session counter is bumped before the last resume of the script contexts.
    m_client.gameSessionID += 1;
    m_client.resumeScriptContexts();
    // F5 and a game the server ended lead to the server list (which shows
    // why the server ended it), offline games too.
    m_client.setCurrentScreen(&OrvikClient::serverListScreen);
}

void GameScreen::receiveMessages()
{
    Connection *connection = m_client.mainConnection();
    if (!connection)
        return;
    m_client.pumpMainConnection();
    // Every message that arrived, in order; a handler may end the session.
    ByteBuffer message;
    uint8_t type = 0;
    while (m_client.running() && m_client.nextServerMessage(type, message))
        m_client.handlePacket(type, message);
    // Read again after the handlers ran. m_disconnected makes the message print once, and m_leave
    // ends the screen after this frame.
    connection = m_client.mainConnection();
    if (connection && connection->isClosed() && !m_disconnected) {
        // The world would stand still from here on: the game ends after
        // this frame and the connecting screen shows the reason.
        std::fprintf(stderr, "Error: disconnected from the game server: %s\n",
                     m_client.disconnectText().empty() ? "the connection closed" : m_client.disconnectText().c_str());
        m_disconnected = true;
        m_leave = true;
    }
}

void GameScreen::handleInput()
{
    SDL_Event event;
    // Once m_leave is set (F5, or a disconnect this frame), no more events are taken from SDL.
    while (!m_leave && SDL_PollEvent(&event)) {
        // A button press schedules the first repeat kMouseRepeatDelayMs later: a press at 1000 ms
        // is first repeated after 1500 ms.
        if (event.type == SDL_MOUSEBUTTONDOWN)
            m_client.setNextMouseRepeat(m_client.inputTicks() + kMouseRepeatDelayMs);
        // Each event goes to the GUI first, then to scripts, then to the key handling.
        feedGuiEvent(event, m_client.guiPointer());
        handToScripts(event);
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
            handleKey(event);
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
            m_client.stopRunning();
        if (event.type == SDL_QUIT)
            m_client.stopRunning();
    }
}

void GameScreen::handleKey(const SDL_Event &event)
{
    // Held-key repeats are ignored, so each of F5, Tab and F7 acts once per press (F7 on release
    // too).
    if (event.key.repeat)
        return;
    const SDL_Scancode key = event.key.keysym.scancode;
    if (key == kPlayerListKey) {
        // Down and up alike (a held key's repeats were left out above).
        if (!guiHasInput())
            if (PlayerListWindow *window = m_client.playerListWindow())
                window->setOpen(true);
    } else if (key == kLeaveKey && event.type == SDL_KEYDOWN) {
        // The frame is completed; events still queued stay in SDL's queue.
        m_leave = true;
    } else if (key == kChatKey && event.type == SDL_KEYDOWN) {
        toggleChat();
    }
}

void GameScreen::toggleChat()
{
    ChatBox &chat = m_client.chat();
    // Open and focused: Tab closes the chat. Open but not focused: it asks for focus. Closed: it
    // opens and focuses the chat. The last two happen only while no GUI widget is active.
    if (chat.open) {
        if (chat.focused)
            chat.open = false;
        else if (!guiHasInput())
            chat.focusRequest = true;
    } else if (!guiHasInput()) {
        // Opening the chat makes the player stand.
        chat.open = true;
        chat.focusRequest = true;
        if (m_client.localPlayer)
            m_client.localPlayer->stand();
    }
}

void GameScreen::handToScripts(const SDL_Event &event)
{
    if (guiHasInput() || !m_client.hasGameEventHandler(GAME_EVENT_SYSTEM_EVENT))
        return;
    fireSystemEvent(m_client, event);
}

void GameScreen::repeatMouse()
{
    const uint64_t now = m_client.inputTicks();
    // Repeats happen only once the scheduled time has passed; the next time is set 50 ms on
    // whether or not the left button was held. Example: a press at 1000 ms, then 1510 ms fires a
    // repeat and schedules the next one after 1560 ms.
    if (now <= m_client.nextMouseRepeat())
        return;
    int x = 0, y = 0;
    const uint32_t buttons = m_client.mouseButtons(&x, &y);
    if ((buttons & SDL_BUTTON_LMASK) && !guiHasInput() && m_client.hasGameEventHandler(GAME_EVENT_SYSTEM_EVENT)) {
        fireSystemEvent(m_client, makeMouseRepeatEvent(x, y));
    }
    m_client.setNextMouseRepeat(now + kMouseRepeatIntervalMs);
}

void GameScreen::runEngine()
{
    // The paused scripts are resumed before the tick. Entities removed during the tick are flushed
    // before the report is sent.
    m_client.resumeScriptContexts();
    m_client.tick(m_client.step());
    m_client.flushRemovedEntities();
    sendPlayerReport();
}

void GameScreen::sendPlayerReport()
{
    // Online only, and at most once per game cycle (50 ms of game time).
    auto *player = dynamic_cast<PlayerClient *>(m_client.localPlayer);
    // The dynamic_cast gives null for a local player that is not a PlayerClient, so only a
    // connected PlayerClient reports.
    if (!player || !player->connection() || m_client.gameCycles() < m_nextSendCycle)
        return;
    // The next report is due one cycle after the current count: at 12.3 cycles, the next one goes
    // out at 13.3 or later.
    m_nextSendCycle = m_client.gameCycles() + 1.0;
    player->sendCycleReport();
}

void GameScreen::placeCamera()
{
    Rectangle &camera = m_client.camera;
    // Without a renderer the configured window size stands in for the viewport.
    SDL_Rect viewport{0, 0, m_client.config().windowWidth, m_client.config().windowHeight};
    if (Renderer *renderer = m_client.gameRenderer())
        SDL_RenderGetViewport(renderer->sdlRenderer, &viewport);
    double x = camera.getX();
    double y = camera.getY();
    if (Player *player = m_client.localPlayer) {
        // The half-width is integer division, and the result is truncated: a player at x 1000.7
        // with a 641-pixel viewport gives 1000.7 - 320 = 680.7, so 680. Without a local player the
        // camera keeps its position but takes the viewport's size.
        x = std::trunc(player->getX() - viewport.w / 2);
        y = std::trunc(player->getY() - viewport.h / 2);
    }
    camera.set(x, y, viewport.w, viewport.h);
    if (Renderer *renderer = m_client.gameRenderer()) {
        renderer->cameraX = static_cast<float>(x);
        renderer->cameraY = static_cast<float>(y);
    }
    // kViewMargin on every side: a 640x480 camera at (680, 100) gives a query rectangle at (180,
    // -400) of 1640x1480.
    m_query.set(x - kViewMargin, y - kViewMargin, viewport.w + 2 * kViewMargin, viewport.h + 2 * kViewMargin);
}

void GameScreen::collectLevels()
{
    // Rebuilt every frame. Without a local player or level, the set stays empty and no tiles are
    // queued.
    m_levels.clear();
    Player *player = m_client.localPlayer;
    Level *own = player ? player->getLevel() : nullptr;
    if (!own)
        return;
    // Only a level in an overworld adds the grid cells that meet the query area; load is requested
    // for them only with local authority. The player's own level is always added, and the set
    // drops duplicates.
    if (LevelWorld *world = own->overworld()) {
        std::vector<Level *> cells;
        world->levelGrid().queryIntoList(m_query, false, cells, nullptr, 0);
        for (Level *level : cells) {
            m_levels.insert(level);
            if (m_client.hasLocalAuthority())
                m_client.requestLevelLoad(level);
        }
    }
    m_levels.insert(own);
}

void GameScreen::publishView()
{
    vez_Context *root = m_client.scriptEngine();
    const Rectangle &camera = m_client.camera;
    publishReal(root, "viewRectX", camera.getX());
    publishReal(root, "viewRectY", camera.getY());
    publishReal(root, "viewRectWidth", camera.getWidth());
    publishReal(root, "viewRectHeight", camera.getHeight());
}

void GameScreen::queueTileLayers()
{
    Player *player = m_client.localPlayer;
    // No tile layer is queued while the local player is dying.
    if (player && player->getAction() == ACTION_DIE)
        return;
    for (Level *level : m_levels) {
        // Levels not yet LEVEL_ACTIVE are skipped, and so are their tile animations.
        if (level->loadState() != LEVEL_ACTIVE)
            continue;
        for (const auto &entry : level->tileLayers()) {
            Tilemap &layer = *entry.second;
            advanceTileAnimations(layer, m_client.gameCycles());
            layer.draw(m_client.drawQueue, m_client.camera, layer.getX(), layer.getY(), layer.getDrawDepth());
        }
    }
}

void GameScreen::drawEntities()
{
    Player *player = m_client.localPlayer;
    // Entities are drawn only from the local player's level, not from the other levels in
    // m_levels.
    Level *level = player ? player->getLevel() : nullptr;
    EntitySpatialGrid<AbstractLevelEntity> *grid = level ? level->entityGrid() : nullptr;
    if (!grid)
        return;
    std::vector<AbstractLevelEntity *> visible;
    grid->queryIntoList(m_query, true, visible, nullptr, 0);
    DrawQueue &queue = m_client.drawQueue;
    for (AbstractLevelEntity *entity : visible) {
        entity->draw(queue, m_client.camera, entity->getX(), entity->getY(), entity->getDrawDepth());
        entity->drawLabels(queue, m_client.camera, entity->getX(), entity->getY());
    }
    // Animations advance in a second pass after every visible entity is drawn, so each entity is
    // drawn in its state from before this frame's update.
    for (AbstractLevelEntity *entity : visible)
        entity->updateAni(m_client.step());
}

void GameScreen::whiteDrawColour()
{
    Renderer *renderer = m_client.gameRenderer();
    // Besides the colour, the blend mode is set to none, but only when the colour was not already
    // white.
    if (!renderer || renderer->drawColour == kOpaqueWhite)
        return;
    renderer->setDrawColour(kOpaqueWhite);
    SDL_SetRenderDrawBlendMode(renderer->sdlRenderer, SDL_BLENDMODE_NONE);
}

void GameScreen::drawGui()
{
    // Without a renderer, or when the GUI frame cannot begin, no GUI is drawn this frame.
    if (!m_client.gameRenderer() || !beginGuiFrame(m_client.renderer, m_client.guiPointer()))
        return;
    // The chat window, then the player list and the conversations.
    m_client.draw();
    m_client.updateChildren();
    endGuiFrame();
}

void GameScreen::waitForLevelChange()
{
    if (!m_client.levelChangePending())
        return;
    // Waits in 1 ms sleeps until the resource load queue is empty, blocking the whole frame; only
    // then is the flag cleared.
    while (m_client.resources().loadQueueLength() > 0)
        SDL_Delay(1);
    m_client.setLevelChangePending(false);
}

void GameScreen::updateTitle()
{
    ++m_framesSinceTitle;
    const uint32_t now = SDL_GetTicks();
    // Unsigned subtraction stays right when the tick counter wraps. The count shown is the frames
    // since the last update, over just more than one second.
    if (now - m_lastTitleTicks > 1000) {
        char title[1024];
        const Connection *connection = m_client.mainConnection();
        if (connection)
            std::snprintf(title, sizeof title, "FPS: %i, Data in: %zu", static_cast<int>(m_framesSinceTitle),
                          static_cast<size_t>(connection->bytesReceived()));
        else
            std::snprintf(title, sizeof title, "FPS: %i", static_cast<int>(m_framesSinceTitle));
        if (Renderer *renderer = m_client.gameRenderer())
            SDL_SetWindowTitle(renderer->window, title);
        // Reset to the current ticks, read after the title was formatted and set.
        m_lastTitleTicks = SDL_GetTicks();
        m_framesSinceTitle = 0;
    }
    // The keep-alive goes out with a title update: the first more than 10 s
    // after entering, then more than 5 s after the previous one.
    if (m_lastTitleTicks > m_nextKeepAlive) {
        if (Connection *connection = m_client.mainConnection())
            connection->sendPacket(*makePacket(CLIENT_PACKET_KEEP_ALIVE), true);
        // Measured from the ticks after sending, so keep-alives are more than 5 s apart.
        m_nextKeepAlive = SDL_GetTicks() + 5000;
    }
}

}  // namespace OrvikOnline

namespace OrvikOnline {

void OrvikClient::gameScreen()
{
    GameScreen screen(*this);
    screen.enter();
    while (screen.frame()) {
    }
    screen.leave();
}

}  // namespace OrvikOnline
