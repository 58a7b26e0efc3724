/*
 * Runs the screen shown while joining a server. The constructor picks the starting status line.
 * frame() pumps the connection, drains queued server messages and draws the status. Only on the
 * first frame does it run the blocking connect, and it does so after that frame has been
 * presented, so the player sees "Connecting..." while it blocks. OrvikClient::handleSpawn places
 * the pending local player and switches the current screen to the game screen; handleMessages
 * checks that switch to end the loop that connectingScreen() runs.
 */
#include "client/screens/connecting_screen.h"

#include "client/app/orvik_client.h"
#include "client/gui/gui_frame.h"
#include "client/net/connection.h"
#include "client/net/server_message_type.h"
#include "core/util/byte_buffer.h"
#include "core/util/key_constants.h"
#include "engine/level/level.h"
#include "engine/movable/property_list.h"
#include "engine/player/player.h"

#include <poll.h>

namespace OrvikOnline {

ConnectingScreen::ConnectingScreen(OrvikClient &client)
    : m_client(client), m_status(kConnecting), m_firstFrame(client.connectPending()),
      m_frameTime(client.config().frameTime())
{
    // Without a pending connect, m_firstFrame is false too, so this screen never connects: it only
    // shows why the last game ended until the window closes.
    if (!m_firstFrame)
        m_status = std::string(kDisconnected) + m_client.disconnectText();
}

bool ConnectingScreen::frame()
{
    const uint64_t t0 = m_client.beginFrame();
    handleEvents();

    if (Connection *connection = m_client.mainConnection()) {
        // In a headless run the frame waits up to kHeadlessWaitMs for the socket to become
        // readable, and returns at once when bytes arrive; a closed connection or an invalid
        // socket skips the wait.
        if (m_client.headless().active && !connection->isClosed() && connection->socket().valid()) {
            pollfd wait{connection->socket().fd(), POLLIN, 0};
            ::poll(&wait, 1, kHeadlessWaitMs);
        }
        m_client.pumpMainConnection();
    }
    // On a spawn the frame is not drawn and is ended with a frame time of 0 instead of
    // m_frameTime.
    if (handleMessages()) {
        // The rest of this frame is the game screen's.
        m_client.endFrame(t0, 0);
        return false;
    }
    // Closed by the server, by a broken stream or by a message the client
    // refused: the reason shows from this frame on.
    if (const Connection *connection = m_client.mainConnection(); connection && connection->isClosed())
        m_status = std::string(kDisconnected) + m_client.disconnectText();

    draw();

    if (m_firstFrame) {
        m_firstFrame = false;
        // The pending flag is cleared before connecting, so a later ConnectingScreen built from
        // the same client starts with the disconnect text instead of connecting again.
        m_client.setConnectPending(false);
        m_status = m_client.connect(m_client.joinHost(), m_client.joinPort()) ? kLoading : kFailed;
    }
    m_client.endFrame(t0, m_frameTime);
    return m_client.running();
}

void ConnectingScreen::handleEvents()
{
    if (pollGuiScreenEvents(m_client.guiPointer()))
        m_client.stopRunning();
}

bool ConnectingScreen::handleMessages()
{
    ByteBuffer message;
    uint8_t type = 0;
    // Draining stops as soon as running is cleared, even with messages still queued.
    while (m_client.running() && m_client.nextServerMessage(type, message)) {
        if (type == SERVER_PACKET_SPAWN) {
            m_client.handleSpawn(message);
            // Messages queued behind the spawn are the game screen's.
            return m_client.currentScreen() == &OrvikClient::gameScreen;
        }
        m_client.handlePacket(type, message);
    }
    return false;
}

void ConnectingScreen::draw()
{
    Renderer *renderer = m_client.gameRenderer();
    m_client.clearTarget();
    const bool gui = renderer && beginGuiFrame(m_client.renderer, m_client.guiPointer());
    // Without a renderer the configured window size centres the text.
    int width = m_client.config().windowWidth;
    int height = m_client.config().windowHeight;
    if (renderer) {
        SDL_Rect viewport{};
        SDL_RenderGetViewport(renderer->sdlRenderer, &viewport);
        width = viewport.w;
        height = viewport.h;
        // Window coordinates: no camera.
        renderer->cameraX = 0;
        renderer->cameraY = 0;
    }
    DrawQueue &queue = m_client.drawQueue;
    queue.clear();
    // The text starts 100 pixels left of the centre, at half the height.
    m_client.drawOutlinedText(queue, m_status, width * 0.5 - 100, height * 0.5, 10, true, false);
    if (renderer)
        queue.flush(*renderer);
    // The draw queue is shared with the other screens, so it is left empty after this frame's
    // flush.
    queue.clear();
    if (gui)
        endGuiFrame();
    m_client.beforePresent();
    if (renderer)
        SDL_RenderPresent(renderer->sdlRenderer);
}

void OrvikClient::handleSpawn(ByteBuffer &reader)
{
    // The fixed fields are read in this order (24-bit id, 8-bit-length level name, signed 24-bit x
    // and y) before the pending player is checked; the property list follows them in the same
    // message.
    const int32_t id = int32_t(takeU24LE(reader));
    const std::string levelName = takeStr8(reader);
    const int32_t x = takeS24LE(reader);
    const int32_t y = takeS24LE(reader);
    if (!m_pendingPlayer) {
        std::fprintf(stderr, "Warning: SPAWN message without a player waiting for it: ignored\n");
        return;
    }

    // A level the server sent already is reused; an unknown one waits,
    // empty, for the server's level message.
    Level *level = getLevel(HashedString(levelName), std::string(), false);
    // Load is requested for the spawn level whether or not the server has sent it yet.
    requestLevelLoad(level);

    Player &player = *m_pendingPlayer;
    player.setLevel(level);
    player.setX(x);
    player.setY(y);
    player.setNickname(m_config.nickname);
    player.setStatusFlags(PLAYER_STATUS_LOCAL);
    player.setNetworkId(id);
    player.setTimer(HS_HIDE_NICK, Player::kHideNickTimerMs);
    readPropertyList(player, reader);
    player.getAniInstance()->setAni(HashedString("idle.gani"));

    // Set before the move, because m_pendingPlayer is empty afterwards; if registration fails, the
    // pointer is cleared again so that it never points at a player the client does not hold.
    localPlayer = m_pendingPlayer.get();
    if (!addEntity(std::move(m_pendingPlayer), true)) {
        std::fprintf(stderr, "Error: the local player cannot be registered\n");
        localPlayer = nullptr;
        return;
    }
    // The switch is what handleMessages checks. The pending level change makes the game screen's
    // first frame wait for the resource load queue to empty before presenting.
    setCurrentScreen(&OrvikClient::gameScreen);
    setLevelChangePending(true);
}

void OrvikClient::connectingScreen()
{
    ConnectingScreen screen(*this);
    while (screen.frame()) {
    }
}

}  // namespace OrvikOnline
