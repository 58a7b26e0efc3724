// The built program started without a file, headless in a copy of the demo
// folder: the title screen with the demo's background picture, and typing
// a user name and Return leading on to the server list, whose sign-in
// fails at a login service that is down.
#include "core/temp_folder.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using program_run::downLoginService;
using program_run::hasLineStarting;
using program_run::ProgramRun;
using program_run::runProgram;

namespace {

TEST(TitleProgram, WithoutAFileTheTitleScreenShowsOverTheBackground)
{
    TempFolder folder;
    if (!program_run::copyDemo(folder.path()))
        GTEST_SKIP() << "no demo world or fonts";
    const std::string shot = folder.file("shot.png");
    const ProgramRun run = runProgram(folder.path().string(), {{"ORVIK_FRAMES", "3"}, {"ORVIK_SCREENSHOT", shot}}, {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(hasLineStarting(run, "Info: local player:")) << "no game was started: " << run.err;

    // The 320 x 180 picture drawn 640 wide keeps its proportions: 360 high,
    // centred upright, black above and below.
    const program_run::Picture picture = program_run::readPng(shot);
    ASSERT_EQ(picture.width, 640);
    auto black = [](uint32_t pixel) { return pixel == 0; };
    EXPECT_EQ(picture.count(0, 0, 640, 60, black), 640 * 60);
    EXPECT_EQ(picture.count(0, 420, 640, 60, black), 640 * 60);
    EXPECT_EQ(picture.count(0, 60, 150, 360, black), 0) << "the picture left of the window";
}

TEST(TitleProgram, ReturnInTheUserNameFieldSignsInAndWritesTheSettings)
{
    TempFolder folder;
    if (!program_run::copyDemo(folder.path()))
        GTEST_SKIP() << "no demo world or fonts";
    folder.write("clientConfig.json", R"({"windowWidth": 640, "windowHeight": 480, "nickname": "Nick"})");
    folder.write("input.txt", "3 text ann\n4 keydown Return\n5 keyup Return\n");
    const ProgramRun run =
        runProgram(folder.path().string(),
                   {{"ORVIK_FRAMES", "8"}, {"ORVIK_INPUT", "input.txt"}, {"ORVIK_LOGIN_URL", downLoginService()}}, {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(hasLineStarting(run, "Error: ")) << "the sign-in failed: " << run.err;
    EXPECT_TRUE(hasLineStarting(run, "Info: frames run: 8")) << run.err;
    const std::string saved = TempFolder::read(folder.file("clientConfig.json"));
    EXPECT_NE(saved.find("\"username\":\t\"ann\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"nickname\":\t\"Nick\""), std::string::npos) << saved;
}

}  // namespace
