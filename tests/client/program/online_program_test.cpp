// The built program with ORVIK_CONNECT, run headless against the tests' own
// game server on 127.0.0.1, the player's way: the title screen submits the
// configured names, the server list signs in at the tests' own login
// service (or finds it down, or is refused there) and joins the server by
// hand; the program connects, logs in with the service's token, is spawned,
// plays its frames on the game screen and reports where the server put its
// player; its screenshot shows the level, players and NPCs the server sent.
#include "client/headless/screenshot.h"
#include "client/net/test_game_server.h"
#include "client/net/test_login_service.h"
#include "core/temp_folder.h"
#include "program_run.h"
#include "vezudozu/vezudozu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using program_run::downLoginService;
using program_run::hasLineStarting;
using program_run::ProgramRun;
using program_run::runProgram;
using TestServer::Bytes;
using TestServer::GameServer;

namespace {

// The login message of the configured user "tester" (nickname "Testy")
// carrying this token.
Bytes loginRecord(const std::string &token)
{
    Bytes login{0};
    TestServer::putStr16(login, "tester");
    TestServer::putStr16(login, token);
    TestServer::putStr16(login, "Testy");
    return login;
}

// The tests' game server, letting the player in and spawning it in
// "arena.nw" at (320, 200) with network id 4242.
void startArenaServer(GameServer &server)
{
    server.start(TestServer::admittingServer("headless", {TestServer::spawn(4242, "arena.nw", 320, 200)}));
}

// A headless run of 40 frames in `folder` that signs in at `loginUrl` and
// joins `server` by ORVIK_CONNECT.
ProgramRun joinAndPlay(const TempFolder &folder, const GameServer &server, const std::string &loginUrl)
{
    return runProgram(folder.path().string(),
                      {{"ORVIK_FRAMES", "40"},
                       {"ORVIK_CONNECT", "127.0.0.1:" + std::to_string(server.port())},
                       {"ORVIK_LOGIN_URL", loginUrl}},
                      {});
}

TEST(OnlineProgram, ConnectsLogsInAndPlaysOnTheGameScreen)
{
    TempFolder folder;
    folder.write("clientConfig.json", R"({"username": "tester", "nickname": "Testy"})");
    GameServer server;
    startArenaServer(server);

    const ProgramRun run = joinAndPlay(folder, server, downLoginService());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(hasLineStarting(run, "Info: local player: level arena.nw, x 320, y 200, network id 4242,"))
        << run.err;
    EXPECT_NE(run.out.find("SERVER KEY: headless"), std::string::npos) << run.out;

    // The login carried the configured names and an empty token.
    const std::vector<Bytes> records = server.records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[2], loginRecord(""));
    // The login service was down: one Error: line says so, and the join
    // went ahead by hand.
    EXPECT_TRUE(hasLineStarting(run, "Error: ")) << run.err;
}

TEST(OnlineProgram, GoesTheWayOfAPlayerWithTheLoginServicesToken)
{
    TempFolder folder;
    folder.write("clientConfig.json", R"({"username": "tester", "password": "pw", "nickname": "Testy"})");
    TestLogin::LoginService service(R"({"success": true, "token": "token-from-service", "servers": []})");
    GameServer server;
    startArenaServer(server);

    const ProgramRun run = joinAndPlay(folder, server, service.url());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(hasLineStarting(run, "Info: local player: level arena.nw, x 320, y 200, network id 4242,")) << run.err;
    EXPECT_FALSE(hasLineStarting(run, "Error: ")) << run.err;

    // Signed in with the configured user name.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].rfind("GET /verifylogin.php?username=tester&password=", 0), 0u)
        << service.requests()[0];
    // The login message carried the service's token.
    const std::vector<Bytes> records = server.records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[2], loginRecord("token-from-service"));
    // The manual join wrote the server it joined into the settings.
    const std::string saved = TempFolder::read(folder.file("clientConfig.json"));
    EXPECT_NE(saved.find("\"port\":\t" + std::to_string(server.port())), std::string::npos) << saved;
}

TEST(OnlineProgram, ARefusedSignInIsOneErrorAndTheGameIsJoinedWithoutAToken)
{
    TempFolder folder;
    folder.write("clientConfig.json", R"({"username": "tester", "password": "wrong-pw", "nickname": "Testy"})");
    TestLogin::LoginService service(R"({"success": false, "token": "not-given", "servers": []})");
    GameServer server;
    startArenaServer(server);

    const ProgramRun run = joinAndPlay(folder, server, service.url());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(service.requests().size(), 1u);

    // Exactly one Error: line, about the refused sign-in, without the
    // password.
    std::vector<std::string> errors;
    for (const std::string &line : run.errLines)
        if (line.rfind("Error: ", 0) == 0)
            errors.push_back(line);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_NE(errors[0].find("refused the sign-in"), std::string::npos) << errors[0];
    EXPECT_EQ(run.err.find("wrong-pw"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("wrong-pw"), std::string::npos) << run.out;

    // The join went ahead by hand, and the login message carried no token.
    EXPECT_TRUE(hasLineStarting(run, "Info: local player: level arena.nw, x 320, y 200, network id 4242,")) << run.err;
    const std::vector<Bytes> records = server.records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[2], loginRecord(""));
}

// A PNG of one colour (0xRRGGBB), or of two side by side when `right` is
// given.
std::string solidPng(int width, int height, uint32_t colour, int64_t right = -1)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = right >= 0 && x >= width / 2 ? uint32_t(right) : colour;
            rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xFF});
        }
    return OrvikOnline::encodePng(width, height, rgba);
}

// Client byte code of an empty class, as a server would send it.
Bytes emptyClass(const std::string &name)
{
    vez_Context *C = vez_NewEngine();
    const std::string source = "class " + name + " {} return " + name + ";";
    char *bytes = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(vez_CompileToByteCode(C, source.data(), source.size(), &bytes, &size), VEZ_SUCCESS);
    Bytes code(bytes, bytes + size);
    vez_Free(C, bytes);
    vez_DestroyContext(C);
    return code;
}

TEST(OnlineProgram, TheScreenshotShowsTheServersLevelPlayersAndNpcs)
{
    TempFolder folder;
    folder.write("clientConfig.json",
                 R"({"username": "tester", "nickname": "Testy", "windowWidth": 320, "windowHeight": 240})");
    // What the file server would have delivered: the server's cache.
    const std::filesystem::path cache = folder.path() / "cache/shown/resources";
    std::filesystem::create_directories(cache);
    const uint32_t kGrass = 0x20A020, kStone = 0x808080, kBlue = 0x1030E0, kMagenta = 0xE010D0;
    std::ofstream(cache / "tiles.png", std::ios::binary) << solidPng(32, 16, kGrass, kStone);
    std::ofstream(cache / "npc.png", std::ios::binary) << solidPng(32, 32, kBlue);
    std::ofstream(cache / "statue.png", std::ios::binary) << solidPng(16, 32, kMagenta);
    for (const char *file : {"idle.gani", "head1.gif", "body1.png", "sword1.gif", "shield1.gif", "sprites.png"})
        std::filesystem::copy_file(std::string(ORVIK_SOURCE_DIR) + "/data/demo/world/" + file, cache / file);

    // A 320 x 240 level of grass with a stone tile in its middle, a level
    // NPC (a statue), a player of the server's and an NPC of its.
    TestServer::LayerRecord ground{0, 0, 0, 20, 15, std::vector<uint32_t>(20 * 15, 0)};
    ground.cells[7 * 20 + 14] = 1 << 10;  // column 1 of the tileset: stone
    Bytes npcImage{47};
    TestServer::putStr8(npcImage, "npc.png");
    Bytes nickname{34};
    TestServer::putStr16(nickname, "Other");
    const std::vector<Bytes> world = {
        TestServer::npcClass("Statue", emptyClass("Statue")),
        TestServer::level("arena.nw", "", 0, 0, 320, 240, "tiles.png", {ground}, {},
                          {{"Statue", 240, 40, 16, 32, "statue.png"}}),
        TestServer::addPlayer(7, "arena.nw", 60, 150, nickname),
        TestServer::addNpc(8, "arena.nw", 40, 40, 32, 32, "", {}, npcImage),
        TestServer::spawn(4242, "arena.nw", 160, 120),
    };
    GameServer server;
    server.start(TestServer::admittingServer("shown", world));

    const std::string shot = folder.file("shot.png");
    const ProgramRun run = runProgram(folder.path().string(),
                                      {{"ORVIK_FRAMES", "30"},
                                       {"ORVIK_SCREENSHOT", shot},
                                       {"ORVIK_CONNECT", "127.0.0.1:" + std::to_string(server.port())},
                                       {"ORVIK_LOGIN_URL", downLoginService()}},
                                      {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(hasLineStarting(run, "Info: local player: level arena.nw, x 160, y 120, network id 4242,")) << run.err;
    for (const std::string &line : run.errLines)
        EXPECT_EQ(line.find("message"), std::string::npos) << "no message of the server was refused: " << line;

    const program_run::Picture picture = program_run::readPng(shot);
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    auto is = [](uint32_t colour) { return [colour](uint32_t pixel) { return pixel == colour; }; };
    // The camera is on the local player, so the screen shows the level from
    // (0, 0): grass, with the stone tile at column 14, row 7.
    EXPECT_GT(picture.count(0, 0, 320, 240, is(kGrass)), 320 * 240 / 2);
    EXPECT_EQ(picture.count(14 * 16, 7 * 16, 16, 16, is(kStone)), 16 * 16);
    EXPECT_EQ(picture.count(40, 40, 32, 32, is(kBlue)), 32 * 32) << "the server's NPC";
    EXPECT_EQ(picture.count(240, 40, 16, 32, is(kMagenta)), 16 * 32) << "the level's NPC";
    // The players are drawn from their ganis: their place is no longer plain
    // grass.
    auto drawn = [](uint32_t pixel) { return pixel != 0x20A020; };
    EXPECT_GT(picture.count(60, 150, 48, 48, drawn), 300) << "the server's player";
    EXPECT_GT(picture.count(160, 120, 48, 48, drawn), 300) << "the local player";
    EXPECT_EQ(picture.count(100, 200, 40, 30, drawn), 0) << "grass where nothing stands";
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
