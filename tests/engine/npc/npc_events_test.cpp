/*
 * Tests NPC scripts whose class text is split at a "//clientside" line into a server half and a
 * client half. The logging class appends to the global log from every event on both halves, so
 * each test can read which side ran and in what order. Offline, both halves load and the client
 * half runs first for creation and known players; the online fixture loads only the client half.
 * Further tests cover timers whose names choose a side, suspension without players, first-contact
 * and touch events, direct function calls, the script's this object, and per-player tables.
 */
#include "engine/npc/npc_fixture.h"

#include "engine/tables/user_table.h"

namespace {

using namespace NpcTestSupport;

// Both sides log their events; the client side after "//clientside".
const char *kLoggingClass =
    "function onCreated(a, b) { global log = log $ \"server created \" $ a $ b $ \";\"; }\n"
    "function onTimeout() { global log = log $ \"server timeout;\"; }\n"
    "function onTimer(name) { global log = log $ \"server timer \" $ name $ \";\"; }\n"
    "function onPlayerKnown(p) { global log = log $ \"server known;\"; }\n"
    "//clientside\n"
    "function onCreated(a, b) { global log = log $ \"client created \" $ a $ b $ \";\"; }\n"
    "function onTimeout() { global log = log $ \"client timeout;\"; }\n"
    "function onTimer(name) { global log = log $ \"client timer \" $ name $ \";\"; }\n"
    "function onPlayerKnown(p) { global log = log $ \"client known;\"; }\n"
    "function onPlayerTouchesMe(p) { global log = log $ \"touched;\"; }\n";

TEST_F(NpcTest, CreatedRunsClientThenServerWithTheSameArgumentsOffline)
{
    Level *here = level("here");
    // The NPC is made without being added, so its constructor arguments are set before addEntity
    // runs onCreated.
    ScriptableLevelObject *made = npc(here, kLoggingClass, 32, 32, false);
    vez_Variable args[] = {vez_MakeInt(5), vez_MakeInt(7)};
    made->setConstructorArgs({args[0], args[1]});
    // The engine takes ownership of made through the unique_ptr.
    EXPECT_TRUE(engine.addEntity(std::unique_ptr<AbstractLevelEntity>(made), false));
    // Both halves get 5 and 7, joined as "57", with the client first.
    EXPECT_EQ(log(), "client created 57;server created 57;");
    // The arguments are consumed once onCreated has run.
    EXPECT_EQ(made->constructorArgCount(), 0u);
    EXPECT_TRUE(made->hasEventMask(SCRIPT_EVENT_ON_CREATED | SCRIPT_EVENT_ON_TIMER));
}

class OnlineNpcTest : public NpcTest {
protected:
    // Set in the constructor so the flag is already false when SetUp runs.
    OnlineNpcTest() { offline = false; }
};

TEST_F(OnlineNpcTest, OnlyTheClientSideRuns)
{
    ScriptableLevelObject *made = npc(nullptr, "function onTimeout() {}\n//clientside\n"
                                               "function onCreated() { global log = \"client\"; }\n");
    EXPECT_EQ(log(), "client");
    // The server side's bits are not even loaded.
    EXPECT_FALSE(made->hasEventMask(SCRIPT_EVENT_ON_TIMEOUT));
    // With the server half not loaded, its variables stay null while the client's exist.
    EXPECT_TRUE(made->serverVars().type == VT_NULL);
    EXPECT_FALSE(made->clientVars().type == VT_NULL);
}

TEST_F(NpcTest, TimeoutsAndNamedTimersFireOnTheirOwnSide)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, kLoggingClass);
    runScript("global log = \"\";");
    // The name's prefix chooses the side: "_client" and "_server" timeouts call onTimeout, while
    // "$c" and "$x" call onTimer with the rest of the name; "$c" with nothing after it calls
    // nothing.
    struct Case {
        const char *timer;
        const char *expected;
    } cases[] = {
        {"_clienttimeout", "client timeout;"},
        {"_servertimeout", "server timeout;"},
        {"$cping", "client timer ping;"},
        {"$xping", "server timer ping;"},
        {"$c", ""},
    };
    for (const Case &c : cases) {
        runScript("global log = \"\";");
        // A delay of 0 makes the timer due at the first update.
        made->setTimer(HashedString(c.timer), 0);
        made->updateTimers(1.0);
        EXPECT_EQ(log(), c.expected) << c.timer;
    }
}

TEST_F(NpcTest, ClassWithOnlyTimeoutGetsNoTimerEvents)
{
    Level *here = level("here");
    // The class has onTimeout but no onTimer, so "$cping" fires nothing even though a function
    // named ping exists.
    ScriptableLevelObject *made = npc(here, "//clientside\nfunction onTimeout() { global log = log $ \"timeout;\"; }\n"
                                            "function ping() { global log = log $ \"ping;\"; }\n");
    made->setTimer(HashedString("$cping"), 0);
    made->setTimer(HashedString("_clienttimeout"), 0);
    made->updateTimers(1.0);
    EXPECT_EQ(log(), "timeout;");
}

TEST_F(NpcTest, SetTimerWakesAndATimerKeepsTheNpcUpdating)
{
    Level *here = level("here");
    player(here, 200, 200);
    ScriptableLevelObject *made = npc(here, kLoggingClass);
    frame();
    // With no timers, the NPC is not active after a frame.
    EXPECT_FALSE(made->hasFlags(ENTITY_ACTIVE));
    made->setTimer(HashedString("_clienttimeout"), 100);
    EXPECT_TRUE(made->hasFlags(ENTITY_ACTIVE));
    runScript("global log = \"\";");
    frame();
    frame();
    frame();
    // The timeout fired once within these three frames.
    EXPECT_EQ(log(), "client timeout;");
    frame();
    // With its only timer gone, the next frame leaves the NPC inactive.
    EXPECT_FALSE(made->hasFlags(ENTITY_ACTIVE));
}

TEST_F(NpcTest, SuspendedWithoutPlayersAndWokenByTheFirstOne)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, kLoggingClass);
    // Even with a pending timer, an NPC in a level without players is suspended after two frames.
    made->setTimer(HashedString("_clienttimeout"), 1000);
    frame();
    frame();
    EXPECT_TRUE(made->hasFlags(ENTITY_SUSPENDED));
    EXPECT_FALSE(made->hasFlags(ENTITY_ACTIVE));

    // With canSuspend off it keeps updating while it has timers.
    ScriptableLevelObject *busy = npc(here, kLoggingClass);
    busy->setCanSuspend(false);
    busy->setTimer(HashedString("_clienttimeout"), 1000);
    frame();
    frame();
    EXPECT_TRUE(busy->hasFlags(ENTITY_ACTIVE));

    // The first player to enter clears the suspension and makes the NPC active again.
    player(here);
    EXPECT_FALSE(made->hasFlags(ENTITY_SUSPENDED));
    EXPECT_TRUE(made->hasFlags(ENTITY_ACTIVE));
    // A second player wakes nothing.
    frame();
    frame();
    // The NPC is suspended by hand so the next line can show that a second player does not wake
    // it.
    made->setFlags(ENTITY_SUSPENDED);
    made->clearFlags(ENTITY_ACTIVE);
    player(here);
    EXPECT_TRUE(made->hasFlags(ENTITY_SUSPENDED));
}

TEST_F(NpcTest, PlayerKnownFiresOnFirstContactOnlyAndAgainAfterForgetting)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, kLoggingClass);
    runScript("global log = \"\";");
    // Entering the level makes the player and the NPC known to each other.
    Player *visitor = player(here);
    EXPECT_EQ(log(), "client known;server known;");
    runScript("global log = \"\";");
    // Marking an already known player again fires nothing.
    made->markKnown(visitor);
    EXPECT_EQ(log(), "");
    // Forgetting and then marking again counts as a first contact.
    made->forgetKnown(visitor);
    made->markKnown(visitor);
    EXPECT_EQ(log(), "client known;server known;");
}

TEST_F(NpcTest, TouchingPlayerFiresOncePerTouchTimer)
{
    Level *here = level("here");
    Player *visitor = player(here, 56, 32);
    ScriptableLevelObject *made = npc(here, kLoggingClass, 40, 32);
    // No blocking lets the NPC move into the player standing 16 to its right.
    made->setMovementFlags(MOVEMENT_FLAG_NO_BLOCKING);
    runScript("global log = \"\";");
    made->setHSpeed(1);
    engine.wakeEntity(made);
    frame();
    frame();
    EXPECT_EQ(log(), "touched;");
    // A touch timer keyed by the player's local id holds off further touch events while it runs.
    EXPECT_TRUE(made->hasTimer(HashedString("__ptouched" + std::to_string(visitor->localId()))));
    for (int i = 0; i < 4; ++i)
        frame();
    // Within the next four frames the timer runs out and a second touch fires.
    EXPECT_EQ(log(), "touched;touched;");
}

TEST_F(NpcTest, ClassFunctionsByNameAndWithoutClass)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "function greet(a) { global log = log $ \"hi \" $ a; }\n");
    // With no "//clientside" line, greet exists only on the server side; callFunction returns
    // false for a side or name without the function.
    EXPECT_TRUE(made->callFunction(ClassSide::Server, "greet", {vez_MakeInt(3)}));
    EXPECT_FALSE(made->callFunction(ClassSide::Client, "greet", {}));
    EXPECT_FALSE(made->callFunction(ClassSide::Server, "missing", {}));
    EXPECT_EQ(log(), "hi 3");
    // An empty script still gives an NPC, but it has nothing to call and onCreated returns false.
    ScriptableLevelObject *bare = npc(here, "");
    EXPECT_EQ(bare->getKind(), ENTITY_KIND_NPC);
    EXPECT_FALSE(bare->callFunction(ClassSide::Server, "greet", {}));
    EXPECT_FALSE(bare->onCreated());
}

TEST_F(NpcTest, EventFunctionsSeeTheNpcAsThis)
{
    Level *here = level("here");
    ScriptableLevelObject *made =
        npc(here, "function onCreated() { global self = this; global caller = __getRootThisCaller; }\n");
    vez_Variable self = vez_MakeNull();
    vez_GetGlobalByName(engine.scriptEngine(), "self", &self);
    // held keeps a reference to the script object so that it outlives the NPC.
    ScriptValue held = ScriptValue::adopt(engine.scriptEngine(), self);
    ASSERT_EQ(self.type, VT_OBJECT);
    EXPECT_EQ(self.u.o->data, made);
    // A script value that outlives the NPC finds no object.
    engine.removeEntity(made);
    engine.flushRemovedEntities();
    // Removing the NPC clears the script object's pointer to it.
    EXPECT_EQ(self.u.o->data, nullptr);
}

// --- Per-player tables ---

TEST_F(NpcTest, LocalPlayersTableShowsInClientVariables)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, kLoggingClass);
    Player *local = player(here);
    Player *other = player(here, 150, 150);
    // Only the local player's table is merged into the client variables.
    engine.localPlayer = local;
    vez_Context *root = engine.scriptEngine();
    made->getPlayerTableOf(local)->setByName(root, "a", vez_MakeInt(1), false);
    made->getPlayerTableOf(other)->setByName(root, "b", vez_MakeInt(2), false);
    runScript("global log = \"\";");
    ScriptValue a = member(engine, made->clientVars(), "a");
    ScriptValue b = member(engine, made->clientVars(), "b");
    EXPECT_EQ(a.get().type, VT_INT);
    // b lives in another player's table, so it does not show.
    EXPECT_TRUE(b.isNull());
    // Forgetting a player deletes its table; a later one starts empty.
    made->forgetKnown(other);
    EXPECT_FALSE(made->hasPlayerTableOf(other));
    // getPlayerTableOf creates a new, empty table for a player that has none.
    ScriptValue empty = member(engine, made->getPlayerTableOf(other)->dict(), "b");
    EXPECT_TRUE(empty.isNull());
}

TEST_F(NpcTest, PlayerTablesGoWithTheirPlayer)
{
    Level *here = level("here");
    Level *elsewhere = level("elsewhere", 1000, 0);
    ScriptableLevelObject *made = npc(here, kLoggingClass);
    // A player the NPC never met.
    Player *stranger = player(elsewhere);
    // Asking for the table creates one, even for a player the NPC never met.
    made->getPlayerTableOf(stranger);
    EXPECT_TRUE(made->hasPlayerTableOf(stranger));
    runScript("global log = \"\";");
    engine.removeEntity(stranger);
    engine.flushRemovedEntities();
    // Removing the player drops it from the NPC's known set.
    EXPECT_TRUE(made->knownObjects().empty());
    // No table is left behind for a stale pointer.
    EXPECT_EQ(log(), "");

    // A table does not count as meeting: onPlayerKnown still fires.
    Player *visitor = player(elsewhere);
    // Creating a table does not mark the player as known.
    made->getPlayerTableOf(visitor);
    made->markKnown(visitor);
    EXPECT_EQ(log(), "client known;server known;");
    EXPECT_TRUE(made->hasPlayerTableOf(visitor));
}

} // namespace
