// The game screen's frame, run in this process on a real window (the
// tests' X display, SDL's software renderer): what happens in which order
// within one frame, the camera and view globals, the dying player's
// missing tile layers, leaving with F5 or the close event, the step, and
// the online player's report at most once per game cycle.
#include "client/screens/game_screen.h"

#include "client/app_fixture.h"
#include "client/net/connection.h"
#include "engine/player/player_client.h"

#include <algorithm>

using namespace OrvikOnline;
using namespace AppFixture;

namespace {

TEST_F(AppTest, WorkWithinAFrameHappensInOrder)
{
    GameScreen screen(*client);
    screen.enter();
    addProbe();
    EXPECT_EQ(log, std::vector<std::string>{"player init"});
    log.clear();

    pushKey(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    ASSERT_TRUE(screen.frame());
    // Input first, then the tick (the entity's update), then drawing in
    // view (entity, its labels), then animation by the step, then the
    // scripts' own drawing with the view published and the layers queued.
    const std::vector<std::string> expected = {
        "event 768", "update", "draw", "labels", "ani 1", "drawEnd view 600 700 800 600 layers 1",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(client->drawQueue.count(), 0u) << "replayed and cleared";
}

TEST_F(AppTest, TheCameraFollowsThePlayer)
{
    GameScreen screen(*client);
    screen.enter();
    ASSERT_TRUE(screen.frame());
    EXPECT_EQ(client->camera.getX(), 600);
    EXPECT_EQ(client->camera.getY(), 700);
    EXPECT_EQ(client->camera.getWidth(), 800);
    EXPECT_EQ(client->camera.getHeight(), 600);
    EXPECT_EQ(screen.queryArea().getX(), 100);
    EXPECT_EQ(screen.queryArea().getWidth(), 1800);
    EXPECT_EQ(client->gameRenderer()->cameraX, 600.0f);

    client->localPlayer->setX(333.7);
    log.clear();
    ASSERT_TRUE(screen.frame());
    EXPECT_EQ(client->camera.getX(), -66) << "truncated";
    EXPECT_EQ(log.back(), "drawEnd view -66 700 800 600 layers 1");
}

TEST_F(AppTest, ADyingPlayerSeesNoTileLayers)
{
    GameScreen screen(*client);
    screen.enter();
    ASSERT_TRUE(screen.frame());
    client->localPlayer->setAction(ACTION_DIE);
    log.clear();
    ASSERT_TRUE(screen.frame());
    EXPECT_EQ(log.back(), "drawEnd view 600 700 800 600 layers 0");
}

TEST_F(AppTest, F5FinishesTheFrameAndLeaves)
{
    GameScreen screen(*client);
    screen.enter();
    addProbe();
    log.clear();
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_F5);
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    EXPECT_FALSE(screen.frame());
    // The frame went on after F5; the key behind it stays queued.
    EXPECT_EQ(log.front(), "event 768");
    EXPECT_EQ(log.back(), "drawEnd view 600 700 800 600 layers 1");
    EXPECT_EQ(std::count(log.begin(), log.end(), "event 768"), 1);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 1);

    const int32_t session = client->gameSessionID;
    screen.leave();
    EXPECT_EQ(client->gameSessionID, session + 1);
    EXPECT_EQ(client->currentScreen(), &OrvikClient::serverListScreen) << "offline games too";
}

TEST_F(AppTest, KeyRepeatsReachScriptsButNotTheScreensKeys)
{
    GameScreen screen(*client);
    screen.enter();
    log.clear();
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.repeat = 1;
    repeat.key.keysym.scancode = SDL_SCANCODE_F5;
    ASSERT_EQ(SDL_PushEvent(&repeat), 1);
    EXPECT_TRUE(screen.frame()) << "a repeated F5 does not leave";
    EXPECT_EQ(log.front(), "event 768");
}

} // namespace

namespace {

TEST_F(AppTest, ClosingTheWindowEndsTheProgramAfterTheFrame)
{
    GameScreen screen(*client);
    screen.enter();
    log.clear();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(client->gameRenderer()->window);
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    EXPECT_FALSE(screen.frame());
    EXPECT_FALSE(client->running());
    EXPECT_EQ(log.back(), "drawEnd view 600 700 800 600 layers 1") << "the frame was finished";
}

TEST_F(AppTest, TheStepIsTheFrameTimeInFiftyMillisecondUnitsAtMostThree)
{
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    // A frame that took ten seconds counts three units.
    client->endFrame(SDL_GetPerformanceCounter() - 10 * frequency, 0.0f);
    EXPECT_EQ(client->step(), 3.0);

    // Without a frame time the loop never sleeps.
    uint64_t start = SDL_GetTicks64();
    client->endFrame(SDL_GetPerformanceCounter(), 0.0f);
    // (Bounds are loose: a loaded test machine may pause the process.)
    EXPECT_LT(SDL_GetTicks64() - start, 90u);
    EXPECT_LT(client->step(), 1.8);

    // With one, the frame is filled up to it: 100 ms are two units.
    start = SDL_GetTicks64();
    client->endFrame(SDL_GetPerformanceCounter(), 100.0f);
    EXPECT_GE(SDL_GetTicks64() - start, 95u) << "the sleep is in whole milliseconds";
    EXPECT_GE(client->step(), 1.9);
    EXPECT_LE(client->step(), 3.0);
}

} // namespace

namespace {

TEST_F(AppTest, OnlineThePlayersMovementGoesOutOncePerGameCycle)
{
    GameScreen screen(*client);
    screen.enter();
    // A local player with a connection in place of the offline one.
    Connection connection;
    auto online = std::make_unique<PlayerClient>(&connection, 1000, 1000);
    PlayerClient *player = online.get();
    player->setLevel(client->localPlayer->getLevel());
    ASSERT_TRUE(client->addEntity(std::move(online), false));
    client->localPlayer = player;

    player->setStatusFlags(PLAYER_STATUS_MOVED);
    client->setStep(1.0);
    ASSERT_TRUE(screen.frame());
    const size_t afterFirst = connection.pendingOutput().size();
    EXPECT_GT(afterFirst, 0u) << "the movement message";
    EXPECT_FALSE(player->statusFlags() & PLAYER_STATUS_MOVED);

    // A tenth of a cycle later: nothing more, though the player moved again.
    player->setStatusFlags(PLAYER_STATUS_MOVED);
    client->setStep(0.1);
    ASSERT_TRUE(screen.frame());
    EXPECT_EQ(connection.pendingOutput().size(), afterFirst);

    // A whole cycle later it goes.
    client->setStep(1.0);
    ASSERT_TRUE(screen.frame());
    EXPECT_GT(connection.pendingOutput().size(), afterFirst);
    client->localPlayer = nullptr; // the engine deletes the players; the connection goes first
    client->removeEntity(player);
    client->flushRemovedEntities();
}

} // namespace
