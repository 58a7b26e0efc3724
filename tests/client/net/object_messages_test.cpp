// The server's messages that update objects, sent by the tests' own game
// server to a joined client: player movement in each smoothing mode,
// property updates with the position acknowledgement, lifting, throwing
// and thrown NPCs, warps, script events, flags, tables and NPC variables.
#include "client/net/world_fixture.h"

#include "client/net/object_messages.h"
#include "engine/netprops/client_message_type.h"
#include "engine/tables/user_table.h"

using namespace WorldFixture;
using namespace TestServer;

namespace {

class ObjectMessagesTest : public WorldTest {
protected:
    // A player (20) and a classless NPC (30) in the arena.
    void SetUp() override
    {
        WorldTest::SetUp();
        // An ASSERT failing in SetUp ends SetUp at once, and googletest then skips the test body,
        // so no test runs with the object pointers below still null.
        ASSERT_TRUE(join({addPlayer(20, kArena, 100, 100), addNpc(30, kArena, 200, 200, 16, 16, "")}));
        tick();
        player = object<Player>(20);
        npc = object<ScriptableLevelObject>(30);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(npc, nullptr);
    }
    // Both pointers stay null until the join succeeds and the objects are found after the first
    // tick.
    Player *player = nullptr;
    ScriptableLevelObject *npc = nullptr;
};

TEST_F(ObjectMessagesTest, PlayerMovementIsSmoothedAsConfigured)
{
    // Each case holds one tween setting and what a single move message must leave behind for it:
    // the place the player is set to and the timed move that is started.
    struct Case {
        int32_t tween;
        double x, y;   // where the message leaves the player
        int32_t mode;  // of its timed move
        // Per-step deltas over a time of 1.0: Behind glides the whole offset, 140-100=40 and
        // 90-100=-10, while Ahead keeps the sent speeds 2 and -1.5.
        double deltaX, deltaY;
    };
    // From (100, 100) to (140, 90) at speeds (2, -1.5).
    const Case cases[] = {
        {MOVEMENT_TWEEN_NONE, 140, 90, TIMED_MOVE_NONE, 0, 0},
        {MOVEMENT_TWEEN_BEHIND, 100, 100, TIMED_MOVE_LINEAR, 40, -10},
        {MOVEMENT_TWEEN_AHEAD, 140, 90, TIMED_MOVE_SYNCED, 2, -1.5},
    };
    // Place and timed move are reset on every pass so that one case's glide cannot leak into the
    // next case's expectations.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tween);
        player->setX(100);
        player->setY(100);
        player->timedMove() = TimedMove();
        client->config().movementTween = c.tween;
        // Player 20 goes to (140, 90) at speeds (2, -1.5), facing direction 1, the same message
        // for every case.
        deliver(playerMove(20, 140, 90, 2, -1.5, 1));
        EXPECT_EQ(player->getX(), c.x);
        EXPECT_EQ(player->getY(), c.y);
        EXPECT_EQ(player->getDir(), 1);
        const TimedMove &move = player->timedMove();
        EXPECT_EQ(move.mode, c.mode);
        // Time and deltas are checked only when the case expects a move to have started.
        if (c.mode != TIMED_MOVE_NONE) {
            EXPECT_EQ(move.time, 1.0);
            EXPECT_EQ(move.deltaX, c.deltaX);
            EXPECT_EQ(move.deltaY, c.deltaY);
        }
    }

    // Behind: the glide ends on the received place after one step; a
    // message that repeats the place starts no move.
    client->config().movementTween = MOVEMENT_TWEEN_BEHIND;
    tick();
    EXPECT_EQ(player->getX(), 140);
    EXPECT_EQ(player->getY(), 90);
    // Clearing the move first means a NONE mode seen afterwards comes from this repeated message
    // alone.
    player->timedMove() = TimedMove();
    deliver(playerMove(20, 140, 90, 0, 0, 2));
    EXPECT_EQ(player->timedMove().mode, TIMED_MOVE_NONE);

    // Only players move by it.
    deliver(playerMove(30, 0, 0, 0, 0, 0));
    // The NPC keeps its x of 200, so the player-move message was ignored for it.
    EXPECT_EQ(npc->getX(), 200);
}

TEST_F(ObjectMessagesTest, PropertiesUpdateObjectsAndThePlacedLocalPlayerAcknowledges)
{
    Bytes nickname{34};
    putStr16(nickname, "Ann");
    Bytes npcSpeeds{6, 0x2C, 0x01, 7, 0x9C, 0xFF};  // 3.0 and -1.0
    // This sync time becomes the glide's time when the speed properties arrive.
    npc->setPropertySyncTime(2.5);
    deliver({objectProps(20, nickname), playerProps(30, npcSpeeds)});
    EXPECT_EQ(player->getNickname(), "Ann");
    const TimedMove &glide = npc->timedMove();
    EXPECT_EQ(glide.mode, TIMED_MOVE_SYNCED);
    EXPECT_EQ(glide.time, 2.5);
    EXPECT_EQ(glide.deltaX, 3.0);
    EXPECT_EQ(glide.deltaY, -1.0);

    // The local player placed by a property message says it heard; by an
    // object-property message, or without a position, it does not.
    const Bytes x{1, 0x20, 0, 0};
    const Bytes dir{19, 2};
    // The object-property message sets x to 32 and the player-property one sets only the
    // direction, so neither of them brings an acknowledgement; the one counted below comes from
    // the next delivery.
    deliver({objectProps(kLocalId, x), playerProps(kLocalId, dir)});
    EXPECT_EQ(client->localPlayer->getX(), 32);
    EXPECT_EQ(client->localPlayer->getDir(), 2);
    deliver(playerProps(kLocalId, x));
    client->pumpMainConnection();
    ASSERT_TRUE(server.waitFor([&] { return recordsOfType(CLIENT_PACKET_POSITION_ACK) >= 1; }));
    // One acknowledgement, and no second one behind it.
    deliver(flag(true, "settle"));
    client->pumpMainConnection();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(recordsOfType(CLIENT_PACKET_POSITION_ACK), 1u);
}

TEST_F(ObjectMessagesTest, WarpsOfTheLocalPlayerAcknowledgeUnlessKeptClose)
{
    // With the flag cleared first, the check below shows the close warp left it unset.
    client->setLevelChangePending(false);
    deliver(warp(kLocalId, kArena, true, 70, 70));
    EXPECT_FALSE(client->levelChangePending());
    EXPECT_EQ(client->localPlayer->getX(), 64) << "within 128 pixels of its place it stays";
    client->pumpMainConnection();

    deliver(warp(kLocalId, kArena, false, 300, 20));
    EXPECT_TRUE(client->levelChangePending());
    EXPECT_EQ(client->localPlayer->getX(), 300);
    EXPECT_EQ(client->localPlayer->getY(), 20);
    client->pumpMainConnection();
    // The count is exactly one because the close warp sent nothing.
    ASSERT_TRUE(server.waitFor([&] { return recordsOfType(CLIENT_PACKET_POSITION_ACK) == 1; }));

    // Player 20 is warped to a level the client has not received, so it keeps only the level name.
    deliver(warp(20, "elsewhere.nw", false, 5, 6));
    EXPECT_EQ(player->getLevel(), nullptr) << "a level not sent yet: parked";
    EXPECT_EQ(player->getLevelName().text(), "elsewhere.nw");
}

TEST_F(ObjectMessagesTest, LiftsThrowsAndThrownNpcs)
{
    deliver(lift(20, 30));
    EXPECT_EQ(player->carried(), npc);
    // The move arrives while player 20 still carries the NPC.
    deliver(npcMove(30, 120, 80, 2));
    EXPECT_EQ(player->carried(), nullptr) << "its carrier throws it";
    ASSERT_NE(npc->thrown(), nullptr);
    EXPECT_EQ(npc->thrown()->throwerLocalId, player->localId());
    EXPECT_EQ(npc->getX(), 120);

    // Thirty ticks are enough for the flight to end, which the next assert requires before the NPC
    // is moved again.
    tick(30);
    ASSERT_EQ(npc->thrown(), nullptr) << "landed";
    deliver(npcMove(30, 150, 60, 3));
    ASSERT_NE(npc->thrown(), nullptr) << "carried by nobody: a flight without a thrower";
    EXPECT_EQ(npc->thrown()->throwerLocalId, -1);
    EXPECT_EQ(npc->thrown()->dir, 3);
    EXPECT_EQ(npc->getX(), 150);
    EXPECT_EQ(npc->getY(), 60);

    // A move addressed to a player leaves both its place and its thrown state as they were.
    deliver(npcMove(20, 0, 0, 0));
    EXPECT_EQ(player->getX(), 100) << "a player is not an NPC";
    EXPECT_EQ(player->thrown(), nullptr);

    tick(30);
    deliver(lift(kLocalId, 30));
    EXPECT_EQ(client->localPlayer->carried(), npc);
    // The throw names no object and acts on the local player's carried NPC.
    deliver(throwCarried());
    EXPECT_EQ(client->localPlayer->carried(), nullptr);
}

TEST_F(ObjectMessagesTest, ScriptEventsReachTheClassWithTheirArguments)
{
    // light stores level and colour joined in the global lit, so the value shows both which event
    // ran and its arguments.
    const Bytes code = classCode("Lamp", "function light(level, colour) { global lit = level $ colour; }");
    deliver({npcClass("Lamp", code), addNpc(31, kArena, 10, 10, 16, 16, "Lamp")});
    // The same event goes to the Lamp NPC, the classless NPC and the player. A lit of "3red" means
    // only the first one ran, since either of the others would have overwritten it.
    deliver({scriptEvent(-1, 31, "light", {serializedInt(3), serializedText("red")}),
             scriptEvent(-1, 30, "light", {serializedInt(4), serializedText("blue")}),
             scriptEvent(-1, 20, "light", {serializedInt(5), serializedText("green")})});
    EXPECT_EQ(global("lit"), "3red") << "an NPC without a class and a player hear nothing";
}

TEST_F(ObjectMessagesTest, ASoundPlaysWhereItsObjectIs)
{
    // Counting from the current queue size keeps sounds queued earlier out of the comparison.
    const size_t before = client->queuedSoundCount();
    deliver({playSound(20, "ping.wav"), playSound(99, "pong.wav")});
    EXPECT_EQ(client->queuedSoundCount(), before + 1) << "it waits for its file; an unknown object plays nothing";
}

TEST_F(ObjectMessagesTest, FlagsTablesAndVariablesHoldWhatTheServerStores)
{
    auto *local = dynamic_cast<PlayerClientServer *>(client->localPlayer);
    ASSERT_NE(local, nullptr);
    // The flags are applied in order: the list sets three, the false message then clears door, and
    // key is added last.
    deliver({flagList({"quest", "door", "boss"}), flag(false, "door"), flag(true, "key")});
    for (const char *name : {"quest", "boss", "key"})
        EXPECT_TRUE(local->isFlagSet(hashString(name))) << name;
    EXPECT_FALSE(local->isFlagSet(hashString("door")));

    deliver({serverTableValue("weather", serializedText("rain")), objectTableValue(30, "hp", serializedInt(12)),
             npcVariable(30, "mood", serializedText("calm")), serverTableValue("empty", {}),
             npcVariable(30, "nothing", {})});
    vez_Context *C = client->scriptEngine();
    // Converts any script value to text; out is released only after the std::string has been built
    // from it, and a non-string result gives an empty string.
    auto text = [&](const vez_Variable &value) {
        vez_Variable out = vez_MakeNull();
        vez_ToString(C, &out, &value);
        ScriptValue held = ScriptValue::adopt(C, out);
        return out.type == VT_STRING ? std::string(vez_StringBytes(out.u.s), out.u.s->length) : std::string();
    };
    // Each key lives in a ScriptValue temporary that lasts until the end of the full expression
    // that uses it.
    auto key = [&](const char *name) {
        vez_Variable k = vez_MakeNull();
        vez_MakeStringBuf(C, &k, name, int(std::strlen(name)));
        return ScriptValue::adopt(C, k);
    };
    ScriptValue weather = ScriptValue::adopt(C, client->serverTable().get(C, key("weather").get()));
    EXPECT_EQ(text(weather.get()), "rain");
    ScriptValue hp = ScriptValue::adopt(C, npc->getClientTable()->get(C, key("hp").get()));
    EXPECT_EQ(text(hp.get()), "12");
    vez_Variable mood = vez_MakeNull();
    // A return of 1 means mood was found among the NPC's client variables.
    ASSERT_EQ(vez_GetIndexQuiet(C, &npc->clientVars(), &key("mood").get(), &mood, 1), 1);
    // Adopting mood makes sure the looked-up value is released when the test ends.
    ScriptValue heldMood = ScriptValue::adopt(C, mood);
    EXPECT_EQ(text(mood), "calm");
    EXPECT_EQ(client->serverTable().get(C, key("empty").get()).type, VT_NULL) << "an empty value stores nothing";
}

}  // namespace
