// displaySign hands a sign of the player's level to the client's hook.
#include "engine/engine_fixture.h"

#include "core/temp_folder.h"
#include "engine/level/level.h"
#include "engine/level/level_fixture.h"
#include "engine/player/player.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvikOnline;

// Records each showSignText call, in order, in shown.
class SignEngine : public EngineTestSupport::TestEngine {
public:
    using TestEngine::TestEngine;
    void showSignText(AbstractLevelEntity *player, int32_t index, const std::string &text) override
    {
        shown.push_back({player, index, text});
    }
    struct Shown {
        AbstractLevelEntity *player;
        int32_t index;
        std::string text;
    };
    std::vector<Shown> shown;
};

TEST(DisplaySign, ShowsASignOfThePlayersLevelOnly)
{
    uint64_t clock = 1000;
    TempFolder folder;
    folder.write("pics1.json", LevelTestSupport::kTilesetJson);
    folder.write("signs.nw", "GLEVNW01\nSIGN 1 1\nfirst sign\nSIGNEND\nSIGN 3 3\nsecond\nSIGNEND\n");
    SignEngine engine(&clock);
    engine.resources().addSearchFolder(folder.path().string());
    engine.setOffline();
    engine.initScripting();
    // The level's load output is captured and discarded.
    testing::internal::CaptureStdout();
    Level *level = engine.getLevel("signs.nw", "", true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(level->signs().size(), 2u);
    auto made = std::make_unique<Player>(level, 10, 10);
    Player *player = made.get();
    ASSERT_TRUE(engine.addEntity(std::move(made), false));
    auto elsewhere = std::make_unique<Player>(nullptr, 10, 10);
    Player *nowhere = elsewhere.get();
    ASSERT_TRUE(engine.addEntity(std::move(elsewhere), false));

    vez_Context *C = engine.takeScriptContext();
    vez_SetGlobalByName(C, "p", &player->scriptObject());
    vez_SetGlobalByName(C, "q", &nowhere->scriptObject());
    // Signs are indexed from 0, so only (p, 1) shows, picking "second". Index 2 and -1 lie outside
    // the two signs, and q has no level. level is not a player, and 99999999999 is beyond the
    // int32 range.
    const std::string source = "displaySign(p, 1); displaySign(p, 2); displaySign(p, -1); displaySign(q, 0);"
                               "displaySign(level, 0); displaySign(p, 99999999999);";
    ASSERT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS);
    engine.callScript(C, 0);
    ASSERT_EQ(engine.shown.size(), 1u);
    EXPECT_EQ(engine.shown[0].player, player);
    EXPECT_EQ(engine.shown[0].index, 1);
    // Only the start of the text is checked, since the sign text may carry more after "second".
    EXPECT_EQ(engine.shown[0].text.rfind("second", 0), 0u) << engine.shown[0].text;
}

}  // namespace
