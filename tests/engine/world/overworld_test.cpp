// World maps through the engine's registry: placing the levels of the
// fixture, levels known before, levels placed twice, reading levels near
// the view, maps that cannot be read, and maps the file server delivers.
#include "world_fixture.h"

#include "core/render/image.h"
#include "engine/level/level_link.h"

using namespace WorldTestSupport;

namespace {

TEST_F(WorldTest, TheFixturePlacesItsLevelsWithoutReadingThem)
{
    Overworld *world = loadWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(world->hasLoaded());
    // Three 1024-pixel columns give 3 x 1024 = 3072, and two rows give 2048.
    EXPECT_EQ(world->width(), 3072);
    EXPECT_EQ(world->height(), 2048);
    // Taken from the map's TILESETIMAGE line.
    EXPECT_EQ(world->tilesetImageName().text(), "world.png");
    EXPECT_EQ(engine.getOverworld("world.gmap", ""), world) << "one map per name";

    struct Cell {
        const char *name;
        double x, y;
    } placed[] = {{"a.nw", 0, 0}, {"b.nw", 1024, 0}, {"c.nw", 2048, 0}, {"e.nw", 1024, 1024}};
    for (const Cell &cell : placed) {
        Level *level = engine.findLevel(cell.name);
        ASSERT_NE(level, nullptr) << cell.name;
        EXPECT_EQ(level->overworld(), world) << cell.name;
        EXPECT_EQ(level->getX(), cell.x) << cell.name;
        EXPECT_EQ(level->getY(), cell.y) << cell.name;
        EXPECT_EQ(level->getWidth(), 1024) << cell.name;
        EXPECT_EQ(level->loadState(), LEVEL_NEW) << "a world map reads no new level: " << cell.name;
        // The centre of each cell, its corner plus 512 on both axes, finds the level placed there.
        EXPECT_EQ(world->levelAt(cell.x + 512, cell.y + 512), level) << cell.name;
        EXPECT_EQ(level->getBounds().getWidth(), 3072) << "movers stay inside the whole map";
    }
    EXPECT_EQ(world->levelAt(100, 1100), nullptr) << "cell (0, 1) is empty";
    EXPECT_EQ(world->levelAt(2100, 1100), nullptr) << "cell (2, 1) is empty";
    EXPECT_EQ(world->levelAt(3100, 100), nullptr) << "outside the map";
    // No level was read, so the engine's list of read levels stays empty.
    EXPECT_TRUE(engine.loadedLevels.empty());
}

TEST_F(WorldTest, ItsLevelsDrawWithTheMapsTilesetImage)
{
    Overworld *world = loadWorld();
    ASSERT_NE(world, nullptr);
    Image *image = world->tilesetImageForDrawing();
    // The first call supplies an image object at once, even though no image file has been read.
    ASSERT_NE(image, nullptr) << "an image not loaded yet is a placeholder";
    EXPECT_EQ(image->name().text(), "world.png");
    EXPECT_EQ(world->tilesetImageForDrawing(), image) << "looked up once";
    Level *a = engine.findLevel("a.nw");
    // The level is given its own image name, but as part of the map it still draws with the map's
    // image.
    a->setTilesetImage("own.png");
    EXPECT_EQ(a->tilesetImageForDrawing(), image);
}

TEST_F(WorldTest, AKnownLevelMovesIntoPlaceWithItsContents)
{
    // With 16-pixel tiles, the first link starts at tile 0, the level's left edge. The second link
    // starts at tile 5, x 80.
    folder.write("b.nw", "GLEVNW01\nLINK a.nw 0 10 1 4 60 playery\nLINK inn.nw 5 6 2 1 3 4\n");
    engine.setOffline();
    // Read as a plain level before any map exists, so it begins at the origin with both links.
    Level *b = quietly([&] { return engine.getLevel("b.nw", "", true); });
    ASSERT_EQ(b->loadState(), LEVEL_ACTIVE);
    ASSERT_EQ(b->links().size(), 2u);
    // The guard is placed at (10, 20) while b.nw still sits at the origin.
    Actor *guard = actorIn(b, "guard", 10, 20);

    Overworld *world = loadWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(b->getX(), 1024);
    ASSERT_EQ(b->links().size(), 1u) << "the edge link is dropped";
    EXPECT_EQ(b->links()[0]->targetLevel().text(), "inn.nw");
    // The link that is kept moves with its level: 1024 + 5 x 16 = 1104.
    EXPECT_EQ(b->links()[0]->getX(), 1024 + 5 * 16);
    // The guard moves by the cell's offset, 10 + 1024 = 1034. Its row is 0, so y is unchanged.
    EXPECT_EQ(guard->getX(), 1034);
    EXPECT_EQ(guard->getY(), 20);
    EXPECT_TRUE(world->entityGrid().holds(guard)) << "the level's entities join the map's grid";
    // The level now points at the map's grid instead of keeping a grid of its own.
    EXPECT_EQ(b->entityGrid(), &world->entityGrid());
}

TEST_F(WorldTest, APlacedLevelSizedAnewIsFoundOverItsWholeArea)
{
    // One row of three cells, with only the first named. The line has no closing LEVELNAMESEND,
    // and the map still loads.
    Overworld *world = loadWorld("GMAP\nWIDTH 3\nHEIGHT 1\nLEVELNAMES\nbig.nw,,\n");
    ASSERT_NE(world, nullptr);
    Level *big = engine.findLevel("big.nw");
    // The new area covers 2048 by 512 pixels, which is two cells wide and half a cell high.
    ASSERT_TRUE(big->setArea(0, 0, 2048, 512));
    // (1500, 100) lies in cell 1, inside the new area. (1500, 700) lies below its 512-pixel
    // height, and (2100, 100) lies past its 2048-pixel width in the unnamed third cell.
    EXPECT_EQ(world->levelAt(1500, 100), big);
    EXPECT_EQ(world->levelAt(1500, 700), nullptr);
    EXPECT_EQ(world->levelAt(2100, 100), nullptr);
}

TEST_F(WorldTest, ALevelIsPlacedInOneWorldMapOnly)
{
    // The same level is named for both cells of one map.
    Overworld *world = loadWorld("GMAP\nWIDTH 2\nHEIGHT 1\nLEVELNAMES\na.nw,a.nw\nLEVELNAMESEND\n");
    ASSERT_NE(world, nullptr);
    EXPECT_NE(printed.find("LEVEL ALREADY IN A WORLD MAP: a.nw"), std::string::npos) << printed;
    Level *a = engine.findLevel("a.nw");
    EXPECT_EQ(a->getX(), 0) << "the first placement wins";
    EXPECT_EQ(world->levelAt(100, 100), a);
    // The second placement was refused, so cell 1 stays empty.
    EXPECT_EQ(world->levelAt(1100, 100), nullptr);

    Actor *walker = actorIn(a, "walker", 50, 50);
    ASSERT_TRUE(world->entityGrid().holds(walker));
    // Another map names a.nw again, next to a new level z.nw.
    folder.write("other.gmap", "GMAP\nWIDTH 2\nHEIGHT 1\nLEVELNAMES\nz.nw,a.nw\n");
    Overworld *other = quietly([&] { return engine.getOverworld("other.gmap", ""); });
    ASSERT_NE(other, nullptr);
    // quietly replaced printed, so this is a new message from reading the second map.
    EXPECT_NE(printed.find("LEVEL ALREADY IN A WORLD MAP: a.nw"), std::string::npos) << printed;
    EXPECT_EQ(a->overworld(), world);
    EXPECT_EQ(a->getX(), 0);
    // Cell 1 of the second map, where a.nw was named, stays empty.
    EXPECT_EQ(other->levelAt(1100, 100), nullptr);
    EXPECT_TRUE(world->entityGrid().holds(walker)) << "no second grid takes the level's entities";
    // The refusal of a.nw does not stop the rest of that map from being placed.
    EXPECT_EQ(engine.findLevel("z.nw")->overworld(), other);
}

TEST_F(WorldTest, LevelsNearTheViewAreReadOnce)
{
    Overworld *world = loadWorld();
    ASSERT_NE(world, nullptr);
    Level *a = engine.findLevel("a.nw");
    Level *b = engine.findLevel("b.nw");

    quietly([&] {
        // The view spans x 0 to 400. a.nw overlaps it. b.nw's left edge at 1024 lies 1024 - 400 =
        // 624 pixels beyond the view's right edge.
        world->requestLevelsNear(engine, Rectangle(0, 0, 400, 300));
        return 0;
    });
    EXPECT_EQ(a->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(b->loadState(), LEVEL_NEW) << "b lies more than 500 pixels away";
    // Only a.nw is in the engine's list of read levels.
    EXPECT_EQ(engine.loadedLevels, std::vector<Level *>{a});

    quietly([&] {
        // Now the view ends at 200 + 400 = 600, which puts b's left edge 1024 - 600 = 424 pixels
        // away.
        world->requestLevelsNear(engine, Rectangle(200, 0, 400, 300));  // b's edge is 424 px away now
        // The same request a second time, to show that a level already read is not read again.
        world->requestLevelsNear(engine, Rectangle(200, 0, 400, 300));
        return 0;
    });
    EXPECT_EQ(b->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(engine.loadedLevels, (std::vector<Level *>{a, b})) << "each level is read once";
    EXPECT_EQ(b->getX(), 1024) << "read after placing: contents get world positions";
    EXPECT_EQ(b->getWidth(), 1024);
}

TEST_F(WorldTest, OnlineNoLevelIsReadNearTheView)
{
    // No setOffline call is made, so the engine stays online.
    writeWorld();
    Overworld *world = quietly([&] { return engine.getOverworld("world.gmap", ""); });
    ASSERT_NE(world, nullptr);
    world->requestLevelsNear(engine, Rectangle(0, 0, 400, 300));
    EXPECT_EQ(engine.findLevel("a.nw")->loadState(), LEVEL_NEW);
}

TEST_F(WorldTest, AMapThatCannotBeReadIsForgotten)
{
    engine.setOffline();
    // The failed read is done twice. This shows that the first failure left nothing registered
    // that could change the second result.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(engine.getOverworld("nowhere.gmap", folder.file("nowhere.gmap")), nullptr) << attempt;
        EXPECT_EQ(engine.findOverworld("nowhere.gmap"), nullptr) << attempt;
    }
    // An empty path and a name that leads out of the folders.
    Overworld *outside = engine.getOverworld("../outside.gmap", "");
    ASSERT_NE(outside, nullptr) << "no path known: kept empty, waiting for the file server";
    EXPECT_FALSE(outside->hasLoaded()) << "never looked for outside the folders";
    EXPECT_TRUE(outside->localPath().empty());
}

TEST_F(WorldTest, AMapOfRefusedSizeIsDroppedWhole)
{
    // The map claims 100000 x 100000 cells.
    Overworld *world = loadWorld("GMAP\nWIDTH 100000\nHEIGHT 100000\nLEVELNAMES\na.nw\n");
    EXPECT_EQ(world, nullptr);
    EXPECT_NE(printed.find("BAD WORLD MAP"), std::string::npos) << printed;
    // The refused map leaves nothing behind: no level and no registered map.
    EXPECT_EQ(engine.findLevel("a.nw"), nullptr) << "nothing was placed";
    EXPECT_EQ(engine.findOverworld("world.gmap"), nullptr);
}

TEST_F(WorldTest, AMapWithoutSizesPlacesNothingInItsGrid)
{
    // With no WIDTH or HEIGHT, the grid is 0 by 0.
    Overworld *world = loadWorld("GMAP\nLEVELNAMES\na.nw\n");
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(world->hasLoaded());
    EXPECT_EQ(world->width(), 0);
    EXPECT_EQ(world->levelAt(10, 10), nullptr);
    EXPECT_EQ(engine.findLevel("a.nw"), nullptr) << "a name outside the map makes no level";
    // The one name falls outside the empty grid, so it is counted in the message instead of being
    // placed.
    EXPECT_NE(printed.find("1 level names outside"), std::string::npos) << printed;
}

TEST_F(WorldTest, AMapTheFileServerDeliversIsReadByTheTick)
{
    engine.setOffline();
    // No file by this name exists yet, so the map is registered empty.
    Overworld *world = quietly([&] { return engine.getOverworld("late.gmap", ""); });
    ASSERT_NE(world, nullptr) << "kept empty until its file arrives";
    EXPECT_FALSE(world->hasLoaded());

    // What the loader thread does when the file arrives.
    folder.write("late.gmap", "GMAP\nWIDTH 1\nHEIGHT 1\nLEVELNAMES\nlate.nw\n");
    {
        // The path is set under the resources lock, the way the loader thread would set it.
        auto lock = engine.resources().lock();
        world->setLocalPath(folder.file("late.gmap"));
    }
    // Called off the engine's tick, load only marks the file as arrived. The reading is left to
    // the tick.
    world->load();
    EXPECT_FALSE(world->hasLoaded()) << "not read on the loader thread";
    EXPECT_EQ(engine.findLevel("late.nw"), nullptr);

    // The tick reads the arrived file and places late.nw.
    engine.tick(1.0);
    EXPECT_TRUE(world->hasLoaded());
    ASSERT_NE(engine.findLevel("late.nw"), nullptr);
    EXPECT_EQ(engine.findLevel("late.nw")->overworld(), world);

    world->load();  // a second delivery does not read it again
    // The map is already loaded, so the second delivery leaves no arrival flag set.
    EXPECT_FALSE(world->hasArrivedFile());
}

}  // namespace
