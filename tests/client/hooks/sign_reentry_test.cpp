// A sign handler that shows its own sign again: each displaySign fires the
// show-sign event inside the handler's native call, so the nesting ends at
// the engine's limit with an error, and the engine is usable afterwards.
#include "client/client_fixture.h"

#include "core/temp_folder.h"
#include "engine/level/level.h"
#include "engine/level/level_fixture.h"
#include "engine/player/player.h"
#include "engine/script/game_events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace ClientTestSupport;

std::string *g_err = nullptr;

void captureErr(void *, vez_Context *, const char *bytes, size_t length)
{
    if (g_err)
        g_err->append(bytes, length);
}

int globalInt(vez_Context *C, const char *name)
{
    vez_Variable v = vez_MakeNull();
    vez_GetGlobalByName(C, name, &v);
    return v.type == VT_INT ? static_cast<int>(v.u.i) : -1;
}

TEST(SignReentry, AHandlerShowingItsOwnSignIsStoppedAtTheLimit)
{
    GuiContext gui;
    TempFolder folder;
    folder.write("pics1.json", LevelTestSupport::kTilesetJson);
    folder.write("signs.nw", "GLEVNW01\nSIGN 1 1\nagain\nSIGNEND\n");
    TestClient client;
    client.resources().addSearchFolder(folder.path().string());
    client.setOffline();
    client.initScripting();
    std::string err;
    g_err = &err;
    vez_Context *root = client.scriptEngine();
    root->shared->errOutput = captureErr;

    testing::internal::CaptureStdout();
    Level *level = client.getLevel("signs.nw", "", true);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->signs().size(), 1u);
    auto made = std::make_unique<Player>(level, 10, 10);
    Player *player = made.get();
    ASSERT_TRUE(client.addEntity(std::move(made), false));
    vez_SetGlobalByName(root, "p", &player->scriptObject());

    ASSERT_TRUE(runScript(root, "global shown = 0;"
                                "function onSign(text) { global shown, p; shown += 1; displaySign(p, 0); }"
                                "registerGameEvent(GAME_EVENT_SHOW_SIGN, onSign);"));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runScript(root, "displaySign(p, 0);"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SCRIPT CALL REFUSED: nested too deep\n");
    EXPECT_EQ(globalInt(root, "shown"), OrvikEngine::MAX_NESTED_SCRIPT_CALLS);
    EXPECT_NE(err.find("nested more than " + std::to_string(OrvikEngine::MAX_NESTED_SCRIPT_CALLS) +
                       " deep through the game: \"onSign\" not called"),
              std::string::npos)
        << err;

    // Nothing stays nested: the next sign starts a chain of its own.
    err.clear();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runScript(root, "displaySign(p, 0);"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(globalInt(root, "shown"), 2 * OrvikEngine::MAX_NESTED_SCRIPT_CALLS);
    EXPECT_EQ(client.runningContextCount(), 0u);
    g_err = nullptr;
}

}  // namespace
