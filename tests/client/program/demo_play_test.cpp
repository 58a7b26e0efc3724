// The demo world played headless by the built program: a copy of data/demo
// (with Liberation Sans standing in for the game's fonts, as the set-up
// places it) runs a few hundred frames of pushed keys under the tests' X
// display, software renderer and dummy audio. Each case walks the player to
// one of the world's features and checks what a person would see: the local
// player's final state and the last frame's pixels. No run may report a
// script error or warning.
#include "core/temp_folder.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kDemo = std::string(ORVIK_SOURCE_DIR) + "/data/demo";
const std::string kFonts = "/usr/share/fonts/truetype/liberation2";

struct DemoRun {
    int status = -1;
    std::vector<std::string> errLines;
    program_run::Picture shot;
    std::string level;
    double x = -1, y = -1;
    std::string hearts; // "hearts H of F" of the local player's line

    // "Warning: " and "Error: " lines of the program's messages.
    std::vector<std::string> problems() const
    {
        std::vector<std::string> found;
        for (const std::string &line : errLines)
            if (line.rfind("Warning: ", 0) == 0 || line.rfind("Error: ", 0) == 0)
                found.push_back(line);
        return found;
    }
};

// Plays `frames` frames of the demo world with the input script `keys` in a
// fresh copy of the demo folder, 640 x 480.
DemoRun playDemo(int frames, const std::string &keys)
{
    TempFolder folder;
    program_run::copyDemo(folder.path());
    folder.write("keys.txt", keys);
    const std::string shotPath = folder.file("shot.png");
    const program_run::ProgramRun ran =
        program_run::runProgram(folder.path().string(),
                                {{"ORVIK_FRAMES", std::to_string(frames)},
                                 {"ORVIK_INPUT", "keys.txt"},
                                 {"ORVIK_SCREENSHOT", shotPath}},
                                {"world/demo.gmap"});
    DemoRun run;
    run.status = ran.status;
    run.errLines = ran.errLines;
    const std::string prefix = "Info: local player: level ";
    for (const std::string &line : run.errLines) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        const size_t comma = line.find(", x ");
        if (comma == std::string::npos)
            continue;
        run.level = line.substr(prefix.size(), comma - prefix.size());
        std::sscanf(line.c_str() + comma, ", x %lf, y %lf", &run.x, &run.y);
        const size_t hearts = line.rfind("hearts ");
        if (hearts != std::string::npos)
            run.hearts = line.substr(hearts);
    }
    run.shot = program_run::readPng(shotPath);
    return run;
}

// The checks every run shares: a clean end, no script problem, a picture.
void expectCleanRun(const DemoRun &run, int frames)
{
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.problems(), std::vector<std::string>{});
    EXPECT_NE(std::find(run.errLines.begin(), run.errLines.end(), "Info: frames run: " + std::to_string(frames)),
              run.errLines.end());
    ASSERT_EQ(run.shot.width, 640);
    ASSERT_EQ(run.shot.height, 480);
}

// The bush's leaf colour (its picture's inner ellipse).
bool isBushLeaf(uint32_t rgb)
{
    return rgb == 0x3C8C32;
}

bool isDark(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) < 40 && ((rgb >> 8) & 0xFF) < 70;
}
bool isLight(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) > 200;
}

// The sign being read: a box over the lower part of the view, dark, with
// light text.
void expectSignBox(const program_run::Picture &shot)
{
    EXPECT_GT(shot.count(16, 370, 608, 90, isDark), 608 * 90 / 2);
    EXPECT_GT(shot.count(16, 370, 608, 90, isLight), 300);
}

// The camera centres the player: a world point's place in the picture.
int screenX(const DemoRun &run, double worldX)
{
    return static_cast<int>(worldX) - (static_cast<int>(run.x) - 320);
}
int screenY(const DemoRun &run, double worldY)
{
    return static_cast<int>(worldY) - (static_cast<int>(run.y) - 240);
}

class DemoPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kDemo + "/world/demo.gmap"))
            GTEST_SKIP() << "no demo world";
        if (!std::filesystem::exists(kFonts + "/LiberationSans-Regular.ttf"))
            GTEST_SKIP() << "no Liberation Sans";
    }
};

// The bush at tile (54, 52) lies up and left of the start (1000, 1000):
// walking left then up stops the player right under it.
const char kToTheBush[] = "3 keydown Left\n36 keyup Left\n37 keydown Up\n76 keyup Up\n";

TEST_F(DemoPlay, ASlashBreaksTheBushAhead)
{
    // Without a slash the bush stands above the player.
    const DemoRun still = playDemo(80, kToTheBush);
    expectCleanRun(still, 80);
    EXPECT_EQ(still.level, "start.nw");
    EXPECT_EQ(still.x, 864.0);
    EXPECT_EQ(still.y, 864.0);
    EXPECT_GT(still.shot.count(screenX(still, 864), screenY(still, 832), 32, 32, isBushLeaf), 100);

    // A slash: the bush breaks into flying bits, and its place shows the
    // grass. (Whether its sound is announced as queued depends on how fast
    // the loader thread reads it, so the sound is not checked here.)
    const DemoRun slashed = playDemo(110, std::string(kToTheBush) + "77 keydown S\n78 keyup S\n");
    expectCleanRun(slashed, 110);
    EXPECT_EQ(slashed.shot.count(screenX(slashed, 864), screenY(slashed, 832), 32, 32, isBushLeaf), 0);
}

TEST_F(DemoPlay, TheSlashIsOverOnceItsFreezeEnds)
{
    // After the slash the player walks on: Down moves it again.
    const DemoRun run =
        playDemo(110, std::string(kToTheBush) + "77 keydown S\n78 keyup S\n90 keydown Down\n100 keyup Down\n");
    expectCleanRun(run, 110);
    EXPECT_EQ(run.x, 864.0);
    EXPECT_EQ(run.y, 864.0 + 10 * 4);
}

TEST_F(DemoPlay, ABushIsLiftedAndBreaksWhereTheThrowLands)
{
    // The square over the player's head in the picture (the camera centres
    // the player), narrow enough to miss the second bush beside the first.
    constexpr int kHeadX = 316, kHeadY = 190, kHeadW = 32, kHeadH = 50;
    const std::string lift = std::string(kToTheBush) + "78 keydown A\n79 keyup A\n";
    // Lifted and carried down: the bush rests on the player's head and has
    // left its place.
    const DemoRun carried = playDemo(100, lift + "85 keydown Down\n95 keyup Down\n");
    expectCleanRun(carried, 100);
    EXPECT_EQ(carried.y, 864.0 + 10 * 4);
    EXPECT_EQ(carried.shot.count(screenX(carried, 864), screenY(carried, 832), 32, 32, isBushLeaf), 0);
    EXPECT_GT(carried.shot.count(kHeadX, kHeadY, kHeadW, kHeadH, isBushLeaf), 100);

    // Thrown to the left: it flies and breaks where it lands, so a whole
    // bush's leaves are gone from the picture (the bush beside it stays).
    const DemoRun thrown = playDemo(130, lift + "100 keydown Left\n101 keyup Left\n104 keydown A\n105 keyup A\n");
    expectCleanRun(thrown, 130);
    EXPECT_EQ(thrown.shot.count(kHeadX, kHeadY, kHeadW, kHeadH, isBushLeaf), 0);
    const int carriedLeaves = carried.shot.count(0, 0, 640, 480, isBushLeaf);
    const int thrownLeaves = thrown.shot.count(0, 0, 640, 480, isBushLeaf);
    EXPECT_GT(thrownLeaves, 100);
    EXPECT_LT(thrownLeaves, carriedLeaves - 100);
}

TEST_F(DemoPlay, ReadingTheSignShowsItsText)
{
    // The welcome sign stands up and left of the start; D reads it.
    const std::string walk = "3 keydown Left\n28 keyup Left\n29 keydown Up\n45 keyup Up\n";
    const DemoRun run = playDemo(60, walk + "50 keydown D\n51 keyup D\n");
    expectCleanRun(run, 60);
    expectSignBox(run.shot);

    // Without D no box is drawn there.
    const DemoRun unread = playDemo(60, walk);
    expectCleanRun(unread, 60);
    EXPECT_LT(unread.shot.count(16, 370, 608, 90, isDark), 608 * 90 / 10);
}

TEST_F(DemoPlay, TheJsonLevelsSignIsReadToo)
{
    // East across the world map's cell border, then north up to the sign
    // post by the river; D reads the sign.
    const DemoRun run =
        playDemo(200, "3 keydown Right\n69 keyup Right\n70 keydown Up\n195 keyup Up\n196 keydown D\n197 keyup D\n");
    expectCleanRun(run, 200);
    EXPECT_EQ(run.level, "east.lvl");
    expectSignBox(run.shot);
}

// The house's door at tile (52, 46) is up and left of the start.
const char kToTheDoor[] = "3 keydown Left\n45 keyup Left\n46 keydown Up\n";

TEST_F(DemoPlay, TheDoorOpensAndItsLinkLeadsIntoTheHouse)
{
    const DemoRun run = playDemo(125, std::string(kToTheDoor) + "120 keyup Up\n");
    expectCleanRun(run, 125);
    // The door in the doorway blocks until a touch opens it; behind it the
    // house's link puts the player at tile (31, 37), and it walked on
    // up until the table stopped it.
    EXPECT_EQ(run.level, "house.nw");
    EXPECT_EQ(run.x, 31 * 16.0);
    EXPECT_LT(run.y, 37 * 16.0);
}

TEST_F(DemoPlay, TheHousesDoorwayLeadsBackOut)
{
    // In the house (as above), then down through its doorway: the player
    // comes out under the door at tile (52, 49) and walks on down for the
    // rest of the 39 frames with Down held.
    const DemoRun run = playDemo(160, std::string(kToTheDoor) + "120 keyup Up\n121 keydown Down\n");
    expectCleanRun(run, 160);
    EXPECT_EQ(run.level, "start.nw");
    EXPECT_EQ(run.x, 52 * 16.0);
    EXPECT_GE(run.y, 49 * 16.0);
    EXPECT_LT(run.y, 49 * 16.0 + 39 * 4);
}

TEST_F(DemoPlay, TheVillagerGreetsTheTouchingPlayerAndMindsASlash)
{
    // The villager at tile (58, 52): up, then left into her.
    const std::string walk = "3 keydown Up\n40 keyup Up\n41 keydown Left\n";
    const auto light = [](uint32_t rgb) { return rgb == 0xFFFFFF; };
    const DemoRun run = playDemo(60, walk + "55 keyup Left\n");
    expectCleanRun(run, 60);
    // Her greeting is drawn over her head.
    EXPECT_GT(run.shot.count(40, 170, 560, 40, light), 80);

    // Not touched: no greeting there.
    const DemoRun away = playDemo(60, "3 keydown Up\n40 keyup Up\n");
    expectCleanRun(away, 60);
    EXPECT_LT(away.shot.count(40, 170, 560, 40, light), 20);

    // Stopped short of her and slashing towards her: she speaks up.
    const DemoRun slashing = playDemo(70, walk + "49 keyup Left\n55 keydown S\n56 keyup S\n");
    expectCleanRun(slashing, 70);
    EXPECT_EQ(slashing.x, 968.0);
    EXPECT_GT(slashing.shot.count(40, 170, 560, 40, light), 80);
}

TEST_F(DemoPlay, ThePlayerSwimsInTheRiver)
{
    // The player's figure in the picture (the camera centres it) and the
    // colour of its trousers, which only a figure on its feet shows.
    const auto trousers = [](uint32_t rgb) { return rgb == 0x3C3C5A; };
    const DemoRun walking = playDemo(20, "3 keydown Right\n");
    expectCleanRun(walking, 20);
    EXPECT_GT(walking.shot.count(320, 240, 32, 32, trousers), 20);

    // East across the border, then north into the east meadow's river
    // (deep water from y 336 to 400): the player swims.
    const DemoRun swimming = playDemo(210, "3 keydown Right\n43 keyup Right\n44 keydown Up\n");
    expectCleanRun(swimming, 210);
    EXPECT_EQ(swimming.level, "east.lvl");
    EXPECT_GT(swimming.y + 18, 336.0);
    EXPECT_LT(swimming.y + 18, 400.0);
    EXPECT_EQ(swimming.shot.count(320, 240, 32, 32, trousers), 0);
}

TEST_F(DemoPlay, TheChestsBombsBlastAndHurt)
{
    // North, then west into the chest at tile (40, 56), which gives five
    // bombs; B drops one ahead (facing east) and walking into its blast
    // costs a heart. Without bombs B would drop nothing: the lost heart
    // shows the chest gave them.
    const std::string walk = "3 keydown Up\n33 keyup Up\n34 keydown Left\n120 keyup Left\n121 keydown Right\n122 keyup Right\n";
    const DemoRun run = playDemo(150, walk + "125 keydown B\n126 keyup B\n127 keydown Right\n140 keyup Right\n");
    expectCleanRun(run, 150);
    EXPECT_EQ(run.level, "start.nw");
    EXPECT_EQ(run.hearts, "hearts 3 of 4");
}

TEST_F(DemoPlay, WalkingCrossesTheWorldMapsCells)
{
    struct Case {
        const char *keys;
        const char *level;
    };
    const Case cases[] = {
        {"3 keydown Right\n13 keyup Right\n", "east.lvl"},
        {"3 keydown Down\n13 keyup Down\n", "south.nw"},
        {"3 keydown Right\n3 keydown Down\n13 keyup Right\n13 keyup Down\n", "southeast.nw"},
    };
    for (const Case &c : cases) {
        const DemoRun run = playDemo(15, c.keys);
        expectCleanRun(run, 15);
        EXPECT_EQ(run.level, c.level) << c.keys;
    }
}

}  // namespace
