// The built program, run headless (ORVIK_FRAMES, ORVIK_INPUT,
// ORVIK_SCREENSHOT) under the tests' X display with SDL's software renderer
// and dummy audio: on a fixture level and on the demo world, with pushed
// keys, text and clicks (the game's windows among what they reach), and
// with bad settings.
#include "client/headless/screenshot.h"

#include "core/temp_folder.h"
#include "program_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace OrvikOnline;
using program_run::Picture;
using program_run::ProgramRun;
using program_run::readPng;
using program_run::runProgram;

namespace {

const std::string kFixture = std::string(ORVIK_TEST_DATA_DIR) + "/program";
const std::string kDemo = std::string(ORVIK_SOURCE_DIR) + "/data/demo";

// The engine's message lines ("Info: ", "Warning: ", "Error: ").
std::vector<std::string> messageLines(const ProgramRun &run)
{
    std::vector<std::string> messages;
    for (const std::string &line : run.errLines)
        if (line.rfind("Info: ", 0) == 0 || line.rfind("Warning: ", 0) == 0 || line.rfind("Error: ", 0) == 0)
            messages.push_back(line);
    return messages;
}

bool startsWith(const std::string &text, const std::string &start)
{
    return text.rfind(start, 0) == 0;
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "Orvik Online" until the first second has passed, then "FPS: N".
bool isWindowTitleLine(const std::string &line)
{
    const std::string prefix = "Info: window title: ";
    if (!startsWith(line, prefix))
        return false;
    const std::string title = line.substr(prefix.size());
    if (title == "Orvik Online")
        return true;
    return startsWith(title, "FPS: ") && title.size() > 5 &&
           title.find_first_not_of("0123456789", 5) == std::string::npos;
}

bool hasLine(const ProgramRun &run, const std::string &line)
{
    for (const std::string &l : run.errLines)
        if (l == line)
            return true;
    return false;
}

// The fixture's tileset picture: tile 0 grass, tile 1 path.
constexpr uint32_t kGrass = 0x30A040;
constexpr uint32_t kPath = 0x805020;

void writeTileset(const std::string &path)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t colour = x < 16 ? kGrass : kPath;
            rgba.insert(rgba.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255});
        }
    std::ofstream(path, std::ios::binary) << encodePng(32, 16, rgba);
}

// A copy of the fixture folder with its tileset picture.
void prepareFixture(const TempFolder &folder)
{
    std::filesystem::copy(kFixture, folder.path(), std::filesystem::copy_options::recursive);
    writeTileset(folder.file("levels/pics1.png"));
}

// The first column of row y with that colour, or -1.
int firstColumnOf(const Picture &picture, int y, uint32_t colour)
{
    for (int x = 0; x < picture.width; ++x)
        if (picture.at(x, y) == colour)
            return x;
    return -1;
}

TEST(OrvikProgram, PlaysAFixtureLevelWithPushedInput)
{
    TempFolder folder;
    prepareFixture(folder);
    const ProgramRun run = runProgram(folder.path().string(),
                               {{"ORVIK_FRAMES", "12"},
                                {"ORVIK_INPUT", "input.txt"},
                                {"ORVIK_SCREENSHOT", folder.file("shot.png")}},
                               {"levels/field.nw"});
    ASSERT_EQ(run.status, 0) << run.err;

    // Script output on standard output, unchanged, between the engine's
    // diagnostics; the image diagnostic comes from the loader thread, at
    // no fixed place.
    std::string scriptOut, imageLines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);)
        (startsWith(line, "REPLACING FILE: ") ? imageLines : scriptOut) += line + "\n";
    EXPECT_EQ(scriptOut, TempFolder::read(kFixture + "/expected_stdout.txt"));
    EXPECT_EQ(imageLines, "REPLACING FILE: " + folder.file("levels/pics1.png") + "\n");

    // The engine's lines on standard error: the fonts (absent here: the GUI
    // font twice, the bold heading font once) and the run's report. Left
    // was held for three frames, 4 px a frame.
    const std::vector<std::string> messages = messageLines(run);
    ASSERT_EQ(messages.size(), 6u) << run.err;
    EXPECT_EQ(messages[0], "Warning: the font Fonts/arial.ttf cannot be read; the built-in font stands in");
    EXPECT_EQ(messages[1], "Warning: the font Fonts/Arial Bold.ttf cannot be read; headings keep the current font");
    EXPECT_EQ(messages[2], messages[0]);
    EXPECT_EQ(messages[3], "Info: frames run: 12");
    EXPECT_TRUE(isWindowTitleLine(messages[4])) << messages[4];
    EXPECT_EQ(messages[5], "Info: local player: level field.nw, x 988, y 1000, network id 10000, hearts 4 of 4");

    // The picture: 320 x 240, the camera on the player (x 988 - 160 = 828),
    // the path column (level x 960) at 132; the level ends at x 1024 (196 on
    // screen) with black beyond.
    const Picture shot = readPng(folder.file("shot.png"));
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    EXPECT_EQ(shot.at(10, 10), kGrass);
    EXPECT_EQ(firstColumnOf(shot, 10, kPath), 132) << "the player moved 12 px left";
    EXPECT_EQ(shot.at(147, 10), kPath);
    EXPECT_EQ(shot.at(148, 10), kGrass);
    EXPECT_EQ(shot.at(195, 10), kGrass);
    EXPECT_EQ(shot.at(196, 10), 0x000000u);

    // A normal quit writes the settings back, readable by their owner only.
    struct stat info;
    ASSERT_EQ(stat(folder.file("clientConfig.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(TempFolder::read(folder.file("clientConfig.json")).find("\"movementTween\""), std::string::npos);
}

TEST(OrvikProgram, WithoutInputThePlayerStaysAtTheStart)
{
    TempFolder folder;
    prepareFixture(folder);
    const ProgramRun run = runProgram(folder.path().string(),
                               {{"ORVIK_FRAMES", "3"}, {"ORVIK_SCREENSHOT", folder.file("shot.png")}}, {"levels/field.nw"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(hasLine(run, "Info: local player: level field.nw, x 1000, y 1000, network id 10000, hearts 4 of 4"))
        << run.err;
    const Picture shot = readPng(folder.file("shot.png"));
    ASSERT_EQ(shot.width, 320);
    EXPECT_EQ(firstColumnOf(shot, 100, kPath), 120);
}

TEST(OrvikProgram, BadSettingsEndTheRunBeforeTheFirstFrame)
{
    TempFolder folder;
    prepareFixture(folder);
    std::ofstream(folder.file("broken.txt")) << "1 keydown Left\n2 keydown Nowhere\n";
    const struct {
        std::vector<std::pair<std::string, std::string>> settings;
        std::string line;
    } cases[] = {
        {{{"ORVIK_FRAMES", "many"}},
         "Error: ORVIK_FRAMES must be a whole number of frames, at least 1 (got 'many')"},
        {{{"ORVIK_FRAMES", "5"}, {"ORVIK_INPUT", "missing.txt"}},
         "Error: ORVIK_INPUT: cannot read the input file 'missing.txt'"},
        {{{"ORVIK_FRAMES", "5"}, {"ORVIK_INPUT", "broken.txt"}},
         "Error: ORVIK_INPUT: broken.txt: line 2: unknown key 'Nowhere'"},
        {{{"ORVIK_FRAMES", "5"}, {"ORVIK_SCREENSHOT", "no-folder/shot.png"}},
         "Error: ORVIK_SCREENSHOT: cannot write 'no-folder/shot.png'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::filesystem::remove(folder.file("clientConfig.json"));
        const ProgramRun run = runProgram(folder.path().string(), c.settings, {"levels/field.nw"});
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.out, "") << "nothing ran";
        EXPECT_EQ(messageLines(run), std::vector<std::string>{c.line}) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file("clientConfig.json")));
    }
}

TEST(OrvikProgram, AHeldLeftButtonRepeatsInGameTime)
{
    // Pressed in frame 1 (50 ms), the first repeat after 500 ms, then one
    // when more than 50 ms have passed since the last: frames 12, 14, 16
    // and 18; released at the start of frame 20.
    TempFolder folder;
    prepareFixture(folder);
    std::ofstream(folder.file("press.txt")) << "1 mousedown 1 5 6\n20 mouseup 1 5 6\n";
    const ProgramRun run = runProgram(folder.path().string(), {{"ORVIK_FRAMES", "24"}, {"ORVIK_INPUT", "press.txt"}},
                                      {"levels/field.nw"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string repeats;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);)
        if (startsWith(line, "mouse repeat"))
            repeats += line + "\n";
    EXPECT_EQ(repeats, "mouse repeat: frame 12 at 5 6\nmouse repeat: frame 14 at 5 6\n"
                       "mouse repeat: frame 16 at 5 6\nmouse repeat: frame 18 at 5 6\n");
}

TEST(OrvikProgram, ScriptedClicksReachTheGamesWindows)
{
    // F7 opens the player list; a new GUI window stands at (60, 60), the
    // list 200 px wide, so the close button of its title bar (the built-in
    // font at 18 px, framed by the 4 x 3 px frame padding) is centred at
    // (260 - 4 - 9, 60 + 3 + 9). The display's own pointer is never moved.
    const std::string opened = "2 keydown F7\n3 keyup F7\n";
    const std::string closed = opened + "6 mousemove 247 72\n7 mousedown 1 247 72\n8 mouseup 1 247 72\n";
    auto shotAfter = [](const std::string &input) {
        TempFolder folder;
        prepareFixture(folder);
        std::ofstream(folder.file("input.txt")) << input;
        const ProgramRun run = runProgram(
            folder.path().string(),
            {{"ORVIK_FRAMES", "12"}, {"ORVIK_INPUT", "input.txt"}, {"ORVIK_SCREENSHOT", folder.file("shot.png")}},
            {"levels/field.nw"});
        EXPECT_EQ(run.status, 0) << run.err;
        return readPng(folder.file("shot.png"));
    };
    const Picture none = shotAfter("");
    const Picture open = shotAfter(opened);
    const Picture shut = shotAfter(closed);
    ASSERT_EQ(none.width, 320);
    ASSERT_EQ(open.width, 320);
    ASSERT_EQ(shut.width, 320);
    // Where the list stands, the picture with the list closed by the click
    // is the picture without it.
    int shown = 0, left = 0;
    for (int y = 60; y < 240; ++y)
        for (int x = 60; x < 260; ++x) {
            shown += open.at(x, y) != none.at(x, y) ? 1 : 0;
            left += shut.at(x, y) != none.at(x, y) ? 1 : 0;
        }
    EXPECT_GT(shown, 200 * 180 / 2) << "F7 showed the player list";
    EXPECT_EQ(left, 0) << "the click on its close button closed it";
}

TEST(OrvikProgram, RunsWithoutAnXDisplayOnSdlsOwnDrivers)
{
    for (const char *driver : {"offscreen", "dummy"}) {
        SCOPED_TRACE(driver);
        TempFolder folder;
        prepareFixture(folder);
        const ProgramRun run = runProgram(folder.path().string(),
                                          {{"DISPLAY", ""},
                                           {"SDL_VIDEODRIVER", driver},
                                           {"ORVIK_FRAMES", "2"},
                                           {"ORVIK_SCREENSHOT", folder.file("shot.png")}},
                                          {"levels/field.nw"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Picture shot = readPng(folder.file("shot.png"));
        ASSERT_EQ(shot.width, 320);
        EXPECT_EQ(firstColumnOf(shot, 100, kPath), 120);
    }
}

TEST(OrvikProgram, WithoutAWindowStartUpEndsWithOneLine)
{
    TempFolder folder;
    prepareFixture(folder);
    const ProgramRun run = runProgram(folder.path().string(),
                                      {{"SDL_VIDEODRIVER", "no-such-driver"}, {"ORVIK_FRAMES", "2"}},
                                      {"levels/field.nw"});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(messageLines(run), std::vector<std::string>{"Error: cannot start SDL: no-such-driver not available"})
        << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(OrvikProgram, PlaysTheDemoWorld)
{
    if (!std::filesystem::exists(kDemo + "/world/demo.gmap"))
        GTEST_SKIP() << "no demo world";
    TempFolder folder;
    std::filesystem::copy(kDemo, folder.path(), std::filesystem::copy_options::recursive);
    std::ofstream(folder.file("clientConfig.json")) << R"({"windowWidth": 640, "windowHeight": 480})";
    std::ofstream(folder.file("input.txt")) << "2 keydown Right\n6 keyup Right\n7 text hi\n";
    const ProgramRun run = runProgram(
        folder.path().string(),
        {{"ORVIK_FRAMES", "10"}, {"ORVIK_INPUT", "input.txt"}, {"ORVIK_SCREENSHOT", folder.file("shot.png")}},
        {"world/demo.gmap"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(hasLine(run, "Info: frames run: 10")) << run.err;
    const std::vector<std::string> messages = messageLines(run);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), isWindowTitleLine), 1) << run.err;
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string &line) { return startsWith(line, "Error: "); }),
              0)
        << run.err;

    // The start level under (1000, 1000) of the world map, with the offline
    // player's start state.
    // The player walked right while Right was held (the demo's script sets
    // its speed); its height stays that of the start (the world map goes on
    // south of the start level, so nothing pushes it back up).
    double x = 0, y = 0;
    bool found = false;
    for (const std::string &line : run.errLines) {
        const std::string prefix = "Info: local player: level start.nw, x ";
        if (!startsWith(line, prefix) || !endsWith(line, ", network id 10000, hearts 4 of 4"))
            continue;
        found = std::sscanf(line.c_str() + prefix.size(), "%lf, y %lf", &x, &y) == 2;
    }
    ASSERT_TRUE(found) << run.err;
    EXPECT_GT(x, 1000.0);
    EXPECT_EQ(y, 1000.0);

    // The level is drawn: the upper half of the picture (the level lies
    // above and left of the player at its bottom edge) is not black.
    const Picture shot = readPng(folder.file("shot.png"));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    int drawn = 0;
    for (int y = 0; y < 200; y += 10)
        for (int x = 0; x < 320; x += 10)
            drawn += shot.at(x, y) != 0 ? 1 : 0;
    EXPECT_GT(drawn, 600) << "of 640 samples";
}

} // namespace
