// Entities in levels: membership in the sets and grids, rebuilding the
// grids, players entering and leaving, and a level placed in a world map.
#include "level_fixture.h"

#include "engine/tiles/tilemap.h"

#include <cmath>

using namespace LevelTestSupport;

namespace {

// Collects every entity of the level's entity grid that overlaps area, with no filter function.
std::vector<AbstractLevelEntity *> inGrid(Level &level, const Rectangle &area)
{
    std::vector<AbstractLevelEntity *> found;
    level.entityGrid()->queryIntoList(area, true, found, nullptr, 0);
    return found;
}

// A player lands in entities() and players(), an NPC only in entities(), and both go into the
// grid. Removing the player through the engine takes it out of all three.
TEST_F(LevelTest, EntitiesJoinTheSetsAndTheGrid)
{
    Level *level = textLevel("members.nw", {"GLEVNW01"});
    Actor *npc = addActor(level, "npc", ENTITY_KIND_NPC, 100, 100);
    Actor *player = addActor(level, "player", ENTITY_KIND_PLAYER, 300, 300);
    EXPECT_EQ(level->entities().size(), 2u);
    EXPECT_EQ(level->players(), Level::EntitySet{player});
    EXPECT_EQ(inGrid(*level, Rectangle(0, 0, 1024, 1024)).size(), 2u);
    EXPECT_EQ(npc->getLevelName().text(), "members.nw");

    engine.removeEntity(player);
    EXPECT_EQ(level->entities(), Level::EntitySet{npc});
    EXPECT_TRUE(level->players().empty());
    EXPECT_EQ(inGrid(*level, Rectangle(0, 0, 1024, 1024)), std::vector<AbstractLevelEntity *>{npc});

    // A stack actor flagged ENTITY_REMOVED before it joins. addEntity must refuse it and leave it
    // out of both the set and the grid.
    Actor removed(&log, "removed", ENTITY_KIND_NPC);
    removed.setFlags(ENTITY_REMOVED);
    EXPECT_FALSE(level->addEntity(&removed)) << "a removed entity would dangle in the sets";
    EXPECT_EQ(level->entities().count(&removed), 0u);
    EXPECT_FALSE(removed.isInGrid());
}

// The level is unread and keeps the 256-pixel default area, so an NPC at x 600 lies outside its
// grid. Growing the area to 1024 rebuilds the grid, and the NPC is found there afterwards.
TEST_F(LevelTest, RebuildingTheGridsKeepsTheEntities)
{
    Level *level = engine.getLevel("resized.nw", "", false);
    Actor *npc = addActor(level, "npc", ENTITY_KIND_NPC, 600, 10);
    EXPECT_TRUE(inGrid(*level, Rectangle(0, 0, 1024, 1024)).empty()) << "outside the 256-pixel area";
    ASSERT_TRUE(level->setArea(0, 0, 1024, 1024));
    EXPECT_EQ(inGrid(*level, Rectangle(590, 0, 32, 32)), std::vector<AbstractLevelEntity *>{npc});
    // The sign covers x 16 to 48 and y 16 to 32, and the static grid answers at (20, 20) once
    // rebuildGrids has run after the sign is added.
    level->addSign(std::make_unique<Sign>(16, 16, 32, 16));
    level->rebuildGrids();
    EXPECT_NE(level->staticGrid().findAt(20, 20), nullptr);
    // NaN positions, negative sizes and sizes over kMaxSize are refused with false.
    EXPECT_FALSE(level->setArea(std::nan(""), 0, 10, 10));
    EXPECT_FALSE(level->setArea(0, 0, -1, 10));
    EXPECT_FALSE(level->setArea(0, 0, 10, Level::kMaxSize + 1)) << "its layers would not fit in memory";
    EXPECT_EQ(level->getWidth(), 1024) << "a refused area changes nothing";
}

// Only actors with an event mask record enter and leave calls. The sleeper has none, so it appears
// in the log only through releaseResources.
TEST_F(LevelTest, PlayersEnteringAndLeaving)
{
    Level *level = textLevel("notify.nw", {"GLEVNW01"});
    Actor *listener = addActor(level, "listener", ENTITY_KIND_NPC);
    listener->addEventMask(SCRIPT_EVENT_ON_PLAYER_ENTERS | SCRIPT_EVENT_ON_PLAYER_LEAVES);
    Actor *sleeper = addActor(level, "sleeper", ENTITY_KIND_NPC);
    sleeper->setFlags(ENTITY_SUSPENDED);
    Actor *first = addActor(level, "first", ENTITY_KIND_PLAYER);
    Actor *second = addActor(level, "second", ENTITY_KIND_PLAYER);

    // The first player raises the count to 1, is announced to the listener, and wakes the
    // suspended sleeper, clearing ENTITY_SUSPENDED and setting ENTITY_ACTIVE.
    level->notifyEntityEntered(first);
    EXPECT_EQ(level->playerCount(), 1);
    EXPECT_EQ(log, std::vector<std::string>{"listener sees first enter"});
    EXPECT_FALSE(sleeper->hasFlags(ENTITY_SUSPENDED)) << "the first player wakes the suspended";
    EXPECT_TRUE(sleeper->hasFlags(ENTITY_ACTIVE));

    sleeper->setFlags(ENTITY_SUSPENDED);
    log.clear();
    // With one player already present, the second raises the count without waking the re-suspended
    // sleeper.
    level->notifyEntityEntered(second);
    EXPECT_EQ(level->playerCount(), 2);
    EXPECT_TRUE(sleeper->hasFlags(ENTITY_SUSPENDED)) << "the second does not";

    // An NPC coming into range hears of every player of the level.
    log.clear();
    Actor *newcomer = addActor(level, "newcomer", ENTITY_KIND_NPC);
    newcomer->addEventMask(SCRIPT_EVENT_ON_PLAYER_ENTERS);
    level->notifyEntityEntered(newcomer);
    // The log is sorted because the order in which the two players are announced is not what the
    // test checks.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"newcomer sees first enter", "newcomer sees second enter"}));

    log.clear();
    // With second as the engine's local player, its leaving makes every other entity of the level
    // release resources. Only the listener, whose mask holds the leave event, records seeing it,
    // and second itself releases nothing.
    engine.localPlayer = second;
    level->notifyEntityLeft(second);
    EXPECT_EQ(level->playerCount(), 1);
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"first releases resources", "listener releases resources",
                                             "listener sees second leave", "newcomer releases resources",
                                             "sleeper releases resources"}));
    // Two leaves of the same player take the count from 1 to 0 and no lower.
    level->notifyEntityLeft(first);
    level->notifyEntityLeft(first);
    EXPECT_EQ(level->playerCount(), 0) << "never below zero";
}

// The level is read before it is attached, so attaching at (2048, 1024) shifts its contents by
// that offset. The NPC at (100, 200) moves to (2148, 1224), and the link at tile x 5 moves from 80
// to 2128.
TEST_F(LevelTest, AttachingALoadedLevelMovesItsContents)
{
    Level *level = textLevel("cell.nw", {"GLEVNW01", "LINK a.nw 0 10 1 4 1 1", "LINK b.nw 5 5 1 1 playerx +1",
                                         "SIGN 3 4", "SIGNEND", "BOARD 0 0 1 0 AA"});
    Actor *npc = addActor(level, "npc", ENTITY_KIND_NPC, 100, 200);
    FakeWorld world(3072, 2048);
    world.loaded = false;
    level->attachToOverworld(&world, 2048, 1024);
    world.levels.insert(level);

    EXPECT_EQ(level->getX(), 2048);
    EXPECT_EQ(npc->getX(), 2148);
    EXPECT_EQ(npc->getY(), 1224);
    EXPECT_EQ(level->getTileLayer(0)->getX(), 2048);
    ASSERT_EQ(level->links().size(), 1u) << "the edge link is dropped";
    EXPECT_EQ(level->links()[0]->getX(), 2048 + 80);
    // Destinations are worked out in level-local terms. The NPC's local position is (100, 200), so
    // playerx gives 100, and "+1" adds one 16-pixel tile to 200, giving 216.
    EXPECT_EQ(level->links()[0]->getDestX(*npc), 100) << "playerx keeps the level-local x";
    EXPECT_EQ(level->links()[0]->getDestY(*npc), 216) << "+1 tile from the level-local y";
    // The sign at tile (3, 4) sits at y 64 locally and 1088 after the move, and the static grid
    // answers at its shifted place.
    EXPECT_EQ(level->signs()[0]->getY(), 1024 + 64);
    // After attaching, the level uses the world's entity grid rather than one of its own.
    EXPECT_EQ(level->entityGrid(), &world.entities);
    std::vector<AbstractLevelEntity *> found;
    world.entities.queryIntoList(Rectangle(2140, 1220, 16, 16), true, found, nullptr, 0);
    EXPECT_EQ(found, std::vector<AbstractLevelEntity *>{npc});
    EXPECT_NE(level->staticGrid().findAt(2048 + 50, 1024 + 70), nullptr);

    // getBounds gives the level's own rectangle while the world reports it has not loaded. Once it
    // has, getBounds gives the whole world area, 3072 wide from 0.
    Rectangle bounds = level->getBounds();
    EXPECT_EQ(bounds.getX(), 2048) << "until the world map has loaded";
    world.loaded = true;
    bounds = level->getBounds();
    EXPECT_EQ(bounds.getX(), 0);
    EXPECT_EQ(bounds.getWidth(), 3072);

    // Crossing: an entity that left this level's rectangle belongs to the
    // level under its top-left corner.
    Level *west = engine.getLevel("west.nw", "", false);
    // West covers x 1024 to 2048. At x 2032 with width 16 the NPC ends exactly at this level's
    // left edge, so it has left the level and its top-left lies in west. At x 2040 it still
    // overlaps the level, and no neighbour is chosen.
    west->setArea(1024, 1024, 1024, 1024);
    west->attachToOverworld(&world, 1024, 1024);
    world.levels.insert(west);
    npc->setX(2048 - 16);
    EXPECT_EQ(level->neighbourFor(*npc), west) << "touching the edge is outside";
    npc->setX(2048 - 8);
    EXPECT_EQ(level->neighbourFor(*npc), nullptr);
}

// A fresh, unread level refuses an infinite position and stays off the world map. A valid attach
// moves the level to (2048, 1024) but leaves the NPC at its local x of 10.
TEST_F(LevelTest, AttachingANewLevelMovesNothing)
{
    Level *level = engine.getLevel("fresh.nw", "", false);
    Actor *npc = addActor(level, "npc", ENTITY_KIND_NPC, 10, 20);
    FakeWorld world(3072, 2048);
    EXPECT_FALSE(level->attachToOverworld(&world, INFINITY, 1024));
    EXPECT_EQ(level->overworld(), nullptr);
    EXPECT_TRUE(level->attachToOverworld(&world, 2048, 1024));
    EXPECT_EQ(npc->getX(), 10);
    EXPECT_EQ(level->getX(), 2048);
}

}  // namespace
