// The built program with ORVIK_CONNECT, run headless against the tests' own
// game server on 127.0.0.1: it connects, logs in, is spawned, plays its
// frames on the game screen and reports where the server put its player.
#include "client/net/test_game_server.h"
#include "core/temp_folder.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <string>

using program_run::ProgramRun;
using program_run::runProgram;
using TestServer::Bytes;
using TestServer::GameServer;

namespace {

bool hasLineStarting(const ProgramRun &run, const std::string &start)
{
    for (const std::string &l : run.errLines)
        if (l.rfind(start, 0) == 0)
            return true;
    return false;
}

TEST(OnlineProgram, ConnectsLogsInAndPlaysOnTheGameScreen)
{
    TempFolder folder;
    folder.write("clientConfig.json", R"({"username": "tester", "nickname": "Testy"})");
    GameServer server;
    server.start([](GameServer &s, const Bytes &record) {
        if (record == Bytes{'Y', 'Z', 'O', 'W', 'I', '9', '6', '3', '8', '7'})
            s.send(TestServer::serverKey("headless", 0));
        else if (record == Bytes{1})
            s.send(TestServer::clientScript({}));
        else if (!record.empty() && record[0] == 0)
            s.send(TestServer::spawn(4242, "arena.nw", 320, 200));
    });

    const ProgramRun run = runProgram(folder.path().string(),
                                      {{"ORVIK_FRAMES", "40"}, {"ORVIK_CONNECT", "127.0.0.1:" + std::to_string(server.port())}},
                                      {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(hasLineStarting(run, "Info: local player: level arena.nw, x 320, y 200, network id 4242,"))
        << run.err;
    EXPECT_NE(run.out.find("SERVER KEY: headless"), std::string::npos) << run.out;

    // The login carried the configured names and an empty token.
    const std::vector<Bytes> records = server.records();
    ASSERT_GE(records.size(), 3u);
    Bytes login{0};
    TestServer::putStr16(login, "tester");
    TestServer::putStr16(login, "");
    TestServer::putStr16(login, "Testy");
    EXPECT_EQ(records[2], login);
}

TEST(OnlineProgram, ABadConnectSettingEndsTheRunBeforeAnyFrame)
{
    TempFolder folder;
    const ProgramRun run = runProgram(folder.path().string(), {{"ORVIK_CONNECT", "no port here"}}, {});
    EXPECT_NE(run.status, 0);
    ASSERT_FALSE(run.errLines.empty());
    EXPECT_EQ(run.errLines.back().rfind("Error: ORVIK_CONNECT", 0), 0u) << run.err;
}

}  // namespace
