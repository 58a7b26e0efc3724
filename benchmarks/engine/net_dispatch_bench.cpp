// Server-message benchmark: a crowded level online, 500 players and 2000
// NPCs of the server, and a steady stream of their movement and property
// messages fed to the client's connection from memory, one compressed chunk
// per frame as a server sends them. Each frame the client reads and handles
// every message of its chunk, then runs one game tick (drawing excluded).
// Prints "net_dispatch_us: X", the mean time per message over 200 frames
// after 20 frames of warm-up.
//
// Per frame: every player's movement message; every NPC's property message
// with its position, speeds and direction; and every fourth frame each
// player's property message with its direction and chat.
#include "client/app/orvik_client.h"
#include "client/net/connection.h"
#include "client/net/test_game_server.h"
#include "engine/level/level.h"
#include "engine/player/player_client.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace OrvikOnline;
using TestServer::Bytes;

namespace {

constexpr int kPlayers = 500;
constexpr int kNpcs = 2000;
constexpr uint32_t kFirstPlayerId = 1000;
constexpr uint32_t kFirstNpcId = 5000;
constexpr uint32_t kLocalId = 1;
constexpr int kWarmUpFrames = 20;
constexpr int kFrames = 200;
// The level: 128 x 128 tiles (2048 pixels a side), walls along its edge.
constexpr uint32_t kLevelTiles = 128;
constexpr int32_t kLevelPixels = kLevelTiles * 16;

class BenchClient : public OrvikClient {
public:
    BenchClient() = default;
};

// Where object `i` stands in frame `frame`: spread over the level, each
// walking a small square.
void placeOf(int i, int frame, int32_t &x, int32_t &y)
{
    const int32_t baseX = 32 + (i * 37) % (kLevelPixels - 96);
    const int32_t baseY = 32 + (i * 53) % (kLevelPixels - 96);
    const int32_t step = frame % 16;
    x = baseX + (frame / 16 % 2 == 0 ? step : 16 - step);
    y = baseY + (frame / 16 % 2 == 0 ? 16 - step : step);
}

Bytes npcProperties(int32_t x, int32_t y, int dir)
{
    Bytes p;
    TestServer::putU8(p, 1);
    TestServer::putS24(p, x);
    TestServer::putU8(p, 2);
    TestServer::putS24(p, y);
    TestServer::putU8(p, 6);
    TestServer::putU16(p, 100);
    TestServer::putU8(p, 7);
    TestServer::putU16(p, uint32_t(-100) & 0xFFFF);
    TestServer::putU8(p, 19);
    TestServer::putU8(p, uint32_t(dir));
    return p;
}

// One frame of the stream as the server sends it: one compressed chunk.
Bytes frameChunk(int frame, size_t &messages)
{
    Bytes records;
    auto add = [&](const Bytes &message) {
        const Bytes record = TestServer::record(message);
        records.insert(records.end(), record.begin(), record.end());
        ++messages;
    };
    for (int i = 0; i < kPlayers; ++i) {
        int32_t x, y;
        placeOf(i, frame, x, y);
        add(TestServer::playerMove(kFirstPlayerId + i, x, y, 1.0, -1.0, uint8_t(frame / 16 % 4)));
        if (frame % 4 == 0) {
            Bytes properties{19, uint8_t((frame + i) % 4), 37};
            TestServer::putStr16(properties, frame % 8 == 0 ? "hello there" : "");
            add(TestServer::objectProps(kFirstPlayerId + i, properties));
        }
    }
    for (int i = 0; i < kNpcs; ++i) {
        int32_t x, y;
        placeOf(kPlayers + i, frame, x, y);
        add(TestServer::playerProps(kFirstNpcId + i, npcProperties(x, y, frame / 16 % 4)));
    }
    return TestServer::chunk(records, true);
}

// Hands every whole message of the connection to the client.
void handleAll(BenchClient &client, Connection &connection)
{
    ByteBuffer message;
    while (connection.nextPacket(message)) {
        const uint8_t type = takeU8(message);
        client.handlePacket(type, message);
        message.clear();
    }
}

}  // namespace

int main()
{
    static BenchClient client;  // lives to the end, as the program's does
    client.setServer(false);
    client.setOffline(false);
    client.initScripting();
    Connection connection;

    // The level, the local player in it, and the server's objects.
    TestServer::LayerRecord ground{0, 0, 0, kLevelTiles, kLevelTiles, {}};
    for (uint32_t row = 0; row < kLevelTiles; ++row)
        for (uint32_t column = 0; column < kLevelTiles; ++column) {
            const bool edge = row == 0 || column == 0 || row == kLevelTiles - 1 || column == kLevelTiles - 1;
            ground.cells.push_back(edge ? 1u << 20 : 0u);  // tile type 1 blocks
        }
    std::vector<Bytes> setUp = {
        TestServer::level("crowd.nw", "", 0, 0, kLevelPixels, kLevelPixels, "tiles.png", {ground})};
    for (int i = 0; i < kPlayers; ++i) {
        int32_t x, y;
        placeOf(i, 0, x, y);
        Bytes nickname{34};
        TestServer::putStr16(nickname, "player" + std::to_string(i));
        setUp.push_back(TestServer::addPlayer(kFirstPlayerId + i, "crowd.nw", x, y, nickname));
    }
    for (int i = 0; i < kNpcs; ++i) {
        int32_t x, y;
        placeOf(kPlayers + i, 0, x, y);
        setUp.push_back(TestServer::addNpc(kFirstNpcId + i, "crowd.nw", x, y, 16, 16, ""));
    }
    for (const Bytes &message : setUp) {
        const Bytes chunk = TestServer::chunk(TestServer::record(message), false);
        connection.feedReceived(chunk.data(), chunk.size());
    }
    handleAll(client, connection);
    auto local = std::make_unique<PlayerClient>(nullptr, 1000.0, 1000.0);
    local->setLevel(client.findLevel(HashedString("crowd.nw")));
    local->setNetworkId(kLocalId);
    local->setStatusFlags(PLAYER_STATUS_LOCAL);
    client.localPlayer = local.get();
    client.addEntity(std::move(local), false);
    client.tick(1.0);
    client.flushRemovedEntities();
    if (client.entityCount() != size_t(kPlayers + kNpcs + 1)) {
        std::fprintf(stderr, "net_dispatch_bench: %zu objects made, not %d\n", client.entityCount(),
                     kPlayers + kNpcs + 1);
        return 1;
    }

    // The stream, made before the clock starts.
    std::vector<Bytes> chunks;
    std::vector<size_t> counts;
    for (int frame = 0; frame < kWarmUpFrames + kFrames; ++frame) {
        size_t count = 0;
        chunks.push_back(frameChunk(frame, count));
        counts.push_back(count);
    }

    auto runFrame = [&](int frame) {
        connection.feedReceived(chunks[frame].data(), chunks[frame].size());
        handleAll(client, connection);
        client.tick(1.0);
        client.flushRemovedEntities();
    };
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
        runFrame(frame);
    size_t messages = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = kWarmUpFrames; frame < kWarmUpFrames + kFrames; ++frame) {
        runFrame(frame);
        messages += counts[frame];
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("net_dispatch_us: %.3f\n", elapsed.count() / double(messages));
    std::fflush(stdout);
    // The program never tears itself down; neither does the benchmark.
    std::_Exit(0);
}
