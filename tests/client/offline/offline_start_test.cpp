// The offline start as the program makes it from its command line: the
// level (or the world map's level under the start), the search folders,
// the offline flag and the local player's start state.
#include "client/app_fixture.h"

#include "client/app/command_line.h"

#include "core/ani/ani_instance.h"
#include "core/util/key_constants.h"
#include "engine/world/overworld.h"

#include <algorithm>

using namespace OrvikOnline;
using namespace AppFixture;

namespace {

class OfflineStartTest : public AppTest {
protected:
    void prepareFolder() override
    {
        std::ofstream(folder.file("clientConfig.json")) << R"({"nickname": "kit"})";
    }
};

TEST_F(OfflineStartTest, TheLocalPlayerStartsOnTheNamedLevel)
{
    EXPECT_TRUE(client->isOffline());
    EXPECT_TRUE(client->hasLocalAuthority());
    Player *player = client->localPlayer;
    Level *level = player->getLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->name().text(), "field.nw");
    EXPECT_EQ(level->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(level->overworld(), nullptr);

    EXPECT_EQ(player->getX(), 1000);
    EXPECT_EQ(player->getY(), 1000);
    EXPECT_EQ(player->getNetworkId(), 10000);
    EXPECT_EQ(client->findEntityByNetworkId(10000), player);
    EXPECT_EQ(player->getNickname(), "kit");
    EXPECT_TRUE(player->statusFlags() & PLAYER_STATUS_LOCAL);
    EXPECT_TRUE(player->hasTimer(HS_HIDE_NICK));
    EXPECT_EQ(player->getStatInt(hashString("fullHearts")), 4);
    EXPECT_EQ(player->getStatReal(hashString("hearts"), 0), 4.0);
    EXPECT_EQ(player->getStatInt(hashString("swordPower")), 1);
    EXPECT_EQ(player->getStatInt(hashString("shieldPower")), 1);
    EXPECT_EQ(player->getStatInt(hashString("glovePower")), 2);
    AniInstance &ani = *player->getAniInstance();
    EXPECT_EQ(ani.spec().text(), "idle.gani");
    EXPECT_EQ(ani.getAttribute(HS_SWORD).text(), "sword1.gif");
    EXPECT_EQ(ani.getAttribute(HS_SHIELD).text(), "shield1.gif");
    EXPECT_EQ(ani.getAttribute(HS_BODY).text(), "body1.png");
    EXPECT_EQ(ani.getAttribute(HS_HEAD).text(), "head1.gif");
}

TEST_F(OfflineStartTest, TheLevelsFolderAndThoseBelowItAreSearched)
{
    const std::vector<std::string> folders = client->resources().searchFolders();
    std::string all;
    for (const std::string &f : folders)
        all += f + "\n";
    // Absolute, with a closing slash: the current folder and "levels".
    const std::string top = std::filesystem::current_path().string() + "/";
    EXPECT_EQ(all, top + "\n" + top + "levels/\n");
    std::string path;
    EXPECT_TRUE(client->resources().locateFile("pics1.png", path));
}

class WorldMapStartTest : public AppTest {
protected:
    std::string startPath() const override { return "levels/world.gmap"; }
    void prepareFolder() override
    {
        std::ofstream(folder.file("levels/world.gmap"))
            << "GRMAP001\nWIDTH 2\nHEIGHT 1\nLEVELNAMES\n\"field.nw\",\"\"\nLEVELNAMESEND\n";
    }
};

TEST_F(WorldMapStartTest, TheLevelUnderTheStartOfAWorldMapIsPlayed)
{
    Level *level = client->localPlayer->getLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->name().text(), "field.nw");
    EXPECT_NE(level->overworld(), nullptr);
    EXPECT_EQ(level->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(client->localPlayer->getX(), 1000);
}

using MissingLevelStartTest = AppTest;

TEST_F(MissingLevelStartTest, AFileThatIsNoLevelStillStartsAGameUnlessOnTheCommandLine)
{
    // Named on the command line, it ends the run before anything opens.
    testing::internal::CaptureStderr();
    EXPECT_EQ(vetCommandLine({"levels/NONE.GMAP"}, 1000, 1000), CommandLineVerdict::Refused);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: cannot play 'levels/NONE.GMAP': there is no such file\n");

    // Started otherwise (as a game chosen in the program is): an upper-case
    // .GMAP is no world map, so it is read as a level, fails, and the
    // player stands in the empty level all the same.
    client->startOffline("levels/NONE.GMAP", 1000, 1000);
    Level *level = client->localPlayer->getLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->name().text(), "NONE.GMAP");
    EXPECT_EQ(level->loadState(), LEVEL_FAILED);
    EXPECT_EQ(client->currentScreen(), &OrvikClient::gameScreen);
}

} // namespace
