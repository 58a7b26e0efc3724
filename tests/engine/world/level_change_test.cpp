// Level changes and warps: positions kept when close, warps into world
// maps, refusals, parking under an unknown level's name online and the
// adoption of parked entities, and taking level links once.
#include "world_fixture.h"

#include "engine/world/link_following.h"

using namespace WorldTestSupport;

namespace {

// Helpers that wrap the engine's warp and level-change calls in `quietly` and return their
// results.
class LevelChangeTest : public WorldTest {
protected:
    // An active, empty level read from disk.
    Level *room(const std::string &name, const std::string &text = "GLEVNW01\n")
    {
        folder.write(name, text);
        // Each room switches the engine offline, so the level is read from the file just written.
        engine.setOffline();
        return quietly([&] { return engine.getLevel(name, "", true); });
    }
    bool warp(AbstractLevelEntity *entity, const std::string &name, double x, double y, bool keepIfClose)
    {
        return quietly([&] { return engine.warpEntity(entity, name, x, y, keepIfClose); });
    }
    bool change(AbstractLevelEntity *entity, const std::string &name, Level *level, double x, double y,
                bool keepIfClose)
    {
        return quietly([&] { return engine.changeEntityLevel(entity, name, level, x, y, keepIfClose); });
    }
};

TEST_F(LevelChangeTest, AWarpInsideTheOwnLevelKeepsCloseTargetsWhenAsked)
{
    struct Case {
        double dx;
        bool keepIfClose;
        bool moves;
    } cases[] = {
        {100, true, false}, {129, true, true}, {200, true, true}, {100, false, true}, {0, false, true},
    };
    Level *home = room("home.nw");
    for (const Case &c : cases) {
        // A fresh actor for each case, removed at the end, so no case depends on another.
        Actor *actor = actorIn(home, "actor", 300, 300);
        ASSERT_TRUE(warp(actor, "home.nw", 300 + c.dx, 300 + c.dx, c.keepIfClose)) << c.dx;
        EXPECT_EQ(actor->getX(), c.moves ? 300 + c.dx : 300) << c.dx << " " << c.keepIfClose;
        EXPECT_EQ(actor->getY(), c.moves ? 300 + c.dx : 300) << c.dx << " " << c.keepIfClose;
        EXPECT_EQ(actor->hasFlags(ENTITY_WARPED), !c.keepIfClose) << c.dx;
        EXPECT_EQ(actor->getLevel(), home);
        EXPECT_TRUE(home->entityGrid()->holds(actor));
        // A point just inside the actor's new place must find it, so the grid bucket follows the
        // move.
        EXPECT_EQ(home->entityGrid()->findAt(actor->getX() + 1, actor->getY() + 1), actor) << "re-bucketed";
        engine.removeEntity(actor);
    }
}

TEST_F(LevelChangeTest, ALevelChangeKeepsCloseCoordinatesButChangesTheLevel)
{
    Level *from = room("from.nw");
    Level *to = room("to.nw");
    Actor *actor = actorIn(from, "actor", 100, 100);
    // Per axis, x is 50 px from the target and kept, while y is 70 px away and set to 30.
    ASSERT_TRUE(change(actor, "to.nw", to, 150, 30, true));
    EXPECT_EQ(actor->getX(), 100) << "50 px away: kept";
    EXPECT_EQ(actor->getY(), 30) << "70 px away: set";
    EXPECT_FALSE(actor->hasFlags(ENTITY_WARPED));
    EXPECT_EQ(actor->getLevel(), to);
    EXPECT_EQ(actor->getLevelName().text(), "to.nw");
    EXPECT_TRUE(to->entities().count(actor));
    EXPECT_FALSE(from->entities().count(actor));
    EXPECT_TRUE(to->entityGrid()->holds(actor));
}

// An actor that counts the level hooks a change calls.
class CountingActor : public Actor {
public:
    using Actor::Actor;
    void onLeaveLevel() override { ++leaves; }
    void onEnterLevel() override { ++enters; }
    int leaves = 0;
    int enters = 0;
};

TEST_F(LevelChangeTest, CrossingIntoANeighbourCellLeavesOneLevelAndEntersTheOther)
{
    Overworld *world = loadWorld();
    ASSERT_NE(world, nullptr);
    Level *a = engine.findLevel("a.nw");
    Level *b = engine.findLevel("b.nw");
    // The actor starts in a.nw at x 1000; at x 1024 it is over the neighbouring cell b.nw.
    auto made = std::make_unique<CountingActor>(&log, "walker", ENTITY_KIND_NPC, 1000, 100);
    made->setLevel(a);
    CountingActor *walker = made.get();
    ASSERT_TRUE(engine.addEntity(std::move(made), false));

    walker->setX(1024);
    ASSERT_EQ(a->neighbourFor(*walker), b);
    ASSERT_TRUE(change(walker, "b.nw", b, walker->getX(), walker->getY(), true));
    // One change calls the leave hook and the enter hook once each.
    EXPECT_EQ(walker->leaves, 1);
    EXPECT_EQ(walker->enters, 1);
    EXPECT_EQ(walker->getLevel(), b);
    EXPECT_EQ(b->loadState(), LEVEL_ACTIVE) << "the level entered is read offline";
    EXPECT_EQ(b->neighbourFor(*walker), nullptr) << "inside b";
    EXPECT_TRUE(world->entityGrid().holds(walker));
}

TEST_F(LevelChangeTest, AWarpToAnotherLevelUsesItsLocalCoordinates)
{
    Level *from = room("from.nw");
    Level *to = room("to.nw");
    Actor *actor = actorIn(from, "actor", 10, 10);
    // Target coordinates are used as given in the target level, and the warp sets ENTITY_WARPED.
    ASSERT_TRUE(warp(actor, "to.nw", 480, 496, false));
    EXPECT_EQ(actor->getLevel(), to);
    EXPECT_EQ(actor->getX(), 480);
    EXPECT_EQ(actor->getY(), 496);
    EXPECT_TRUE(actor->hasFlags(ENTITY_WARPED));

    // Offline, a level not read yet is read by the warp.
    folder.write("fresh.nw", "GLEVNW01\n");
    ASSERT_TRUE(warp(actor, "fresh.nw", 5, 6, false));
    ASSERT_NE(actor->getLevel(), nullptr);
    EXPECT_EQ(actor->getLevel()->loadState(), LEVEL_ACTIVE);
}

TEST_F(LevelChangeTest, RefusedEntitiesStayWhereTheyWere)
{
    Level *home = room("home.nw");
    Actor *removed = actorIn(home, "removed", 10, 10);
    // A removed entity, one flagged ENTITY_OUTSIDE_LEVELS and a warp to a level that does not load
    // are each refused, and the entity keeps its level, place and flags.
    engine.removeEntity(removed);
    EXPECT_FALSE(warp(removed, "home.nw", 50, 50, false));
    EXPECT_FALSE(change(removed, "home.nw", home, 50, 50, false));
    EXPECT_EQ(removed->getX(), 10);

    Actor *held = actorIn(home, "held", 10, 10);
    held->setFlags(ENTITY_OUTSIDE_LEVELS);
    EXPECT_FALSE(warp(held, "home.nw", 50, 50, false));
    EXPECT_FALSE(change(held, "home.nw", home, 50, 50, false));
    EXPECT_EQ(held->getX(), 10);

    Actor *actor = actorIn(home, "actor", 10, 10);
    EXPECT_FALSE(warp(actor, "missing.nw", 50, 50, false)) << "a level that fails to load";
    EXPECT_EQ(actor->getLevel(), home);
    EXPECT_EQ(actor->getX(), 10);
    EXPECT_FALSE(actor->hasFlags(ENTITY_WARPED));
}

TEST_F(LevelChangeTest, AWarpToAWorldMapLandsInTheLevelUnderThePoint)
{
    Level *from = room("from.nw");
    Overworld *world = loadWorld();
    ASSERT_NE(world, nullptr);
    Actor *actor = actorIn(from, "actor", 10, 10);
    // The world point (1500, 300) lies in the second cell, b.nw, since 1500 is past 1024; the
    // actor keeps world coordinates.
    ASSERT_TRUE(warp(actor, "world.gmap", 1500, 300, false));
    Level *b = engine.findLevel("b.nw");
    EXPECT_EQ(actor->getLevel(), b);
    EXPECT_EQ(actor->getLevelName().text(), "b.nw");
    EXPECT_EQ(actor->getX(), 1500) << "local 476 in b";
    EXPECT_EQ(actor->getY(), 300);
    EXPECT_EQ(b->loadState(), LEVEL_ACTIVE) << "read by the warp";
    EXPECT_TRUE(world->entityGrid().holds(actor));
    EXPECT_EQ(world->entityGrid().findAt(1501, 301), actor);

    // A point over an empty cell names no level: the map's name is taken as
    // a level name, which does not read.
    EXPECT_FALSE(warp(actor, "world.gmap", 100, 1100, false));
    EXPECT_EQ(actor->getLevel(), b);
}

TEST_F(LevelChangeTest, AWorldMapNamingItselfIsResolvedOnce)
{
    engine.setOffline();
    // The map's only cell names the map itself.
    folder.write("self.gmap", "GMAP\nWIDTH 1\nHEIGHT 1\nLEVELNAMES\nself.gmap\n");
    Level *home = room("home.nw");
    Actor *actor = actorIn(home, "actor", 10, 10);
    // The warp fails and the actor stays home, but the map is still registered.
    EXPECT_FALSE(warp(actor, "self.gmap", 10, 10, false)) << "the cell's level does not read as a level";
    EXPECT_EQ(actor->getLevel(), home);
    ASSERT_NE(engine.findOverworld("self.gmap"), nullptr);
}

TEST_F(LevelChangeTest, OnlineAnUnknownLevelParksTheEntityUntilTheLevelIsEntered)
{
    // This test never goes offline, so the unknown level below parks the actor instead of reading
    // it.
    Level *home = engine.getLevel("home.nw", "", false);
    Actor *actor = actorIn(home, "actor", 10, 10);
    // Parking succeeds: the actor leaves home, has no level, keeps the target name and
    // coordinates, and is listed as awaiting later.nw.
    ASSERT_TRUE(warp(actor, "later.nw", 40, 50, false));
    EXPECT_EQ(actor->getLevel(), nullptr);
    EXPECT_EQ(actor->getLevelName().text(), "later.nw");
    EXPECT_EQ(actor->getX(), 40);
    EXPECT_EQ(actor->getY(), 50);
    EXPECT_FALSE(home->entities().count(actor));
    EXPECT_EQ(engine.entitiesAwaiting("later.nw"), std::vector<AbstractLevelEntity *>{actor});
    EXPECT_EQ(engine.findLevel("later.nw"), nullptr) << "nothing is made online";

    // Moving a parked entity on takes it out of the parked set.
    ASSERT_TRUE(warp(actor, "elsewhere.nw", 1, 2, false));
    EXPECT_NE(printed.find("REMOVING NULL FROM : "), std::string::npos) << printed;
    EXPECT_TRUE(engine.entitiesAwaiting("later.nw").empty());
    ASSERT_TRUE(warp(actor, "later.nw", 40, 50, false));

    // The level arrives; the first entity that enters it adopts the parked.
    Level *later = engine.getLevel("later.nw", "", false);
    Actor *arriving = actorIn(home, "arriving", 0, 0);
    // The first warp into the arrived level adopts the parked actor: it joins the level and its
    // grid, is made active, and keeps its parked coordinates.
    ASSERT_TRUE(warp(arriving, "later.nw", 100, 100, false));
    EXPECT_EQ(actor->getLevel(), later);
    EXPECT_TRUE(later->entities().count(actor));
    EXPECT_TRUE(later->entityGrid()->holds(actor));
    EXPECT_TRUE(actor->hasFlags(ENTITY_ACTIVE)) << "woken";
    EXPECT_EQ(actor->getX(), 40) << "as it was parked";
    EXPECT_EQ(actor->getY(), 50);
    EXPECT_TRUE(engine.entitiesAwaiting("later.nw").empty());
}

TEST_F(LevelChangeTest, ParkedEntitiesAreAdoptedAtTheirPlaceInAWorldMapLevel)
{
    writeWorld();
    Overworld *world = quietly([&] { return engine.getOverworld("world.gmap", ""); });
    ASSERT_NE(world, nullptr);
    Level *home = engine.getLevel("home.nw", "", false);
    Actor *actor = actorIn(home, "actor", 10, 10);
    // Parked under e.nw with coordinates local to that level.
    ASSERT_TRUE(change(actor, "e.nw", nullptr, 40, 50, false)) << "parked with level-local coordinates";
    Actor *arriving = actorIn(home, "arriving", 0, 0);
    Level *e = engine.findLevel("e.nw");
    ASSERT_TRUE(warp(arriving, "e.nw", 100, 100, false));
    // e.nw sits at (1024, 1024) in the map, so on adoption local coordinates become world ones:
    // 100 gives 1124, and (40, 50) gives (1064, 1074).
    EXPECT_EQ(arriving->getX(), 1124);
    EXPECT_EQ(actor->getLevel(), e);
    EXPECT_EQ(actor->getX(), 1024 + 40);
    EXPECT_EQ(actor->getY(), 1024 + 50);
    EXPECT_EQ(world->entityGrid().findAt(1024 + 41, 1024 + 51), actor);
}

TEST_F(LevelChangeTest, RemovingAParkedEntityForgetsIt)
{
    Level *home = engine.getLevel("home.nw", "", false);
    Actor *actor = actorIn(home, "actor", 10, 10);
    ASSERT_TRUE(warp(actor, "later.nw", 1, 1, false));
    // Removing and flushing a parked actor clears it from the parked list, so only the arriving
    // actor ends up in later.nw.
    engine.removeEntity(actor);
    engine.flushRemovedEntities();
    EXPECT_TRUE(engine.entitiesAwaiting("later.nw").empty());
    Level *later = engine.getLevel("later.nw", "", false);
    Actor *arriving = actorIn(home, "arriving", 0, 0);
    ASSERT_TRUE(warp(arriving, "later.nw", 1, 1, false));
    EXPECT_EQ(later->entities().size(), 1u);
}

TEST_F(LevelChangeTest, ALinkIsTakenOnceUntilTheMoverStepsOffEveryLink)
{
    // A link at tiles (10, 10)-(12, 12) to "there.nw" at tile (3, 4), and
    // there an arrival link under that spot leading back.
    Level *here = room("here.nw", "GLEVNW01\nLINK there.nw 10 10 2 2 3 4\n");
    Level *there = room("there.nw", "GLEVNW01\nLINK here.nw 3 4 2 2 20 20\n");
    Actor *mover = actorIn(here, "mover", 100, 160);

    // Link tiles are 16 px: the link covers 160 to 192. At x 100 the mover is off it; at x 150 it
    // takes the link to tile (3, 4), that is (48, 64).
    EXPECT_EQ(followLevelLink(engine, *mover, 1, 0), LinkStep::NoLink);
    mover->setX(150);
    EXPECT_EQ(quietly([&] { return followLevelLink(engine, *mover, 1, 0); }), LinkStep::Warped);
    EXPECT_EQ(mover->getLevel(), there);
    EXPECT_EQ(mover->getX(), 48);
    EXPECT_EQ(mover->getY(), 64);
    EXPECT_TRUE(mover->hasFlags(ENTITY_WARPED));

    // Arriving on the back link does not warp again, and ENTITY_WARPED stays set until the mover
    // is off every link.
    EXPECT_EQ(followLevelLink(engine, *mover, 1, 0), LinkStep::StillOnLink) << "arrived on a link";
    EXPECT_EQ(mover->getLevel(), there);
    mover->setX(100);
    EXPECT_EQ(followLevelLink(engine, *mover, 1, 0), LinkStep::NoLink);
    EXPECT_FALSE(mover->hasFlags(ENTITY_WARPED));
    // Once cleared, the back link is taken, moving left (dx -1), to tile 20, x 320 in here.nw.
    mover->setX(50);
    EXPECT_EQ(quietly([&] { return followLevelLink(engine, *mover, -1, 0); }), LinkStep::Warped);
    EXPECT_EQ(mover->getLevel(), here);
    EXPECT_EQ(mover->getX(), 320);
}

TEST_F(LevelChangeTest, OnlineLinksAreLeftToTheServer)
{
    folder.write("here.nw", "GLEVNW01\nLINK there.nw 10 10 2 2 3 4\n");
    Level *here = engine.getLevel("here.nw", "", false);
    here->setFilePath(folder.file("here.nw"));
    // Loaded from the file while online; followLevelLink then reports NotOurs and the mover stays
    // where it was.
    here->load();
    Actor *mover = actorIn(here, "mover", 160, 160);
    EXPECT_EQ(followLevelLink(engine, *mover, 0, 0), LinkStep::NotOurs);
    EXPECT_EQ(mover->getLevel(), here);
}

}  // namespace
