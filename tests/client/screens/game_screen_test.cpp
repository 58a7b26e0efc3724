// The game screen's frame, run in this process on a real window (the
// tests' X display, SDL's software renderer): what happens in which order
// within one frame, the camera and view globals, the dying player's
// missing tile layers, and leaving with F5.
#include "client/app/orvik_client.h"
#include "client/screens/game_screen.h"

#include "client/headless/screenshot.h"
#include "core/render/draw_queue.h"
#include "core/temp_folder.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level.h"
#include "engine/player/player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace OrvikOnline;

namespace {

std::vector<std::string> *g_log = nullptr;
DrawQueue *g_queue = nullptr;

// probe(text): appends the text to the log; at the end of drawing the
// count of queued tile layers is added.
int probe(vez_Context *C)
{
    const char *text = nullptr;
    if (!vez_LoadArgs(C, "s", &text) || !g_log)
        return 0;
    std::string line = text;
    if (line.rfind("drawEnd", 0) == 0 && g_queue) {
        int layers = 0;
        for (size_t i = 0; i < g_queue->count(); ++i)
            layers += g_queue->command(i).kind == DRAW_TILE_LAYER ? 1 : 0;
        line += " layers " + std::to_string(layers);
    }
    g_log->push_back(line);
    return 0;
}

// An entity in view that reports its update, drawing and animation.
class ProbeEntity : public AbstractLevelEntity {
public:
    ProbeEntity(Level *level, double x, double y) : AbstractLevelEntity(level, x, y) {}
    int32_t getWidth() const override { return 16; }
    int32_t getHeight() const override { return 16; }
    int32_t getKind() const override { return ENTITY_KIND_NPC; }
    bool update(double) override
    {
        g_log->push_back("update");
        return true;
    }
    void draw(DrawQueue &, const IRectangle &, double, double, double) override { g_log->push_back("draw"); }
    void drawLabels(DrawQueue &, const IRectangle &, double, double) override { g_log->push_back("labels"); }
    void updateAni(double step) override { g_log->push_back("ani " + std::to_string(static_cast<int>(step))); }
};

class TestClient : public OrvikClient {
public:
    TestClient() = default;
};

class GameScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        previous = std::filesystem::current_path();
        std::filesystem::create_directories(folder.file("levels"));
        std::filesystem::copy_file(std::string(ORVIK_TEST_DATA_DIR) + "/program/levels/field.nw",
                                   folder.file("levels/field.nw"));
        std::filesystem::copy_file(std::string(ORVIK_TEST_DATA_DIR) + "/program/levels/pics1.json",
                                   folder.file("levels/pics1.json"));
        std::vector<uint8_t> grass(32 * 16 * 4, 0x80);
        std::ofstream(folder.file("levels/pics1.png"), std::ios::binary) << encodePng(32, 16, grass);
        std::ofstream(folder.file("offlinescript.vez")) << R"(
function onInput(event) { probe("event " .. event.type); }
function onDrawEnd() {
  probe("drawEnd view " .. viewRectX .. " " .. viewRectY .. " " .. viewRectWidth .. " " .. viewRectHeight);
}
function onPlayerInit(p) { probe("player init"); }
registerGameEvent(GAME_EVENT_SYSTEM_EVENT, onInput);
registerGameEvent(GAME_EVENT_DRAW_END, onDrawEnd);
registerGameEvent(GAME_EVENT_PLAYER_INIT, onPlayerInit);
)";
        std::filesystem::current_path(folder.path());

        g_log = &log;
        client = std::make_unique<TestClient>();
        g_queue = &client->drawQueue;
        const vez_Variable function = vez_MakeCFunc(probe);
        vez_SetGlobalByName(client->scriptEngine(), "probe", &function);
        ASSERT_EQ(client->startUp({"levels/field.nw"}), StartUpResult::Ready);
        ASSERT_NE(client->localPlayer, nullptr);
        ASSERT_EQ(client->currentScreen(), &OrvikClient::gameScreen);
        // Events of the window's start-up are not this test's.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void TearDown() override
    {
        client.reset();
        g_log = nullptr;
        g_queue = nullptr;
        std::filesystem::current_path(previous);
    }

    void pushKey(SDL_EventType type, SDL_Scancode key)
    {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = SDL_GetWindowID(client->gameRenderer()->window);
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key;
        event.key.keysym.sym = SDL_GetKeyFromScancode(key);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    ProbeEntity *addProbe()
    {
        auto probeEntity = std::make_unique<ProbeEntity>(client->localPlayer->getLevel(), 990, 990);
        ProbeEntity *raw = probeEntity.get();
        EXPECT_TRUE(client->addEntity(std::move(probeEntity), false));
        client->wakeEntity(raw);
        return raw;
    }

    TempFolder folder;
    std::filesystem::path previous;
    std::vector<std::string> log;
    std::unique_ptr<TestClient> client;
};

TEST_F(GameScreenTest, WorkWithinAFrameHappensInOrder)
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

TEST_F(GameScreenTest, TheCameraFollowsThePlayer)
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

TEST_F(GameScreenTest, ADyingPlayerSeesNoTileLayers)
{
    GameScreen screen(*client);
    screen.enter();
    ASSERT_TRUE(screen.frame());
    client->localPlayer->setAction(ACTION_DIE);
    log.clear();
    ASSERT_TRUE(screen.frame());
    EXPECT_EQ(log.back(), "drawEnd view 600 700 800 600 layers 0");
}

TEST_F(GameScreenTest, F5FinishesTheFrameAndLeaves)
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
    EXPECT_EQ(client->currentScreen(), nullptr);
}

TEST_F(GameScreenTest, KeyRepeatsReachScriptsButNotTheScreensKeys)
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
