// The generated sample world (tools/make_level_data.py): a 2 x 2 map with
// an empty cell, read offline; its levels are read as the view comes near,
// tiles block across cells only once the neighbour is active, and its link
// leads into another cell.
#include "world_fixture.h"

#include "engine/level/level_link.h"
#include "engine/tiles/tile_cell.h"
#include "engine/world/link_following.h"

using namespace WorldTestSupport;

namespace {

class SampleWorldTest : public WorldTest {
protected:
    SampleWorldTest()
    {
        // The generated sample levels are found in the test data folder.
        engine.resources().addSearchFolder(ORVIK_TEST_DATA_DIR "/levels");
        engine.setOffline();
    }
    // Tests the area against the level's tiles with the default tile mask for movers. It returns
    // true when a tile blocks the area.
    bool blocked(Level *level, const Rectangle &area)
    {
        CollisionQuery query;
        query.area = area;
        return level->testTileCollision(query, kDefaultMoverTileMask);
    }
};

TEST_F(SampleWorldTest, ItsCellsAreReadAsTheViewComesNearAndJoinSeamlessly)
{
    Overworld *world = quietly([&] { return engine.getOverworld("sample.gmap", ""); });
    ASSERT_NE(world, nullptr);
    // Two 1024-pixel columns give 2048.
    EXPECT_EQ(world->width(), 2048);
    Level *a = engine.findLevel("world_a.nw");
    Level *b = engine.findLevel("world_b.nw");
    Level *d = engine.findLevel("world_d.nw");
    ASSERT_TRUE(a && b && d);
    EXPECT_EQ(world->levelAt(100, 1100), nullptr) << "the lower left cell is empty";
    EXPECT_EQ(world->levelAt(1100, 1100), d);

    quietly([&] {
        // The view spans x 100 to 420. a.nw overlaps it, and b's left edge at 1024 lies 604 pixels
        // beyond it.
        world->requestLevelsNear(engine, Rectangle(100, 100, 320, 240));
        return 0;
    });
    ASSERT_EQ(a->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(b->loadState(), LEVEL_NEW);
    ASSERT_EQ(a->links().size(), 1u) << "its edge link is dropped";
    // The one link kept sits at x 480, the link the walker uses in the next test.
    EXPECT_EQ(a->links()[0]->getX(), 480);

    // A 16-pixel box covering x 1016 to 1031, which straddles the seam at 1024.
    const Rectangle acrossTheSeam(1016, 160, 16, 16);
    EXPECT_TRUE(blocked(a, acrossTheSeam)) << "the neighbour is not active yet: a wall";
    EXPECT_TRUE(blocked(a, Rectangle(100, 4, 16, 16))) << "the map's north edge is walled";

    quietly([&] {
        // The view ends at 1020, only 4 pixels short of b's left edge.
        world->requestLevelsNear(engine, Rectangle(700, 100, 320, 240));
        return 0;
    });
    ASSERT_EQ(b->loadState(), LEVEL_ACTIVE);
    EXPECT_FALSE(blocked(a, acrossTheSeam)) << "open on both sides of the seam";
    // x 2040 to 2047 is the last 8 pixels of b.nw, at the map's east edge.
    EXPECT_TRUE(blocked(b, Rectangle(2040, 160, 8, 8))) << "b is walled to the east";
    EXPECT_EQ(d->loadState(), LEVEL_NEW) << "still far from the view";
}

TEST_F(SampleWorldTest, ItsLinkLeadsIntoAnotherCell)
{
    Overworld *world = quietly([&] { return engine.getOverworld("sample.gmap", ""); });
    ASSERT_NE(world, nullptr);
    Level *a = engine.findLevel("world_a.nw");
    quietly([&] {
        // a.nw is read directly, without moving the view near it.
        engine.requestLevelLoad(a);
        return 0;
    });
    // The walker is placed at x 470, 10 pixels short of the link at x 480.
    Actor *walker = actorIn(a, "walker", 470, 490);
    EXPECT_EQ(quietly([&] { return followLevelLink(engine, *walker, 1, 0); }), LinkStep::Warped);
    Level *d = engine.findLevel("world_d.nw");
    EXPECT_EQ(walker->getLevel(), d);
    EXPECT_EQ(d->loadState(), LEVEL_ACTIVE);
    // d.nw's cell starts at (1024, 1024), so the arrival is 160 pixels into it on both axes.
    EXPECT_EQ(walker->getX(), 1024 + 160);
    EXPECT_EQ(walker->getY(), 1024 + 160);
    // A point 1 pixel inside the walker's position finds it in the shared grid.
    EXPECT_EQ(world->entityGrid().findAt(1024 + 161, 1024 + 161), walker);
}

}  // namespace
