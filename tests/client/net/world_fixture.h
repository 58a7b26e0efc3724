// An online game against the tests' own game server, joined and spawned,
// for tests of the messages that create and update the world: the server
// sends messages, the client handles them (without ticking, so that what a
// handler did can be seen before the world moves on), and the test looks at
// the world they built.
#pragma once

#include "client/net/test_patience.h"
#include "client/app_fixture.h"
#include "client/net/connection.h"
#include "client/net/test_game_server.h"
#include "client/screens/connecting_screen.h"
#include "engine/classes/class_test_support.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player_client.h"
#include "vezudozu/serial/vez_serialize.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace WorldFixture {

using namespace OrvikOnline;
using namespace AppFixture;
using TestServer::Bytes;
using TestServer::GameServer;

class WorldTest : public AppTest {
protected:
    // The local player's network id and where the server spawns it.
    static constexpr uint32_t kLocalId = 500;
    static constexpr const char *kArena = "arena.nw";

    void SetUp() override
    {
        AppTest::SetUp();
        client->config().username = "ab";
        client->config().nickname = "c";
    }

    // Joins the server, which sends `beforeSpawn` after the login and then
    // spawns the local player in the arena at (64, 64); true once the game
    // screen is next.
    bool join(std::vector<Bytes> beforeSpawn = {})
    {
        std::vector<Bytes> afterLogin = std::move(beforeSpawn);
        afterLogin.push_back(TestServer::spawn(kLocalId, kArena, 64, 64));
        server.start(TestServer::admittingServer("worldkey", std::move(afterLogin)));
        client->setJoinServer("127.0.0.1", server.port());
        ConnectingScreen screen(*client);
        bool more = true;
        return runUntil([&] { more = screen.frame(); }, [&] { return !more; }) &&
               client->currentScreen() == &OrvikClient::gameScreen;
    }

    // Sends the messages and handles everything that arrives until the
    // client has handled the last of them (a flag set behind them says so).
    void deliver(const std::vector<Bytes> &messages)
    {
        const std::string marker = "delivered-" + std::to_string(++m_deliveries);
        for (const Bytes &message : messages)
            server.send(message, message.size() > 2000);
        server.send(TestServer::flag(true, marker));
        const uint32_t hash = hashBytes(marker.data(), marker.size());
        ASSERT_TRUE(runUntil([&] { receive(); }, [&] { return client->localPlayer->isFlagSet(hash); }))
            << "the client did not handle the messages";
        client->localPlayer->unsetFlag(hash);
    }
    void deliver(const Bytes &message) { deliver(std::vector<Bytes>{message}); }

    // Flushes what the client queued and handles what arrived.
    void receive()
    {
        ASSERT_NE(client->mainConnection(), nullptr);
        client->pumpMainConnection();
        ByteBuffer message;
        uint8_t type = 0;
        while (client->nextServerMessage(type, message))
            client->handlePacket(type, message);
    }

    // The message as the client's dispatcher gets it (type byte first).
    void handle(const Bytes &message)
    {
        ASSERT_FALSE(message.empty());
        ByteBuffer buffer;
        buffer.write(message.data() + 1, uint32_t(message.size() - 1));
        client->handlePacket(message[0], buffer);
    }

    // Game steps of the engine alone (no drawing).
    void tick(int steps = 1)
    {
        for (int i = 0; i < steps; ++i) {
            client->tick(1.0);
            client->flushRemovedEntities();
        }
    }

    // Runs `step` until `done` holds; false after the time-out.
    template <class Step, class Done>
    static bool runUntil(Step step, Done done, int timeoutMs = TestPatience::kWaitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Client byte code of a class (as the server sends it).
    Bytes classCode(const std::string &name, const std::string &body)
    {
        NpcClass source{HashedString(name)};
        EXPECT_TRUE(source.compileClientCode(*client, body, false)) << body;
        const std::vector<char> &code = source.clientByteCode();
        return Bytes(code.begin(), code.end());
    }

    // Serialized script values.
    Bytes serialized(const vez_Variable &value)
    {
        vez_Context *C = client->scriptEngine();
        vez_SerializeExt(C, &value, 0);
        vez_Variable bytes = vez_MakeNull();
        vez_PopVariable(C, &bytes);
        ScriptValue held = ScriptValue::adopt(C, bytes);
        EXPECT_EQ(bytes.type, VT_STRING);
        if (bytes.type != VT_STRING)
            return {};
        const char *at = vez_StringBytes(bytes.u.s);
        return Bytes(at, at + bytes.u.s->length);
    }
    Bytes serializedInt(int64_t value) { return serialized(vez_MakeInt(value)); }
    Bytes serializedText(const std::string &text)
    {
        vez_Variable value = vez_MakeNull();
        vez_MakeStringBuf(client->scriptEngine(), &value, text.data(), int(text.size()));
        ScriptValue held = ScriptValue::adopt(client->scriptEngine(), value);
        return serialized(held.get());
    }

    std::string global(const char *name) { return ClassTestSupport::globalText(*client, name); }
    // Runs script text on a pooled context.
    void run(const std::string &source)
    {
        vez_Context *C = client->takeScriptContext();
        ASSERT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS) << source;
        client->callScript(C, 0);
    }

    template <class T = AbstractLevelEntity>
    T *object(uint32_t id)
    {
        return dynamic_cast<T *>(client->findEntityByNetworkId(int32_t(id)));
    }
    Level *levelNamed(const std::string &name) { return client->findLevel(HashedString(name)); }
    // The scripted NPCs in the level.
    std::vector<ScriptableLevelObject *> npcsIn(Level *in)
    {
        std::vector<ScriptableLevelObject *> found;
        for (AbstractLevelEntity *entity : in->entities())
            if (auto *npc = dynamic_cast<ScriptableLevelObject *>(entity); npc && !npc->hasFlags(ENTITY_REMOVED))
                found.push_back(npc);
        return found;
    }
    // The client's records of one type that reached the server.
    size_t recordsOfType(uint8_t type)
    {
        size_t count = 0;
        for (const Bytes &record : server.records())
            count += !record.empty() && record[0] == type ? 1 : 0;
        return count;
    }

    GameServer server;

private:
    int m_deliveries = 0;
};

}  // namespace WorldFixture
