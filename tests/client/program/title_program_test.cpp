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

using program_run::ProgramRun;
using program_run::runProgram;

namespace {

std::string downLoginService()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

bool hasLineStarting(const ProgramRun &run, const std::string &start)
{
    for (const std::string &line : run.errLines)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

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
