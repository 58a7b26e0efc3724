// Entities through the engine: registration with and without deferral,
// activation, sleep and wake, removal and deletion after the tick, and
// the network-id registry.
#include "engine/engine_fixture.h"

using namespace EngineTestSupport;

namespace {

using Log = std::vector<std::string>;

// Local ids are handed out from 1 in the order of registration. A registration that is not
// deferred activates the entity inside addEntity, so the log already shows both activations.
TEST_F(EngineTest, RegistrationGivesLocalIdsAndActivatesAtOnce)
{
    ProbeEntity *a = add("a");
    ProbeEntity *b = add("b");
    EXPECT_EQ(a->localId(), 1);
    EXPECT_EQ(b->localId(), 2);
    EXPECT_EQ(engine.findEntityById(2), b);
    EXPECT_TRUE(a->hasFlags(ENTITY_ACTIVATED));
    EXPECT_EQ(log, (Log{"a activated", "b activated"}));
    // Not active: nothing to update.
    frame();
    EXPECT_EQ(a->updates, 0);
}

// A deferred registration does nothing until the next tick. That tick activates the entity and
// updates it in the same pass, and the entity leaves the queue, which clears ENTITY_QUEUED.
TEST_F(EngineTest, DeferredActiveEntityIsActivatedQueuedAndUpdatedInTheNextTick)
{
    ProbeEntity *e = add("e", /*defer=*/true, /*active=*/true);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(e->hasFlags(ENTITY_ACTIVATED));
    frame();
    EXPECT_EQ(log, (Log{"e activated", "e update"}));
    EXPECT_FALSE(e->hasFlags(ENTITY_QUEUED));
    frame();
    EXPECT_EQ(e->updates, 2);
}

TEST_F(EngineTest, ActiveEntityRegisteredAtOnceIsUpdatedFromTheNextTick)
{
    // An active entity registered at once is put on the queue and gets its first update in the
    // next tick.
    ProbeEntity *e = add("e", false, true);
    EXPECT_TRUE(e->hasFlags(ENTITY_QUEUED));
    frame();
    EXPECT_EQ(e->updates, 1);
}

// The entity removes itself inside its own activation. The next frame logs its removal and
// deletion and never updates it.
TEST_F(EngineTest, EntityRemovedByItsOwnActivationIsNeverQueued)
{
    auto entity = std::make_unique<ProbeEntity>(&log, "e");
    entity->setFlags(ENTITY_ACTIVE);
    entity->onActivate = [this](ProbeEntity &self) { engine.removeEntity(&self); };
    ASSERT_TRUE(engine.addEntity(std::move(entity), false));
    frame();
    EXPECT_EQ(log, (Log{"e activated", "e removed", "e deleted"}));
    EXPECT_EQ(engine.entityCount(), 0u);
}

TEST_F(EngineTest, DeferredEntityRemovedBeforeItsFirstTickIsNeverActivated)
{
    // An entity removed before the tick that would activate it is only deleted, and its activation
    // never runs.
    ProbeEntity *e = add("e", true, true);
    engine.removeEntity(e);
    frame();
    EXPECT_EQ(log, (Log{"e removed", "e deleted"}));
    EXPECT_EQ(engine.entityCount(), 0u);
}

TEST_F(EngineTest, TwoWakesQueueOnce)
{
    // The second wake finds the entity already queued, so it is updated once per frame rather than
    // twice.
    ProbeEntity *e = add("e");
    engine.wakeEntity(e);
    engine.wakeEntity(e);
    frame();
    EXPECT_EQ(e->updates, 1);
    frame();
    EXPECT_EQ(e->updates, 2);
}

TEST_F(EngineTest, UpdateReturningFalseSleepsUntilWoken)
{
    ProbeEntity *e = add("e");
    // An update that returns false clears ENTITY_ACTIVE. Further frames skip the entity until
    // wakeEntity queues it again.
    e->onUpdate = [](ProbeEntity &, double) { return false; };
    engine.wakeEntity(e);
    frame();
    EXPECT_FALSE(e->hasFlags(ENTITY_ACTIVE));
    frame();
    frame();
    EXPECT_EQ(e->updates, 1);
    engine.wakeEntity(e);
    frame();
    EXPECT_EQ(e->updates, 2);
}

TEST_F(EngineTest, WakeDuringTheUpdatePassTakesEffectInTheNextTick)
{
    ProbeEntity *sleeper = add("sleeper");
    ProbeEntity *waker = add("waker", false, true);
    // A wake during the update pass only queues the sleeper, so the sleeper is updated in the next
    // tick and not in this one.
    waker->onUpdate = [&](ProbeEntity &, double) {
        engine.wakeEntity(sleeper);
        return true;
    };
    frame();
    EXPECT_EQ(sleeper->updates, 0);
    EXPECT_TRUE(sleeper->hasFlags(ENTITY_QUEUED));
    frame();
    EXPECT_EQ(sleeper->updates, 1);
}

TEST_F(EngineTest, WakeWhileStillActiveDoesNotSaveAnEntityWhoseUpdateReturnsFalse)
{
    // The wake is ignored because the entity is still active. The false return then puts it to
    // sleep, so two frames give one update.
    ProbeEntity *e = add("e", false, true);
    e->onUpdate = [&](ProbeEntity &self, double) {
        engine.wakeEntity(&self); // still on the active list: nothing
        return false;
    };
    frame();
    frame();
    EXPECT_EQ(e->updates, 1);
}

TEST_F(EngineTest, WakeOfAnUnregisteredEntityOnlySetsItsFlag)
{
    auto entity = std::make_unique<ProbeEntity>(&log, "e");
    // Waking an entity that is not yet registered only sets ENTITY_ACTIVE. The deferred activation
    // then queues it.
    engine.wakeEntity(entity.get());
    EXPECT_TRUE(entity->hasFlags(ENTITY_ACTIVE));
    EXPECT_FALSE(entity->hasFlags(ENTITY_QUEUED));
    ProbeEntity *e = entity.get();
    ASSERT_TRUE(engine.addEntity(std::move(entity), true));
    frame();
    EXPECT_EQ(e->updates, 1) << "its activation queued it";
}

TEST_F(EngineTest, RemovalDuringTheUpdatePassDeletesAfterTheTick)
{
    ProbeEntity *victim = add("victim", false, true);
    ProbeEntity *remover = add("remover", false, true);
    victim->onUpdate = [&](ProbeEntity &self, double) {
        engine.removeEntity(&self);
        return true;
    };
    bool victimSeen = false;
    remover->onUpdate = [&](ProbeEntity &, double) {
        victimSeen = victimSeen || engine.findEntityById(1) == victim;
        return true;
    };
    // tick alone leaves the removed victim registered and counted until flushRemovedEntities runs.
    // The frame afterwards gives remover its second update.
    engine.tick(1.0);
    EXPECT_TRUE(victimSeen) << "still registered during the tick";
    EXPECT_EQ(engine.entityCount(), 2u);
    engine.flushRemovedEntities();
    EXPECT_EQ(engine.findEntityById(1), nullptr);
    EXPECT_EQ(engine.entityCount(), 1u);
    frame();
    EXPECT_EQ(remover->updates, 2);
}

TEST_F(EngineTest, RemovalIsFinalAndIdsAreReused)
{
    ProbeEntity *e = add("e", false, true);
    // A second removal or a wake of a removed entity changes nothing, so "e removed" is logged
    // only once. After the deletion, local id 1 is free for the next registration.
    engine.removeEntity(e);
    engine.removeEntity(e);
    engine.wakeEntity(e);
    EXPECT_EQ(log, (Log{"e activated", "e removed"}));
    frame();
    EXPECT_EQ(log.back(), "e deleted");
    ProbeEntity *next = add("next");
    EXPECT_EQ(next->localId(), 1);
}

TEST_F(EngineTest, DestructorsMayRemoveFurtherEntitiesDuringTheRemovalPass)
{
    ProbeEntity *weapon = add("weapon", false, true);
    ProbeEntity *player = add("player", false, true);
    // A deletion during the flush may remove another entity. The same flush deletes that one too,
    // so no entity is left.
    player->onDelete = [&](ProbeEntity &) { engine.removeEntity(weapon); };
    frame();
    engine.removeEntity(player);
    engine.flushRemovedEntities();
    EXPECT_EQ(engine.entityCount(), 0u);
    EXPECT_EQ(log.back(), "weapon deleted");
}

// Once the first entity is registered no local id is free, so the second addEntity returns false
// and deletes its entity.
TEST(EngineRegistration, FailsAndDeletesTheEntityWhenNoLocalIdIsFree)
{
    Log log;
    uint64_t clock = 0;
    TestEngine engine(&clock, 1);
    ASSERT_TRUE(engine.addEntity(std::make_unique<ProbeEntity>(&log, "first"), false));

    // Woken before its registration: only its flag is set, so nothing
    // points at it once the failed registration has deleted it.
    auto entity = std::make_unique<ProbeEntity>(&log, "second");
    entity->setFlags(ENTITY_ACTIVE);
    engine.wakeEntity(entity.get());
    EXPECT_FALSE(engine.addEntity(std::move(entity), false));
    EXPECT_EQ(log.back(), "second deleted");
    EXPECT_EQ(engine.entityCount(), 1u);
    engine.tick(1.0); // would update a dangling pointer if one were queued
    engine.flushRemovedEntities();
}

TEST_F(EngineTest, StepsAddUpToGameCycles)
{
    // gameCycles is the sum of the steps, 0.5 + 3.0 = 3.5. The script global GAME_CYCLES holds the
    // same real value, and GAME_DELTA holds the last step.
    frame(0.5);
    frame(3.0);
    EXPECT_EQ(engine.gameCycles(), 3.5);
    vez_Variable v = vez_MakeNull();
    ASSERT_EQ(vez_GetGlobalByName(engine.scriptEngine(), "GAME_CYCLES", &v), 1);
    EXPECT_EQ(v.type, uint32_t(VT_REAL));
    EXPECT_EQ(v.u.r, 3.5);
    ASSERT_EQ(vez_GetGlobalByName(engine.scriptEngine(), "GAME_DELTA", &v), 1);
    EXPECT_EQ(v.u.r, 3.0);
}

// --- Network ids ---

ProbeEntity *addNetworked(OrvikEngine &engine, Log &log, const std::string &name, int32_t networkId,
                          int32_t kind = ENTITY_KIND_NPC)
{
    // The network flag and id are set before registration, because addEntity is where the id is
    // kept, taken from the pool or replaced.
    auto entity = std::make_unique<ProbeEntity>(&log, name, kind);
    entity->networked = true;
    entity->networkId = networkId;
    ProbeEntity *raw = entity.get();
    EXPECT_TRUE(engine.addEntity(std::move(entity), false));
    return raw;
}

TEST_F(EngineTest, OnlineEntitiesKeepTheServersNetworkId)
{
    // Online, entities keep the id they bring. findNpcByNetworkId finds only NPC-kind entities,
    // and an entity that is not networked is not in the network registry at all.
    ProbeEntity *npc = addNetworked(engine, log, "npc", 70);
    ProbeEntity *player = addNetworked(engine, log, "player", 71, ENTITY_KIND_PLAYER);
    ProbeEntity *local = add("local");
    EXPECT_EQ(engine.findEntityByNetworkId(70), npc);
    EXPECT_EQ(engine.findNpcByNetworkId(70), npc);
    EXPECT_EQ(engine.findEntityByNetworkId(71), player);
    EXPECT_EQ(engine.findNpcByNetworkId(71), nullptr);
    EXPECT_EQ(engine.findEntityByNetworkId(local->getNetworkId()), nullptr);
}

TEST_F(EngineTest, OfflineNetworkIdsComeFromThePoolAndGoBack)
{
    // Offline, an entity bringing id 0 gets one from the pool starting at 1. Removal drops the
    // registry entry at once, and after the frame id 1 is handed out again.
    engine.setOffline();
    ProbeEntity *a = addNetworked(engine, log, "a", 0);
    ProbeEntity *b = addNetworked(engine, log, "b", 0);
    EXPECT_EQ(a->getNetworkId(), 1);
    EXPECT_EQ(b->getNetworkId(), 2);
    engine.removeEntity(a);
    EXPECT_EQ(engine.findEntityByNetworkId(1), nullptr);
    frame();
    ProbeEntity *c = addNetworked(engine, log, "c", 0);
    EXPECT_EQ(c->getNetworkId(), 1);
}

// The offline start gives its player network id 10000 before registering
// it: the id is kept, and the pool never hands it to another entity.
TEST_F(EngineTest, OfflineEntityBringingAFreeNetworkIdKeepsIt)
{
    engine.setOffline();
    // A free id brought offline is reserved, so the pool skips 2 and gives a to 1 and b to 3. twin
    // asks for 2 while it is held and gets the next new id, 4.
    ProbeEntity *player = addNetworked(engine, log, "player", 2, ENTITY_KIND_PLAYER);
    EXPECT_EQ(player->getNetworkId(), 2);
    EXPECT_EQ(engine.findEntityByNetworkId(2), player);
    ProbeEntity *a = addNetworked(engine, log, "a", 0);
    ProbeEntity *b = addNetworked(engine, log, "b", 0);
    EXPECT_EQ(a->getNetworkId(), 1);
    EXPECT_EQ(b->getNetworkId(), 3) << "2 is held";
    ProbeEntity *twin = addNetworked(engine, log, "twin", 2);
    EXPECT_EQ(twin->getNetworkId(), 4) << "an id in use is not given twice";
    EXPECT_EQ(engine.findEntityByNetworkId(2), player);

    engine.removeEntity(player);
    frame();
    ProbeEntity *c = addNetworked(engine, log, "c", 0);
    EXPECT_EQ(c->getNetworkId(), 2) << "given back on removal";
}

TEST_F(EngineTest, OfflinePlayerKeepsNetworkId10000)
{
    engine.setOffline();
    ProbeEntity *npc = addNetworked(engine, log, "npc", 0);
    // The player keeps 10000 while the NPC draws 1 from the pool.
    ProbeEntity *player = addNetworked(engine, log, "player", 10000, ENTITY_KIND_PLAYER);
    EXPECT_EQ(npc->getNetworkId(), 1);
    EXPECT_EQ(player->getNetworkId(), 10000);
    EXPECT_EQ(engine.findEntityByNetworkId(10000), player);
}

TEST_F(EngineTest, DuplicateNetworkIdGoesToTheNewerEntityAndSurvivesTheOldersRemoval)
{
    // A second entity with the same id prints "BAD THING" and takes over the lookup. The older one
    // stays findable by local id, and its removal leaves the newer one's entry in place.
    testing::internal::CaptureStdout();
    ProbeEntity *older = addNetworked(engine, log, "older", 9);
    ProbeEntity *newer = addNetworked(engine, log, "newer", 9);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BAD THING\n");
    EXPECT_EQ(engine.findEntityByNetworkId(9), newer);
    EXPECT_EQ(engine.findEntityById(older->localId()), older);

    engine.removeEntity(older);
    frame();
    EXPECT_EQ(engine.findEntityByNetworkId(9), newer);
}

TEST_F(EngineTest, DuplicateNetworkIdIsGivenBackOnlyOnce)
{
    testing::internal::CaptureStdout();
    ProbeEntity *older = addNetworked(engine, log, "older", 9);
    ProbeEntity *newer = addNetworked(engine, log, "newer", 9);
    testing::internal::GetCapturedStdout();
    // Both entities held id 9, but after both removals 9 is back in the pool only once. So x gets
    // 9 and y gets the new id 1.
    engine.setOffline(); // from now on ids go back to the pool

    engine.removeEntity(older);
    engine.removeEntity(newer);
    frame();
    ProbeEntity *x = addNetworked(engine, log, "x", 0);
    ProbeEntity *y = addNetworked(engine, log, "y", 0);
    EXPECT_EQ(x->getNetworkId(), 9);
    EXPECT_EQ(y->getNetworkId(), 1);
    EXPECT_EQ(engine.findEntityByNetworkId(9), x);
}

} // namespace
