// tools/run as the README gives it, `./tools/run path/to/file`, run headless
// (ORVIK_PROGRAM: the built program, no set-up and no build) in a copy of
// the work tree's parts it uses: a file of a world plays as the demo plays
// (its start script walks the player and draws the hearts, its NPC classes
// are found), from wherever the command is given; a file outside any world
// plays with the demo's script. And what the terminal shows: diagnostics
// on standard output, the program's messages on standard error.
#include "client/headless/screenshot.h"

#include "core/temp_folder.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using program_run::ProgramRun;
using program_run::runProgram;

namespace {

const std::string kRun = std::string(ORVIK_SOURCE_DIR) + "/tools/run";
const std::string kFixture = std::string(ORVIK_TEST_DATA_DIR) + "/program";

// The full heart of the demo's status image, drawn by its start script.
bool isHeart(uint32_t rgb)
{
    return rgb == 0xDC1E28;
}

struct Played {
    ProgramRun run;
    std::string level;
    double x = -1, y = -1;
    program_run::Picture shot;
};

class RunTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!program_run::copyDemo(m_tree.path() / "data/demo"))
            GTEST_SKIP() << "no demo world or no Liberation Sans";
        std::filesystem::create_directories(m_tree.path() / "tools");
        std::filesystem::copy_file(kRun, m_tree.path() / "tools/run");
        // A level that belongs to no world, with its own tileset.
        std::filesystem::copy(kFixture + "/levels", m_tree.path() / "levels");
        std::vector<uint8_t> rgba(16 * 16 * 4, 0xFF);
        std::ofstream(m_tree.file("levels/pics1.png"), std::ios::binary) << OrvikOnline::encodePng(16, 16, rgba);
    }

    // `command` (tools/run as the caller spells it) with `file`, from the
    // folder `from` of the tree, with the keys held as `keys` says.
    Played play(const std::string &from, const std::string &command, const std::string &file,
                const std::string &keys) const
    {
        m_tree.write("keys.txt", keys);
        Played played;
        played.run = runProgram((m_tree.path() / from).string(),
                                {{"ORVIK_PROGRAM", ORVIK_PROGRAM},
                                 {"ORVIK_FRAMES", "20"},
                                 {"ORVIK_INPUT", m_tree.file("keys.txt")},
                                 {"ORVIK_SCREENSHOT", m_tree.file("shot.png")}},
                                {file}, command);
        const std::string prefix = "Info: local player: level ";
        for (const std::string &line : played.run.errLines) {
            if (line.rfind(prefix, 0) != 0)
                continue;
            const size_t comma = line.find(", x ");
            if (comma == std::string::npos)
                continue;
            played.level = line.substr(prefix.size(), comma - prefix.size());
            std::sscanf(line.c_str() + comma, ", x %lf, y %lf", &played.x, &played.y);
        }
        played.shot = program_run::readPng(m_tree.file("shot.png"));
        std::filesystem::remove(m_tree.file("shot.png"));
        return played;
    }

    // A run that played as the demo plays: no warning or error, every NPC
    // class found, the hearts drawn.
    static void expectPlayedAsTheDemo(const Played &played)
    {
        ASSERT_EQ(played.run.status, 0) << played.run.err;
        for (const std::string &line : played.run.errLines)
            EXPECT_EQ(line.rfind("Info: ", 0), 0u) << line;
        EXPECT_EQ(played.run.out.find("no NPC class"), std::string::npos) << played.run.out;
        ASSERT_EQ(played.shot.width, 640);
        EXPECT_GT(played.shot.count(0, 0, 100, 30, isHeart), 100) << "the hearts of the start script";
    }

    TempFolder m_tree;
};

TEST_F(RunTool, AWorldsFilePlaysAsTheDemoFromWhereverTheCommandIsGiven)
{
    const std::string top = m_tree.path().string();
    const struct {
        std::string from, command, file;
    } cases[] = {
        {".", "./tools/run", "data/demo/world/demo.gmap"},  // the README's command
        {"data/demo/world", "../../../tools/run", "demo.gmap"},
        {"levels", top + "/tools/run", top + "/data/demo/world/start.nw"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from + ": " + c.command + " " + c.file);
        m_tree.write("data/demo/clientConfig.json", R"({"windowWidth": 640, "windowHeight": 480})");
        const Played played = play(c.from, c.command, c.file, "3 keydown Left\n13 keyup Left\n");
        expectPlayedAsTheDemo(played);
        // The start script walked the player left.
        EXPECT_EQ(played.level, "start.nw");
        EXPECT_LT(played.x, 1000.0 - 9 * 4);
        EXPECT_NE(played.run.out.find("GET NPC CLASS: Bush"), std::string::npos);
        // The settings are the world's, beside its start script: read from
        // there (the window size) and written back there.
        EXPECT_NE(TempFolder::read(m_tree.file("data/demo/clientConfig.json")).find("movementTween"),
                  std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(m_tree.path() / c.from / "clientConfig.json"));
    }
}

TEST_F(RunTool, AFileOfNoWorldPlaysWithTheDemosStartScript)
{
    const Played played = play(".", "./tools/run", "levels/field.nw", "3 keydown Left\n13 keyup Left\n");
    expectPlayedAsTheDemo(played);
    EXPECT_EQ(played.level, "field.nw");
    EXPECT_LT(played.x, 1000.0) << "the start script walked the player left";
}

TEST_F(RunTool, OptionsAndBadFilesReachTheProgram)
{
    const Played help = play(".", "./tools/run", "--help", "");
    EXPECT_EQ(help.run.status, 0);
    EXPECT_EQ(help.run.out.rfind("Usage: orvik [FILE]", 0), 0u) << help.run.out;

    const Played missing = play("levels", "../tools/run", "nothing.nw", "");
    EXPECT_EQ(missing.run.status, 1);
    EXPECT_EQ(missing.run.errLines, std::vector<std::string>{"Error: cannot play '" + m_tree.file("levels/nothing.nw") +
                                                             "': there is no such file"});
}

TEST_F(RunTool, DiagnosticsGoToStandardOutputAndMessagesToStandardError)
{
    const Played played = play(".", "./tools/run", "data/demo/world/demo.gmap", "");
    ASSERT_EQ(played.run.status, 0) << played.run.err;
    // Standard error: the program's messages only, each marked.
    for (const std::string &line : played.run.errLines)
        EXPECT_TRUE(line.rfind("Info: ", 0) == 0 || line.rfind("Warning: ", 0) == 0 || line.rfind("Error: ", 0) == 0)
            << line;
    // Standard output: the diagnostics (file replaced, level path, NPC
    // class asked for), never a message.
    std::istringstream out(played.run.out);
    int diagnostics = 0;
    for (std::string line; std::getline(out, line);) {
        EXPECT_FALSE(line.rfind("Info: ", 0) == 0 || line.rfind("Warning: ", 0) == 0 || line.rfind("Error: ", 0) == 0)
            << line;
        if (line.rfind("REPLACING FILE: ", 0) == 0 || line.rfind("PATH: ", 0) == 0 ||
            line.rfind("GET NPC CLASS: ", 0) == 0)
            ++diagnostics;
    }
    EXPECT_GT(diagnostics, 10) << played.run.out;
}

}  // namespace
