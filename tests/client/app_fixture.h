// An application object started in this process on a real window (the
// tests' X display, SDL's software renderer), offline on the program
// tests' fixture level, in a folder of its own: its offline start script
// reports through the native function probe(text) into the test's log.
#pragma once

#include "client/app/orvik_client.h"
#include "client/headless/screenshot.h"
#include "core/render/draw_queue.h"
#include "core/temp_folder.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level.h"
#include "engine/player/player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace AppFixture {

using namespace OrvikOnline;

inline std::vector<std::string> *g_log = nullptr;
inline DrawQueue *g_queue = nullptr;

// probe(text): appends the text to the log; at the end of drawing the
// count of queued tile layers is added.
inline int probe(vez_Context *C)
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

class AppTest : public testing::Test {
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
        prepareFolder();
        std::filesystem::current_path(folder.path());

        g_log = &log;
        client = std::make_unique<TestClient>();
        g_queue = &client->drawQueue;
        const vez_Variable function = vez_MakeCFunc(probe);
        vez_SetGlobalByName(client->scriptEngine(), "probe", &function);
        ASSERT_EQ(client->startUp({startPath()}), StartUpResult::Ready);
        ASSERT_NE(client->localPlayer, nullptr);
        ASSERT_EQ(client->currentScreen(), &OrvikClient::gameScreen);
        // Events of the window's start-up are not this test's.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // What the command line names.
    virtual std::string startPath() const { return "levels/field.nw"; }
    // More files in the folder before the program starts.
    virtual void prepareFolder() {}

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

} // namespace AppFixture
