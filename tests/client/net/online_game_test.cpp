// A whole online game against the tests' own game server on 127.0.0.1:
// the connect sequence, the greeting, the server key with the cached or
// requested client script, the login, the set-up messages, the spawn that
// starts the game screen, UDP before and after its set-up, and the
// server's disconnect. The application runs in this process on a real
// window (it starts offline; joining a server ends that game).
#include "client/net/test_patience.h"
#include "client/app_fixture.h"
#include "client/gui/player_list.h"
#include "client/net/connection.h"
#include "client/net/network_session.h"
#include "client/net/test_game_server.h"
#include "client/screens/connecting_screen.h"
#include "client/screens/game_screen.h"
#include "client/screens/server_list_screen.h"
#include "engine/netprops/client_message_type.h"
#include "engine/player/player_client.h"
#include "vezudozu/vm/vez_trust.h"

#include <chrono>
#include <thread>

using namespace OrvikOnline;
using namespace AppFixture;
using TestServer::Bytes;
using TestServer::GameServer;

namespace {

const Bytes &kGreeting = TestServer::kClientGreeting;

class OnlineTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        client->config().username = "ab";
        client->config().nickname = "c";
    }

    // The client script a server sends: byte code of `source`.
    Bytes byteCode(const std::string &source)
    {
        char *bytes = nullptr;
        uint64_t size = 0;
        vez_Context *C = client->scriptEngine();
        EXPECT_EQ(vez_CompileToByteCode(C, source.data(), source.size(), &bytes, &size), VEZ_SUCCESS);
        Bytes code(bytes, bytes + size);
        vez_Free(C, bytes);
        return code;
    }

    bool globalIsSet(const char *name)
    {
        vez_Variable value = vez_MakeNull();
        const bool found = vez_GetGlobalByName(client->scriptEngine(), name, &value) != 0;
        vez_ReleaseValue(client->scriptEngine(), &value);
        return found;
    }

    // Runs frames of `step` until `done` holds; false after the time-out.
    template <class Step, class Done>
    bool runUntil(Step step, Done done, int timeoutMs = TestPatience::kWaitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // A server that answers the greeting with its key (and `crc`), the
    // script request with `script`, and the login with `afterLogin`.
    void serve(GameServer &server, uint32_t crc, Bytes script, std::vector<Bytes> afterLogin)
    {
        server.start([=](GameServer &s, const Bytes &record) {
            if (record == kGreeting) {
                s.send(TestServer::serverKey("testkey", crc));
            } else if (record == Bytes{1}) {
                s.send(TestServer::clientScript(script));
            } else if (!record.empty() && record[0] == 0) {
                for (const Bytes &message : afterLogin)
                    s.send(message, message.size() > 20);
            }
        });
    }

    // Joins the server and runs the connecting screen until the spawn (or
    // until the connection closes, which no spawn follows).
    bool join(GameServer &server)
    {
        client->setJoinServer("127.0.0.1", server.port());
        ConnectingScreen screen(*client);
        bool more = true;
        const auto closed = [&] {
            const Connection *connection = client->mainConnection();
            return connection && connection->isClosed();
        };
        return runUntil([&] { more = screen.frame(); }, [&] { return !more || closed(); }) && !more &&
               client->currentScreen() == &OrvikClient::gameScreen;
    }

    // Pumps the main connection and handles every message that arrived.
    void receive()
    {
        client->pumpMainConnection();
        ByteBuffer message;
        uint8_t type = 0;
        while (client->nextServerMessage(type, message))
            client->handlePacket(type, message);
    }
};

TEST_F(OnlineTest, FromTheGreetingToTheGameScreenAndOutWithADisconnect)
{
    GameServer server(true);
    const Bytes script = byteCode("global clientScriptRan = 1;");
    serve(server, 0xDEADBEEF, script, {TestServer::fileList("a.png,1\n"), TestServer::spawn(77, "start.nw", -16, 48)});
    ASSERT_TRUE(join(server));

    // What the client said, in order: the greeting, the script request
    // (the cache was empty), the login.
    const std::vector<Bytes> records = server.records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0], kGreeting);
    EXPECT_EQ(records[1], Bytes{1});
    EXPECT_EQ(records[2], (Bytes{0x00, 0x02, 0x00, 'a', 'b', 0x00, 0x00, 0x01, 0x00, 'c'}));
    // The first chunk on the wire holds the greeting's record alone.
    const Bytes raw = server.received();
    ASSERT_GE(raw.size(), 17u);
    EXPECT_EQ((Bytes(raw.begin(), raw.begin() + 7)), (Bytes{13, 0, 0, 0, 10, 0, 0}));

    // The server's script ran, as untrusted code, and was cached.
    EXPECT_TRUE(globalIsSet("clientScriptRan"));
    EXPECT_TRUE(vez_IsUntrusted(client->scriptEngine()));
    EXPECT_EQ(TempFolder::read("cache/testkey/clientScript.byte"), std::string(script.begin(), script.end()));
    EXPECT_TRUE(server.waitFor([&] { return server.fileServerConnected(); }));

    // The spawn placed the local player, online and no longer offline.
    Player *player = client->localPlayer;
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getNetworkId(), 77);
    EXPECT_EQ(player->getLevelName().text(), "start.nw");
    EXPECT_EQ(player->getX(), -16) << "int24 0xFFFFF0 is -16";
    EXPECT_EQ(player->getY(), 48);
    EXPECT_TRUE(player->statusFlags() & PLAYER_STATUS_LOCAL);
    EXPECT_FALSE(client->hasLocalAuthority());
    EXPECT_TRUE(client->levelChangePending());

    // The game screen pumps the connection; the server's disconnect ends
    // the game, and the server list comes next and says why (so does the
    // connecting screen, entered without a connect to make).
    GameScreen game(*client);
    game.enter();
    ASSERT_TRUE(game.frame());
    server.send(TestServer::disconnect("server closing"));
    bool more = true;
    ASSERT_TRUE(runUntil([&] { more = game.frame(); }, [&] { return !more; }));
    game.leave();
    EXPECT_EQ(client->currentScreen(), &OrvikClient::serverListScreen);
    EXPECT_TRUE(server.waitFor([&] { return server.clientGone(); })) << "the client shut its side";
    EXPECT_EQ(ServerListScreen(*client).disconnectNotice(), "Disconnected: server closing");
    ConnectingScreen shown(*client);
    EXPECT_EQ(shown.status(), "Disconnected: server closing");
    ASSERT_TRUE(shown.frame());
    EXPECT_EQ(shown.status(), "Disconnected: server closing");
}

TEST_F(OnlineTest, ACachedScriptWithTheServersCrcRunsWithoutAskingForIt)
{
    const Bytes script = byteCode("global cachedScriptRan = 1;");
    std::filesystem::create_directories("cache/testkey");
    std::ofstream("cache/testkey/clientScript.byte", std::ios::binary)
        .write(reinterpret_cast<const char *>(script.data()), std::streamsize(script.size()));
    GameServer server;
    serve(server, client->crc32(script.data(), script.data() + script.size()), {},
          {TestServer::spawn(5, "start.nw", 32, 32)});
    ASSERT_TRUE(join(server));
    const std::vector<Bytes> records = server.records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0], kGreeting);
    EXPECT_EQ(records[1][0], 0) << "the login straight after the greeting";
    EXPECT_TRUE(globalIsSet("cachedScriptRan"));
}

TEST_F(OnlineTest, AnEmptyScriptRunsNothingAndStillLogsIn)
{
    GameServer server;
    serve(server, 1, {}, {TestServer::spawn(5, "start.nw", 32, 32)});
    ASSERT_TRUE(join(server));
    EXPECT_FALSE(std::filesystem::exists("cache/testkey/clientScript.byte"));
}

TEST_F(OnlineTest, AServerKeyThatLeavesTheCacheEndsTheGame)
{
    GameServer server;
    server.start([](GameServer &s, const Bytes &record) {
        if (record == kGreeting)
            s.send(TestServer::serverKey("../../outside", 0));
    });
    client->setJoinServer("127.0.0.1", server.port());
    ConnectingScreen screen(*client);
    ASSERT_TRUE(screen.frame());
    ASSERT_TRUE(runUntil([&] { screen.frame(); }, [&] { return client->mainConnection()->isClosed(); }));
    EXPECT_EQ(screen.status().rfind("Disconnected: ", 0), 0u) << screen.status();
    EXPECT_FALSE(std::filesystem::exists("../outside"));
    EXPECT_EQ(server.records().size(), 1u) << "no script request, no login";
}

TEST_F(OnlineTest, WithoutAServerTheScreenSaysSo)
{
    uint16_t closedPort = 0;
    {
        GameServer nobody;  // its port is free again once it is gone
        closedPort = nobody.port();
    }
    client->setJoinServer("127.0.0.1", closedPort);
    ConnectingScreen screen(*client);
    EXPECT_EQ(screen.status(), "Connecting...");
    ASSERT_TRUE(screen.frame());
    EXPECT_EQ(screen.status(), "Failed to connect");
    ASSERT_TRUE(screen.frame());
    EXPECT_EQ(screen.status(), "Failed to connect");

    client->setJoinServer("no-such-host.invalid", 14804);
    ConnectingScreen unresolved(*client);
    ASSERT_TRUE(unresolved.frame());
    EXPECT_EQ(unresolved.status(), "Failed to connect");
}

TEST_F(OnlineTest, UnreliableMessagesTakeUdpOnceTheServerSetsItUp)
{
    GameServer server;
    serve(server, 0, {}, {TestServer::spawn(9, "start.nw", 32, 32)});
    ASSERT_TRUE(join(server));
    Connection &connection = *client->mainConnection();

    // Before the set-up: in the TCP stream.
    connection.sendPacket(*makePacket(CLIENT_PACKET_KEEP_ALIVE), true);
    client->pumpMainConnection();
    ASSERT_TRUE(server.waitFor([&] { return server.records().back() == Bytes{17}; }));
    EXPECT_TRUE(server.datagrams().empty());

    server.send(TestServer::udpSetup("TOKEN6", server.udpPort()));
    ASSERT_TRUE(runUntil([&] { receive(); }, [&] { return connection.udpEnabled(); }));
    const size_t recordsBefore = server.records().size();
    connection.sendPacket(*makePacket(CLIENT_PACKET_KEEP_ALIVE), true);
    client->pumpMainConnection();
    ASSERT_TRUE(server.waitForDatagrams(1));
    EXPECT_EQ(server.datagrams().front(), (Bytes{'T', 'O', 'K', 'E', 'N', '6', 17}));
    EXPECT_EQ(server.records().size(), recordsBefore) << "not in the TCP stream too";

    // The game screen's movement report goes the same way.
    GameScreen game(*client);
    game.enter();
    client->localPlayer->setStatusFlags(PLAYER_STATUS_MOVED);
    ASSERT_TRUE(game.frame());
    client->pumpMainConnection();
    ASSERT_TRUE(server.waitForDatagrams(2));
    const Bytes move = server.datagrams()[1];
    ASSERT_GT(move.size(), 7u);
    EXPECT_EQ(move[6], CLIENT_PACKET_PLAYER_MOVE);
}

TEST_F(OnlineTest, MessagesBehindTheSpawnAreTheGameScreens)
{
    GameServer server;
    // The spawn and a player-list message in one chunk.
    const Bytes listAdd = TestServer::playerListAdd(12, "Zed", "head1.gif");
    server.start([&](GameServer &s, const Bytes &record) {
        if (record == kGreeting) {
            s.send(TestServer::serverKey("testkey", 0));
        } else if (record == Bytes{1}) {
            s.send(TestServer::clientScript({}));
        } else if (!record.empty() && record[0] == 0) {
            Bytes payload = TestServer::record(TestServer::spawn(3, "start.nw", 32, 32));
            const Bytes second = TestServer::record(listAdd);
            payload.insert(payload.end(), second.begin(), second.end());
            s.sendRaw(TestServer::chunk(payload, true));
        }
    });
    ASSERT_TRUE(join(server));
    EXPECT_TRUE(client->playerList().entries().empty()) << "not handled by the connecting screen";
    GameScreen game(*client);
    game.enter();
    ASSERT_TRUE(game.frame());
    ASSERT_EQ(client->playerList().entries().size(), 1u);
    EXPECT_EQ(client->playerList().entries().front().nickname, "Zed");
}

TEST_F(OnlineTest, EmptyMessagesAreSkippedAndTheGameGoesOn)
{
    // An empty record has no type byte: it is no server key (type 0), nor
    // any other message.
    const Bytes empty;
    const auto chunkOf = [](std::initializer_list<Bytes> messages) {
        Bytes payload;
        for (const Bytes &message : messages) {
            const Bytes framed = TestServer::record(message);
            payload.insert(payload.end(), framed.begin(), framed.end());
        }
        return TestServer::chunk(payload, false);
    };
    GameServer server;
    server.start([&](GameServer &s, const Bytes &record) {
        if (record == kGreeting) {
            s.send(empty);
            s.send(TestServer::serverKey("testkey", 0));
        } else if (record == Bytes{1}) {
            s.send(TestServer::clientScript({}));
        } else if (!record.empty() && record[0] == 0) {
            // The record behind the spawn is the game screen's.
            s.sendRaw(
                chunkOf({empty, TestServer::fileList("a.png,1\n"), empty, TestServer::spawn(3, "start.nw", 32, 32),
                         empty, TestServer::playerListAdd(12, "Zed", "head1.gif")}));
        }
    });
    ASSERT_TRUE(join(server)) << client->disconnectText();
    const std::vector<Bytes> records = server.records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[1], Bytes{1}) << "the key was handled";
    EXPECT_EQ(records[2][0], 0) << "and the login sent";

    GameScreen game(*client);
    game.enter();
    ASSERT_TRUE(game.frame());
    ASSERT_FALSE(client->mainConnection()->isClosed()) << client->disconnectText();
    ASSERT_EQ(client->playerList().entries().size(), 1u);

    // Later messages behind more empty ones, in chunks plain and compressed.
    server.send(empty);
    server.send(empty, true);
    server.send(TestServer::playerListAdd(13, "Ann", "head2.gif"));
    bool more = true;
    ASSERT_TRUE(
        runUntil([&] { more = game.frame(); }, [&] { return !more || client->playerList().entries().size() == 2; }));
    EXPECT_TRUE(more) << client->disconnectText();
    EXPECT_FALSE(client->mainConnection()->isClosed());
    EXPECT_EQ(client->playerList().entries().back().nickname, "Ann");
}

TEST_F(OnlineTest, WithoutAUdpSocketUnreliableMessagesStayOnTheGameConnection)
{
    GameServer server;
    serve(server, 0, {}, {TestServer::spawn(9, "start.nw", 32, 32)});
    ASSERT_TRUE(join(server));
    Connection &connection = *client->mainConnection();
    // What the connect sequence leaves when no UDP socket could be made.
    client->session()->udp = Socket();
    ASSERT_EQ(client->udpSocket(), nullptr);

    // The set-up, and a message behind it that shows it was handled.
    server.send(TestServer::udpSetup("TOKEN6", server.udpPort()));
    server.send(TestServer::playerListAdd(12, "Zed", "head1.gif"));
    testing::internal::CaptureStderr();
    const bool handled = runUntil([&] { receive(); }, [&] { return !client->playerList().entries().empty(); });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(handled);
    ASSERT_FALSE(connection.udpEnabled()) << "no datagram could ever leave";
    EXPECT_NE(err.find("Warning: UDP_SETUP message: the client has no UDP socket"), std::string::npos) << err;

    // A keep-alive and the game screen's movement report travel in the TCP
    // stream.
    const auto sentOnTcp = [&](uint8_t type, size_t from) {
        const std::vector<Bytes> records = server.records();
        for (size_t i = from; i < records.size(); ++i)
            if (!records[i].empty() && records[i][0] == type)
                return true;
        return false;
    };
    size_t recordsBefore = server.records().size();
    connection.sendPacket(*makePacket(CLIENT_PACKET_KEEP_ALIVE), true);
    ASSERT_TRUE(connection.pendingDatagrams().empty());
    client->pumpMainConnection();
    ASSERT_TRUE(server.waitFor([&] { return sentOnTcp(CLIENT_PACKET_KEEP_ALIVE, recordsBefore); }));

    recordsBefore = server.records().size();
    GameScreen game(*client);
    game.enter();
    client->localPlayer->setStatusFlags(PLAYER_STATUS_MOVED);
    ASSERT_TRUE(game.frame());
    ASSERT_TRUE(connection.pendingDatagrams().empty());
    client->pumpMainConnection();
    ASSERT_TRUE(server.waitFor([&] { return sentOnTcp(CLIENT_PACKET_PLAYER_MOVE, recordsBefore); }));
    EXPECT_TRUE(server.datagrams().empty());
}

}  // namespace
