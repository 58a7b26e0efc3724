// The built program given files it cannot play, headless on a copy of the
// demo world: each is one "Error: " line naming the file and the reason and
// a failed exit before anything runs (no window, no script, no settings
// written). Asked for its usage, it prints it and ends well. And the demo's
// start script walks a level without a ground layer without a word.
#include "core/temp_folder.h"
#include "program_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using program_run::ProgramRun;
using program_run::runProgram;

namespace {

// Bytes that are no level, world map or JSON, the same every run.
std::string noise(size_t length)
{
    std::string bytes;
    uint32_t state = 12345;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    return bytes;
}

class BadFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!program_run::copyDemo(m_folder.path()))
            GTEST_SKIP() << "no demo world or no Liberation Sans";
    }
    std::string folder() const { return m_folder.path().string(); }
    std::string write(const std::string &name, const std::string &bytes) const { return m_folder.write(name, bytes); }

    TempFolder m_folder;
};

TEST_F(BadFiles, AFileThatCannotBePlayedIsOneErrorAndNothingRuns)
{
    write("empty.nw", "");
    write("noise.nw", noise(3000));
    write("noise.gmap", noise(3000));
    write("noise.lvl", noise(3000));
    write("not-a-level.nw", "GLEVNW02\nBOARD 0 0 64 0 AAAA\n");
    write("world/far.gmap", "GMAP001\nWIDTH 4\nHEIGHT 4\nLEVELNAMES\n,,,\n,,,\n,,,\n,,,start.nw\nLEVELNAMESEND\n");
    write("world/lost.gmap", "GMAP001\nWIDTH 1\nHEIGHT 1\nLEVELNAMES\ngone.nw\nLEVELNAMESEND\n");
    write("world/odd.gmap", "GMAP001\nWIDTH 1\nHEIGHT 1\nLEVELNAMES\npics1.json\nLEVELNAMESEND\n");
    const std::string settings = TempFolder::read(folder() + "/clientConfig.json");

    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"world/no_such_level.nw"}, "Error: cannot play 'world/no_such_level.nw': there is no such file"},
        {{"world"}, "Error: cannot play 'world': it is a folder, not a level or world map file"},
        {{"empty.nw"}, "Error: cannot play 'empty.nw': it is empty"},
        {{"noise.nw"}, "Error: cannot play 'noise.nw': it is not a level (a text level starts with the line GLEVNW01)"},
        {{"not-a-level.nw"},
         "Error: cannot play 'not-a-level.nw': it is not a level (a text level starts with the line GLEVNW01)"},
        {{"noise.gmap"}, "Error: cannot play 'noise.gmap': it is not a world map (it has no LEVELNAMES block)"},
        {{"noise.lvl"}, "Error: cannot play 'noise.lvl': it is not a JSON level (not a JSON object)"},
        {{"world/far.gmap"},
         "Error: cannot play 'world/far.gmap': the world map has no level at the start position (1000, 1000)"},
        {{"world/lost.gmap"},
         "Error: cannot play 'world/lost.gmap': its level at the start position, gone.nw, cannot be found"},
        {{"world/odd.gmap"},
         "Error: cannot play 'world/odd.gmap': its level at the start position, pics1.json, "
         "cannot be played: it is not a level (a text level starts with the line GLEVNW01)"},
        {{"--frobnicate"}, "Error: unknown option '--frobnicate' (orvik --help shows the usage)"},
        {{"world/start.nw", "world/house.nw"},
         "Error: one file at a time: 'world/start.nw' and 1 more were given (orvik --help shows the usage)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const ProgramRun run = runProgram(folder(), {{"ORVIK_FRAMES", "5"}}, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errLines, std::vector<std::string>{c.line});
        EXPECT_EQ(run.out, "") << "nothing ran";
        EXPECT_EQ(TempFolder::read(folder() + "/clientConfig.json"), settings) << "the settings were not written";
    }
}

TEST_F(BadFiles, AFileTheUserCannotReadIsNamedWithTheReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    const std::string path = write("locked.nw", "GLEVNW01\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const ProgramRun run = runProgram(folder(), {{"ORVIK_FRAMES", "5"}}, {"locked.nw"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errLines,
              std::vector<std::string>{"Error: cannot play 'locked.nw': it cannot be read (Permission denied)"});
}

TEST_F(BadFiles, TheUsageIsPrintedOnStandardOutputAndTheRunEndsWell)
{
    for (const char *option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ProgramRun run = runProgram(folder(), {{"ORVIK_FRAMES", "5"}}, {option, "world/no_such_level.nw"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: orvik [FILE]\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("--help"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(BadFiles, TheDemoScriptWalksALevelWithoutGroundWithoutAWord)
{
    // A level with no ground layer: no tile lies under the player's feet.
    write("world/bare.nw", "GLEVNW01\n");
    write("keys.txt", "2 keydown Left\n12 keyup Left\n");
    const ProgramRun run =
        runProgram(folder(), {{"ORVIK_FRAMES", "20"}, {"ORVIK_INPUT", "keys.txt"}}, {"world/bare.nw"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the run's report: no warning of a failed call, not even once.
    for (const std::string &line : run.errLines)
        EXPECT_EQ(line.rfind("Info: ", 0), 0u) << line;
    // Left was held from frame 2 to 12, 4 px a frame; the level's bottom
    // edge keeps the player's feet inside it.
    EXPECT_NE(std::find(run.errLines.begin(), run.errLines.end(),
                        "Info: local player: level bare.nw, x 956, y 992, network id 10000, hearts 4 of 4"),
              run.errLines.end())
        << run.err;
}

}  // namespace
