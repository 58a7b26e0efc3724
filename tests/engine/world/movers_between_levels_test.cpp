// Movable objects and NPCs changing levels: a carried object follows its
// carrier, a warp ends a timed move, movers cross the cells of a world map
// read from disk, and NPCs that follow links take them once.
#include "engine/npc/npc_fixture.h"

#include "core/temp_folder.h"
#include "engine/level/level_fixture.h"
#include "engine/world/overworld.h"

using namespace NpcTestSupport;
using MovableTestSupport::Mover;

namespace {

class MoversTest : public NpcTest {
protected:
    MoversTest()
    {
        // Members are initialised before the constructor body runs, so the temporary folder
        // already exists here. The tileset description from the level fixture is written into it
        // as pics1.json, and the folder joins the engine's search folders so that later lookups
        // find the maps and levels written there.
        folder.write("pics1.json", LevelTestSupport::kTilesetJson);
        engine.resources().addSearchFolder(folder.path().string());
    }

    // Two 1024-pixel cells side by side, "west.nw" and "east.nw", both made
    // active and empty.
    Overworld *twoCellWorld()
    {
        // A grid 2 cells wide and 1 high. With 1024-pixel cells, west.nw spans x 0 to 1023 and
        // east.nw spans x 1024 to 2047, which puts the seam at x 1024 for the crossing test.
        folder.write("pair.gmap", "GMAP\nWIDTH 2\nHEIGHT 1\nLEVELNAMES\nwest.nw,east.nw\nLEVELNAMESEND\n");
        // Captures whatever the engine prints while reading the map. The captured text is thrown
        // away on the next line.
        testing::internal::CaptureStdout();
        Overworld *made = engine.getOverworld("pair.gmap", "");
        testing::internal::GetCapturedStdout();
        for (const char *name : {"west.nw", "east.nw"}) {
            // A world map places its cells without reading them (see the overworld tests). So each
            // cell is marked active here and given tile layer 0, and movers can then be added and
            // moved in it with no level file present.
            Level *cell = engine.findLevel(name);
            cell->setLoadState(LEVEL_ACTIVE);
            cell->getOrCreateTileLayer(0);
        }
        return made;
    }

    // Declared after the constructor but still built before the constructor body runs, because
    // members are initialised first.
    TempFolder folder;
};

TEST_F(MoversTest, ACarriedObjectFollowsItsCarrier)
{
    Level *from = level("from.nw");
    Level *to = level("to.nw");
    Mover *carrier = add(from, 10.0, 10.0);
    Mover *pot = add(from, 10.0, 0.0);
    // The carrier at (10, 10) carries the pot at (10, 0).
    ASSERT_TRUE(carrier->setCarriedObject(pot));
    testing::internal::CaptureStdout();
    // The warp names only the carrier. Any move of the pot must come from the carry link set
    // above.
    ASSERT_TRUE(engine.warpEntity(carrier, "to.nw", 100, 120, false));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(carrier->getLevel(), to);
    EXPECT_EQ(pot->getLevel(), to);
    EXPECT_TRUE(to->entities().count(pot));
    EXPECT_FALSE(from->entities().count(pot));
    // The pot lands on the warp target itself, (100, 120). It does not keep the 10-pixel vertical
    // gap it had from the carrier before the warp.
    EXPECT_EQ(pot->getX(), 100);
    EXPECT_EQ(pot->getY(), 120);
}

TEST_F(MoversTest, AWarpEndsATimedMoveAndACloseChangeDoesNot)
{
    Level *from = level("from.nw");
    Level *to = level("to.nw");
    Mover *mover = add(from, 10.0, 10.0);
    mover->startMoveTo(5, 60, 10);
    // A positive time means the timed move is still running.
    ASSERT_GT(mover->timedMove().time, 0);
    // The target (12, 10) is 2 pixels from where the mover stands, and the last argument is true.
    // The change keeps the timed move.
    ASSERT_TRUE(engine.changeEntityLevel(mover, "to.nw", to, 12, 10, true));
    EXPECT_GT(mover->timedMove().time, 0) << "kept while close";
    // The same target with the last argument false takes the warp path, which clears the timed
    // move.
    ASSERT_TRUE(engine.changeEntityLevel(mover, "from.nw", from, 12, 10, false));
    EXPECT_EQ(mover->timedMove().time, 0);
}

TEST_F(MoversTest, MoversCrossTheCellsOfAWorldMap)
{
    Overworld *world = twoCellWorld();
    ASSERT_NE(world, nullptr);
    Level *west = engine.findLevel("west.nw");
    Level *east = engine.findLevel("east.nw");
    Mover *mover = add(west, 1000.0, 500.0);
    // A mover added to a cell of a world map is registered in the map's shared entity grid.
    ASSERT_TRUE(world->entityGrid().holds(mover));

    // 1000 + 24 = 1024, the first pixel of east.nw. Only the position changes here; the level
    // stays west.nw until the crossing call.
    EXPECT_TRUE(mover->moveWithCollision(1.0, 24, 0, false));
    EXPECT_EQ(mover->getX(), 1024);
    EXPECT_TRUE(mover->crossIntoNeighbour());
    EXPECT_EQ(mover->getLevel(), east);
    EXPECT_EQ(mover->getX(), 1024) << "the position is kept";
    EXPECT_FALSE(mover->hasFlags(ENTITY_WARPED)) << "a crossing is no warp";
    EXPECT_TRUE(east->entities().count(mover));
    EXPECT_FALSE(west->entities().count(mover));
    // The lookup point is 6 pixels right of and 5 below the mover's position (1024, 500). This
    // shows that the grid entry followed the move and the level change.
    EXPECT_EQ(world->entityGrid().findAt(1030, 505), mover);

    // 1024 - 20 = 1004, back inside west.nw.
    EXPECT_TRUE(mover->moveWithCollision(1.0, -20, 0, false));
    EXPECT_TRUE(mover->crossIntoNeighbour());
    EXPECT_EQ(mover->getLevel(), west);

    // Without a bound, x would be 1004 - 2000 = -996. The left edge of the map stops the mover at
    // 0, and no cell lies to the west to cross into.
    EXPECT_TRUE(mover->moveWithCollision(1.0, -2000, 0, false));
    EXPECT_EQ(mover->getX(), 0) << "the map's edge bounds the mover";
    EXPECT_FALSE(mover->crossIntoNeighbour());
}

TEST_F(MoversTest, AnNpcThatFollowsLinksTakesALinkOnce)
{
    // With 16-pixel tiles, the link's tile numbers match the test's own figures. Tile 9 is x 144,
    // tile 2 is y 32, and 1 by 4 tiles is 16 by 64 pixels. The destination tiles 5 and 6 are
    // pixels (80, 96).
    folder.write("hall.nw", "GLEVNW01\nLINK yard.nw 9 2 1 4 5 6\n");
    // The link back covers pixels 80 to 111 across and 96 to 127 down, so it holds the walker's
    // arrival point (80, 96).
    folder.write("yard.nw", "GLEVNW01\nLINK hall.nw 5 6 2 2 1 1\n");
    testing::internal::CaptureStdout();
    // The true argument makes each level be read now, which the following assertion checks for the
    // hall.
    Level *hall = engine.getLevel("hall.nw", "", true);
    Level *yard = engine.getLevel("yard.nw", "", true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(hall->loadState(), LEVEL_ACTIVE);
    // Both NPCs stand inside the link's vertical span of 32 to 95 (y 48 and y 64). Only the
    // setting made next tells them apart.
    ScriptableLevelObject *walker = npc(hall, "", 130, 48);
    ScriptableLevelObject *still = npc(hall, "", 130, 64);
    player(hall, 10, 200);
    walker->setFollowLinks(true);
    walker->setHSpeed(4);
    still->setHSpeed(4);
    // Both are woken so that the coming frame moves them at their horizontal speed of 4.
    engine.wakeEntity(walker);
    engine.wakeEntity(still);

    testing::internal::CaptureStdout();
    frame();  // the walker reaches x 134; 8 pixels ahead lies the link at 144
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(walker->getLevel(), yard);
    // 80 and 96 come from the link's destination tiles 5 and 6, each times 16.
    EXPECT_EQ(walker->getX(), 80);
    EXPECT_EQ(walker->getY(), 96);
    EXPECT_TRUE(walker->hasFlags(ENTITY_WARPED));
    EXPECT_EQ(still->getLevel(), hall) << "only NPCs that follow links take them";

    testing::internal::CaptureStdout();
    frame();  // on the arrival link: not sent back
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(walker->getLevel(), yard);
}

class OnlineMoversTest : public MoversTest {
protected:
    // The fixture runs online, so link handling is not done locally in this class.
    OnlineMoversTest() { offline = false; }
};

TEST_F(OnlineMoversTest, NpcsLeaveLinksToTheServer)
{
    Level *hall = level("hall.nw");
    player(hall, 10, 200);
    // This is the same 144, 32, 16 by 64 rectangle that hall.nw's text link makes in the offline
    // test.
    auto link = std::make_unique<LevelLink>(144, 32, 16, 64, false);
    link->setTarget("yard.nw", "5", "6");
    hall->addLink(std::move(link));
    ScriptableLevelObject *walker = npc(hall, "", 130, 48);
    walker->setFollowLinks(true);
    walker->setHSpeed(4);
    engine.wakeEntity(walker);
    // The walker advances its 4 pixels to x 134, where the offline test warps it.
    frame();
    EXPECT_EQ(walker->getLevel(), hall);
    EXPECT_EQ(walker->getX(), 134);
    // Online, nothing is queued for the target level either.
    EXPECT_TRUE(engine.entitiesAwaiting("yard.nw").empty());
}

}  // namespace
