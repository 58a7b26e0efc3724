// The player with a connection: weapons made from class files, firing,
// flags, the lower-case user name, sending through the engine's hook, and
// damage, death and respawn with local authority (offline) and without.
#include "../classes/class_test_support.h"
#include "../movable/movable_fixture.h"

#include "client/net/connection.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player_client_server.h"
#include "engine/tables/user_table.h"

#include <memory>
#include <string>
#include <vector>

using namespace MovableTestSupport;
using namespace ClassTestSupport;

namespace {

// A weapon class that logs its firing on both sides.
const char *kSwordClass = "NPC001\n"
                          "IMAGE sword.png\n"
                          "WEAPONNAME Big Sword\n"
                          "SHAPE 24 20\n"
                          "CLIENTCODE\n"
                          "function onWeaponFired(player) { global log = log $ \"client \"; }\n"
                          "CLIENTCODEEND\n"
                          "SERVERCODE\n"
                          "function onWeaponFired(player) { global log = log $ \"server \"; }\n"
                          "SERVERCODEEND\n";
// This class has an image but no weapon name, shape or code, so firing it runs nothing and
// `hasWeapon` can tell it apart from Sword.
const char *kQuietClass = "NPC001\nIMAGE quiet.png\n";

// Records what the local player hands to the send hook.
class SendingEngine : public HookEngine {
public:
    using HookEngine::HookEngine;
    // One captured call: the connection it was for, a copy of the message bytes, and whether it
    // was to go unreliably.
    struct Sent {
        Connection *connection;
        std::vector<uint8_t> bytes;
        bool unreliable;
    };
    // The bytes are copied so a record stays valid after the caller's buffer is gone; nothing
    // reaches a real connection.
    void sendOnConnection(Connection &connection, const ByteBuffer &message, bool unreliable) override
    {
        sent.push_back({&connection, {message.data(), message.data() + message.size()}, unreliable});
    }
    std::vector<Sent> sent;
};

// Each test gets a folder holding the two class files, an engine with a fixed clock that is never
// advanced, and a script global `log` that has been reset.
class PlayerClientServerTest : public ::testing::Test {
protected:
    // The default of true gives local authority; the online fixture passes false so the engine is
    // left online.
    explicit PlayerClientServerTest(bool offline = true)
    {
        if (offline)
            engine.setOffline();
        // Both class files are written before any test asks for a weapon, so an offline test can
        // read them from the folder.
        folder.write("world/npcs/Sword.npc", kSwordClass);
        folder.write("world/npcs/Quiet.npc", kQuietClass);
        // The handlers and weapon code append to `log` with `$`, so the global has to exist first;
        // each test then compares `log` against text that starts from this reset.
        runScript("global log = \"\";");
    }
    // Compiles `source` in a context taken from the engine and runs it. A failed compile fails the
    // test with the source printed, and the ASSERT returns before `callScript` is reached.
    void runScript(const std::string &source)
    {
        vez_Context *C = engine.takeScriptContext();
        ASSERT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS) << source;
        engine.callScript(C, 0);
    }
    // Makes the script function `name` the handler of the game event.
    void handleEvent(int32_t event, const char *name, const char *logged)
    {
        // Defines a handler that appends `logged` and a space to `log`; for example,
        // `handleEvent(GAME_EVENT_PLAYER_DIES, "onDies", "dies")` makes each call add "dies ".
        runScript(std::string("function ") + name + "(player) { global log = log $ \"" + logged + " \"; }");
        // `fn` starts as null and the lookup by name writes the compiled function into it.
        vez_Variable fn = vez_MakeNull();
        vez_GetGlobalByName(engine.scriptEngine(), name, &fn);
        ScriptValue held = ScriptValue::adopt(engine.scriptEngine(), fn);
        engine.setGameEventHandler(event, held.get());
    }
    std::string log() { return globalText(engine, "log"); }
    // With no connection the player counts as offline, and `sendPacket` drops its messages. The
    // engine takes ownership while the raw pointer stays usable. EXPECT is used because an ASSERT
    // cannot sit in a function that returns a value.
    PlayerClientServer *addPlayer(Connection *connection = nullptr)
    {
        auto made = std::make_unique<PlayerClientServer>(connection, 100.0, 100.0);
        PlayerClientServer *raw = made.get();
        EXPECT_TRUE(engine.addEntity(std::move(made), false));
        return raw;
    }
    // A player with hearts and full hearts, nothing marked changed.
    PlayerClientServer *woundable(double hearts, int64_t fullHearts)
    {
        PlayerClientServer *player = addPlayer();
        player->setStatReal(hashString(Stats::HEARTS), hearts);
        player->setStatInt(hashString(Stats::FULL_HEARTS), fullHearts);
        // Stats are set before the changed set is cleared, so `marked` later shows only what the
        // hurt itself changed.
        player->clearChangedProperties();
        return player;
    }
    static double hearts(PlayerClientServer *player) { return player->getStatReal(hashString(Stats::HEARTS), -1); }
    // True when the property changed since the last `clearChangedProperties`.
    static bool marked(PlayerClientServer *player, int32_t id) { return player->changedProperties().count(id) != 0; }
    // The tick runs deferred activation, and the flush then deletes entities whose removal was
    // requested during or before it.
    void frame(double step = 1.0)
    {
        engine.tick(step);
        engine.flushRemovedEntities();
    }

    // The folder outlives the engine, the engine outlives its entities.
    WorkingFolder folder;
    uint64_t clock = 1000;
    // The engine is declared after the folder and the clock, so it is built after them and
    // destroyed before them.
    SendingEngine engine{&clock};
};

// Leaves the engine online, so the player has no local authority.
class OnlinePlayerClientServerTest : public PlayerClientServerTest {
protected:
    OnlinePlayerClientServerTest() : PlayerClientServerTest(false) {}
};

// --- Weapons ---

TEST_F(PlayerClientServerTest, AWeaponFromAClassIsAnOwnedObjectOutsideTheLevels)
{
    PlayerClientServer *player = addPlayer();
    // The count is taken after the player was added, so the difference checked below is the weapon
    // alone.
    const size_t entities = engine.entityCount();
    ScriptableLevelObject *sword = player->addWeaponByClass(HashedString("Sword"));
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(engine.entityCount(), entities + 1);
    EXPECT_EQ(engine.findEntityById(sword->localId()), sword);
    EXPECT_FALSE(sword->hasFlags(ENTITY_ACTIVATED)) << "activation is deferred";
    EXPECT_TRUE(sword->hasFlags(ENTITY_OUTSIDE_LEVELS));
    EXPECT_EQ(sword->owner(), player);
    EXPECT_EQ(sword->weaponName(), "Big Sword");
    EXPECT_EQ(sword->imageName(), "sword.png");
    // The class's image is set and marked as changed, and the shape gives the size 24 by 20.
    EXPECT_EQ(sword->changedProperties().count(NETPROP_IMAGE), 1u);
    EXPECT_EQ(sword->getWidth(), 24);
    EXPECT_EQ(sword->getHeight(), 20);
    EXPECT_EQ(sword->weaponIndex(), 0u);
    EXPECT_EQ(player->getWeaponCount(), 1);
    EXPECT_EQ(player->getWeapon(0), sword);
    EXPECT_TRUE(player->hasWeapon(HashedString("Sword")));
    EXPECT_FALSE(player->hasWeapon(HashedString("Quiet")));

    // Only after a frame has run is the weapon activated.
    frame();
    EXPECT_TRUE(sword->hasFlags(ENTITY_ACTIVATED));
    EXPECT_EQ(sword->getLevel(), nullptr) << "it shares its owner's (absent) level";
}

TEST_F(PlayerClientServerTest, AClassThatCannotBeHadGivesNoWeapon)
{
    folder.write("world/npcs/Broken.npc", "NPC002\n");
    PlayerClientServer *player = addPlayer();
    const size_t entities = engine.entityCount();
    // "Nowhere" has no file at all and "Broken" has a file the loader rejects. Both give null, and
    // the unchanged entity count shows that no half-built entity is left behind.
    for (const char *name : {"Nowhere", "Broken"}) {
        EXPECT_EQ(player->addWeaponByClass(HashedString(name)), nullptr) << name;
        EXPECT_FALSE(player->hasWeapon(HashedString(name))) << name;
    }
    EXPECT_EQ(player->getWeaponCount(), 0);
    EXPECT_EQ(engine.entityCount(), entities);
}

TEST_F(OnlinePlayerClientServerTest, OnlineOnlyAClassTheServerSentMakesAWeapon)
{
    PlayerClientServer *player = addPlayer();
    // Sword.npc is on disk, yet online only classes registered with the engine can make weapons.
    EXPECT_EQ(player->addWeaponByClass(HashedString("Sword")), nullptr) << "no class file is read online";
    engine.registerNpcClass(std::make_unique<NpcClass>(HashedString("Sent")));
    ScriptableLevelObject *sent = player->addWeaponByClass(HashedString("Sent"));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(player->getWeapon(0), sent);
}

TEST_F(PlayerClientServerTest, RemovingAWeaponShiftsTheLaterOnesButKeepsTheirIndexes)
{
    PlayerClientServer *player = addPlayer();
    ScriptableLevelObject *first = player->addWeaponByClass(HashedString("Sword"));
    ScriptableLevelObject *second = player->addWeaponByClass(HashedString("Sword"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->weaponIndex(), 1u);
    EXPECT_TRUE(player->hasWeapon(HashedString("Sword")));

    // After this removal `second` sits at list position 0 while its `weaponIndex` stays 1, so the
    // index is not the position in the list. `hasWeapon` stays true because `second` is also a
    // Sword.
    player->removeWeapon(first);
    EXPECT_EQ(player->getWeaponCount(), 1);
    EXPECT_EQ(player->getWeapon(0), second);
    EXPECT_EQ(second->weaponIndex(), 1u);
    EXPECT_TRUE(player->hasWeapon(HashedString("Sword")));

    // Removing a weapon that is no longer held is a no-op, and every position outside 0..count-1
    // reads as null.
    player->removeWeapon(first);
    EXPECT_EQ(player->getWeaponCount(), 1) << "a weapon not held changes nothing";
    for (int32_t index : {-1, 1, 7})
        EXPECT_EQ(player->getWeapon(index), nullptr) << index;
}

TEST_F(PlayerClientServerTest, AddingAWeaponDirectlyNumbersItAndAClasslessOneNeverMatches)
{
    PlayerClientServer *player = addPlayer();
    auto bare = std::make_unique<ScriptableLevelObject>(nullptr, 0.0, 0.0, 8, 8);
    ScriptableLevelObject *raw = bare.get();
    ASSERT_TRUE(engine.addEntity(std::move(bare), false));
    player->addWeaponByClass(HashedString("Sword"));
    // Sword took index 0, so this weapon becomes 1. Adding it again returns the same index and
    // leaves the count at 2.
    EXPECT_EQ(player->addWeapon(raw), 1);
    EXPECT_EQ(raw->weaponIndex(), 1u);
    EXPECT_EQ(raw->owner(), player);
    EXPECT_EQ(player->addWeapon(raw), 1) << "held once";
    EXPECT_EQ(player->getWeaponCount(), 2);
    EXPECT_EQ(player->addWeapon(nullptr), -1);
    // A weapon with no class matches no class name and has no fire handler to run.
    EXPECT_FALSE(player->hasWeapon(HashedString("")));
    player->fireWeapon(1);  // no class: nothing
    EXPECT_EQ(log(), "");

    PlayerClientServer *other = addPlayer();
    // Adding the weapon to a second player moves it there: it gets that player's next index, 0,
    // and leaves the first player's list.
    EXPECT_EQ(other->addWeapon(raw), 0);
    EXPECT_EQ(raw->owner(), other);
    EXPECT_EQ(player->getWeaponCount(), 1) << "one holder at a time";
    // Removal from the engine takes the weapon off the holder's list at once, before any frame.
    engine.removeEntity(raw);
    EXPECT_EQ(other->getWeaponCount(), 0);
}

TEST_F(PlayerClientServerTest, FiringCallsTheWeaponsClassOnBothSidesOffline)
{
    PlayerClientServer *player = addPlayer();
    // Quiet sits at index 0 and Sword at index 1. Offline, firing Sword runs its client code and
    // then its server code, giving "client server ".
    player->addWeaponByClass(HashedString("Quiet"));
    player->addWeaponByClass(HashedString("Sword"));
    player->fireWeapon(0);
    EXPECT_EQ(log(), "") << "a class without onWeaponFired";
    player->fireWeapon(1);
    EXPECT_EQ(log(), "client server ");

    for (int32_t index : {-1, 2, 100})
        player->fireWeapon(index);
    // The selection is stored without checking it against the list, and firing an index outside
    // the list does nothing.
    player->setSelectedWeapon(7);
    EXPECT_EQ(player->getSelectedWeapon(), 7) << "any index is stored";
    player->fireSelectedWeapon();
    EXPECT_EQ(log(), "client server ") << "indexes outside the list fire nothing";
    player->setSelectedWeapon(1);
    player->fireSelectedWeapon();
    EXPECT_EQ(log(), "client server client server ");
}

TEST_F(PlayerClientServerTest, AWeaponRemovedFromTheWorldLeavesItsOwnersList)
{
    PlayerClientServer *player = addPlayer();
    ScriptableLevelObject *sword = player->addWeaponByClass(HashedString("Sword"));
    ScriptableLevelObject *quiet = player->addWeaponByClass(HashedString("Quiet"));
    // The removal takes effect in the list at once: `quiet` moves to position 0 and `sword` loses
    // its owner, though it is only deleted at the next frame.
    engine.removeEntity(sword);
    EXPECT_EQ(player->getWeaponCount(), 1);
    EXPECT_EQ(player->getWeapon(0), quiet);
    EXPECT_EQ(sword->owner(), nullptr);
    frame();
    // Firing position 0 after the flush reaches `quiet`, and the list keeps its one entry.
    player->fireWeapon(0);
    EXPECT_EQ(player->getWeaponCount(), 1);
}

TEST_F(PlayerClientServerTest, RemovingThePlayerRemovesItsWeapons)
{
    const size_t before = engine.entityCount();
    PlayerClientServer *player = addPlayer();
    player->addWeaponByClass(HashedString("Sword"));
    player->addWeaponByClass(HashedString("Quiet"));
    // The three new entities are the player and its two weapons. All three go in the single frame
    // that follows removing the player.
    EXPECT_EQ(engine.entityCount(), before + 3);
    engine.removeEntity(player);
    frame();
    EXPECT_EQ(engine.entityCount(), before) << "weapons deleted in the same removal pass";
}

// The engine's teardown deletes players and weapons in any order; each
// side lets go of the other (checked by the address sanitizer).
TEST_F(PlayerClientServerTest, TeardownWithHeldWeaponsIsSafe)
{
    for (int i = 0; i < 4; ++i) {
        PlayerClientServer *player = addPlayer();
        player->addWeaponByClass(HashedString("Sword"));
        player->addWeaponByClass(HashedString("Quiet"));
    }
    // The frame activates everything, and the fixture's engine is then torn down with the weapons
    // still held.
    frame();
}

TEST(PlayerClientServerRegistration, AWeaponWhoseRegistrationFailedIsNotAdded)
{
    WorkingFolder folder;
    folder.write("world/npcs/Sword.npc", kSwordClass);
    uint64_t clock = 1000;
    EngineTestSupport::TestEngine engine(&clock, 1);  // one local id: the player's
    engine.setOffline();
    auto made = std::make_unique<PlayerClientServer>(nullptr, 0.0, 0.0);
    PlayerClientServer *player = made.get();
    ASSERT_TRUE(engine.addEntity(std::move(made), false));
    // The player used up the only id, so registering the sword fails. No weapon is listed and the
    // engine still holds only the player.
    EXPECT_EQ(player->addWeaponByClass(HashedString("Sword")), nullptr);
    EXPECT_EQ(player->getWeaponCount(), 0);
    EXPECT_EQ(player->getWeapon(0), nullptr);
    EXPECT_EQ(engine.entityCount(), 1u);
}

// --- Flags, names, tables, sending ---

TEST_F(PlayerClientServerTest, FlagsAreKeyedByTheHashOfTheirName)
{
    PlayerClientServer *player = addPlayer();
    const uint32_t door = hashString("door");
    // Flags are keyed by hash, so setting the same key again keeps one entry and replaces the
    // stored name. The lookup is case sensitive because "Door" hashes to a different key.
    player->setFlag(door, "door");
    player->setFlag(door, "door");
    EXPECT_EQ(player->flags().size(), 1u);
    player->setFlag(door, "other name, same hash");
    EXPECT_EQ(player->flags().size(), 1u);
    EXPECT_EQ(player->flags().at(door), "other name, same hash");
    EXPECT_TRUE(player->isFlagSet(door));
    EXPECT_FALSE(player->isFlagSet(hashString("Door")));
    player->unsetFlag(door);
    // Unsetting a flag that is absent is harmless.
    player->unsetFlag(door);
    EXPECT_FALSE(player->isFlagSet(door));
}

TEST_F(PlayerClientServerTest, APlainPlayerKeepsNoFlagsOrWeapons)
{
    // The base Player ignores flags and weapons: it reports none, returns null or -1 from adds,
    // and has no player table.
    Player plain(nullptr, 0, 0);
    plain.setFlag(1, "x");
    EXPECT_FALSE(plain.isFlagSet(1));
    EXPECT_EQ(plain.addWeaponByClass(HashedString("Sword")), nullptr);
    EXPECT_EQ(plain.addWeapon(nullptr), -1);
    EXPECT_EQ(plain.getWeaponCount(), 0);
    EXPECT_EQ(plain.getSelectedWeapon(), 0);
    EXPECT_FALSE(plain.hasWeapon(HashedString("Sword")));
    EXPECT_EQ(plain.getPlayerTable(), nullptr);
}

TEST_F(PlayerClientServerTest, UserNameIsKeptLowerCasedWithItsOwnHash)
{
    PlayerClientServer *player = addPlayer();
    // The given text is kept as it is, and a lower-cased copy carries its own hash; for example,
    // "BoB_X9" gives "bob_x9".
    player->setUsername(HashedString("BoB_X9"));
    EXPECT_EQ(player->username().text(), "BoB_X9");
    EXPECT_EQ(player->lowercaseName().text(), "bob_x9");
    EXPECT_EQ(player->lowercaseName().hash(), hashString("bob_x9"));
    ASSERT_NE(player->getPlayerTable(), nullptr);
    EXPECT_NE(player->getPlayerTable(), player->getClientTable());
}

TEST_F(PlayerClientServerTest, MessagesGoThroughTheEnginesHookOnlyWithAConnection)
{
    Connection connection;
    PlayerClientServer *online = addPlayer(&connection);
    PlayerClientServer *offline = addPlayer();
    ByteBuffer message;
    writeU8(message, 9);
    offline->sendPacket(message, false);
    EXPECT_TRUE(engine.sent.empty()) << "offline messages are dropped";
    // Only a player with a connection reaches the engine's hook, which receives that connection,
    // the bytes {9} and the unreliable flag unchanged.
    online->sendPacket(message, true);
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0].connection, &connection);
    EXPECT_EQ(engine.sent[0].bytes, std::vector<uint8_t>{9});
    EXPECT_TRUE(engine.sent[0].unreliable);
}

// --- Damage, death and respawn ---

TEST_F(PlayerClientServerTest, AHurtTakesHeartsOffAndMarksThem)
{
    PlayerClientServer *player = woundable(3.0, 3);
    // One hurt takes three hearts down to two, marks both HURT and HEARTS, and leaves the action
    // idle because hearts remain.
    EXPECT_TRUE(player->hurt(1, 0, 1));
    EXPECT_DOUBLE_EQ(hearts(player), 2.0);
    EXPECT_TRUE(marked(player, NETPROP_HURT));
    EXPECT_TRUE(marked(player, NETPROP_HEARTS));
    EXPECT_EQ(player->hurtTimer(), AdvancedLevelObject::kHurtTime) << "and pushed";
    EXPECT_EQ(player->getAction(), ACTION_IDLE);
}

TEST_F(PlayerClientServerTest, HeartsNeverRiseAboveFullHearts)
{
    PlayerClientServer *player = woundable(5.0, 3);
    // Five hearts against three full hearts end at three, so the result is capped at full.
    EXPECT_TRUE(player->hurt(0, 1, 0.5));
    EXPECT_DOUBLE_EQ(hearts(player), 3.0);
}

TEST_F(PlayerClientServerTest, AnInvulnerablePlayerIsNotHurt)
{
    PlayerClientServer *player = woundable(3.0, 3);
    // While this timer runs, `hurt` returns false and changes nothing.
    player->setTimer(HashedString("__invulerable"), 500);
    EXPECT_FALSE(player->hurt(1, 0, 1));
    EXPECT_DOUBLE_EQ(hearts(player), 3.0);
    EXPECT_FALSE(marked(player, NETPROP_HURT));

    PlayerClientServer *other = woundable(3.0, 3);
    EXPECT_TRUE(other->hurt(1, 0, 1));
    // No time passes between the two calls, so the hurt timer from the first call still blocks the
    // second.
    EXPECT_FALSE(other->hurt(1, 0, 1)) << "still hurt";
    EXPECT_DOUBLE_EQ(hearts(other), 2.0);
}

TEST_F(PlayerClientServerTest, TheLastHeartKillsAndTheRespawnTimerBringsThePlayerBack)
{
    PlayerClientServer *player = woundable(1.0, 3);
    player->setHSpeed(2);
    // One heart lost to a hurt of 1 kills the player. With no dies handler, hearts refill to full,
    // speeds are zeroed, the respawn timer starts and the player freezes.
    EXPECT_TRUE(player->hurt(1, 0, 1));
    EXPECT_EQ(player->getAction(), ACTION_DIE);
    EXPECT_DOUBLE_EQ(hearts(player), 3.0) << "full again at death without a handler";
    EXPECT_EQ(player->hspeed(), 0);
    for (int32_t id : {NETPROP_HURT, NETPROP_HEARTS, NETPROP_HSPEED, NETPROP_VSPEED, NETPROP_ACTION})
        EXPECT_TRUE(marked(player, id)) << id;
    EXPECT_DOUBLE_EQ(player->getTimer(HashedString("_respawn")), PlayerClientServer::kRespawnMs);
    EXPECT_TRUE(player->isFrozen());

    player->clearChangedProperties();
    // `hurt` returns true on a dead player but changes no property.
    EXPECT_TRUE(player->hurt(0, 1, 1)) << "the dead ignore hurts";
    EXPECT_TRUE(player->changedProperties().empty());

    // The respawn timer runs out between these two calls, which sets the action back to idle and
    // marks it.
    player->updateTimers(99);
    EXPECT_EQ(player->getAction(), ACTION_DIE);
    player->updateTimers(1);
    EXPECT_EQ(player->getAction(), ACTION_IDLE);
    EXPECT_TRUE(marked(player, NETPROP_ACTION));
    EXPECT_DOUBLE_EQ(hearts(player), 3.0);
}

TEST_F(PlayerClientServerTest, DyingAndRespawnHandlersTakeOver)
{
    handleEvent(GAME_EVENT_PLAYER_DIES, "onDies", "dies");
    // With a dies handler registered, the handler runs instead of the refill: hearts stay at 0
    // rather than going below it, the action stays idle and no respawn timer is set.
    PlayerClientServer *player = woundable(0.5, 3);
    EXPECT_TRUE(player->hurt(1, 0, 1));
    EXPECT_EQ(log(), "dies ");
    EXPECT_DOUBLE_EQ(hearts(player), 0.0) << "the handler decides";
    EXPECT_EQ(player->getAction(), ACTION_IDLE);
    EXPECT_FALSE(player->hasTimer(HashedString("_respawn")));
    EXPECT_TRUE(marked(player, NETPROP_HEARTS));

    handleEvent(GAME_EVENT_PLAYER_RESPAWN, "onRespawn", "respawn");
    // The dying state is forced by hand, so the respawn handler's run can be checked; afterwards
    // the action is whatever that handler left, here still DIE.
    player->setAction(ACTION_DIE);
    player->setTimer(HashedString("_respawn"), 50);
    player->updateTimers(1);
    EXPECT_EQ(log(), "dies respawn ");
    EXPECT_EQ(player->getAction(), ACTION_DIE) << "the handler decides";
}

TEST_F(PlayerClientServerTest, APlayerWithoutHeartsIsPushedButNotKilled)
{
    // With no hearts to take, the hurt still pushes and marks HURT, but neither HEARTS nor the
    // action changes.
    PlayerClientServer *player = woundable(0.0, 3);
    EXPECT_TRUE(player->hurt(1, 0, 1));
    EXPECT_TRUE(marked(player, NETPROP_HURT));
    EXPECT_FALSE(marked(player, NETPROP_HEARTS));
    EXPECT_DOUBLE_EQ(hearts(player), 0.0);
    EXPECT_EQ(player->getAction(), ACTION_IDLE);
    EXPECT_EQ(player->hurtTimer(), AdvancedLevelObject::kHurtTime);
}

TEST_F(PlayerClientServerTest, AnExplosionHurtsAwayFromItsCentre)
{
    PlayerClientServer *player = woundable(3.0, 3);
    // The blast takes one heart, from 3 to 2, and pushes the player along x only, with no push on
    // y.
    EXPECT_TRUE(player->onWasExploded(nullptr, Rectangle(0, 100, 64, 32)));
    EXPECT_DOUBLE_EQ(hearts(player), 2.0);
    EXPECT_GT(player->pushX(), 0) << "the player is right of the centre (32, 116)";
    EXPECT_EQ(player->pushY(), 0);
}

TEST_F(OnlinePlayerClientServerTest, OnlineAHurtOnlyPushes)
{
    PlayerClientServer *player = woundable(1.0, 3);
    // Without local authority, `hurt` returns true and only starts the push timer. Hearts, the
    // action and the changed set stay untouched.
    EXPECT_TRUE(player->hurt(1, 0, 1));
    EXPECT_EQ(player->hurtTimer(), AdvancedLevelObject::kHurtTime);
    EXPECT_DOUBLE_EQ(hearts(player), 1.0) << "the server sends the hearts";
    EXPECT_EQ(player->getAction(), ACTION_IDLE);
    EXPECT_TRUE(player->changedProperties().empty());

    PlayerClientServer *other = woundable(1.0, 3);
    // An explosion online returns true, but the hurt timer stays at 0.
    EXPECT_TRUE(other->onWasExploded(nullptr, Rectangle(0, 0, 10, 10)));
    EXPECT_EQ(other->hurtTimer(), 0) << "explosions hurt only with local authority";
}

TEST_F(OnlinePlayerClientServerTest, AHurtThrowsWhatThePlayerCarriesWhereItIs)
{
    // The level gets an area, an active load state and tile layer 0 before the player and the
    // mover are placed in it.
    Level *room = engine.getLevel("room.nw", "", false);
    room->setArea(0, 0, 256, 256);
    room->setLoadState(LEVEL_ACTIVE);
    room->getOrCreateTileLayer(0);
    auto made = std::make_unique<PlayerClientServer>(nullptr, 100.0, 100.0);
    made->setLevel(room);
    PlayerClientServer *player = made.get();
    ASSERT_TRUE(engine.addEntity(std::move(made), false));
    auto load = std::make_unique<Mover>(room, 104.0, 70.0);
    Mover *carried = load.get();
    ASSERT_TRUE(engine.addEntity(std::move(load), false));
    ASSERT_TRUE(player->setCarriedObject(carried));

    // The hurt drops the carried mover where it stands: both links are cleared and its position
    // stays at (104, 70).
    EXPECT_TRUE(player->hurt(1, 0, 1));
    EXPECT_EQ(player->carried(), nullptr);
    EXPECT_EQ(carried->carrier(), nullptr);
    EXPECT_EQ(carried->getX(), 104);
    EXPECT_EQ(carried->getY(), 70);
    EXPECT_EQ(player->hurtTimer(), AdvancedLevelObject::kHurtTime);
}

}  // namespace
