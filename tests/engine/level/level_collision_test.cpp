// The blocking tests of a level: tiles (active and inactive levels, world
// map cells) and entities.
#include "level_fixture.h"

#include "engine/tiles/tilemap.h"

using namespace LevelTestSupport;

namespace {

// Row 1 of layer 0: a wall at column 1 (tile "AB" is the tileset's wall).
const std::vector<std::string> kWalled = {"GLEVNW01", "BOARD 1 1 1 0 AB"};

// Runs testTileCollision on a fresh query over the area and, when hit is given, copies out the
// rectangle that the query reports as struck.
bool blocked(const Level &level, const Rectangle &area, uint32_t mask, Rectangle *hit = nullptr)
{
    CollisionQuery query;
    query.area = area;
    const bool result = level.testTileCollision(query, mask);
    if (hit)
        *hit = query.hit;
    return result;
}

// Tiles are 16 pixels, so the wall at column 1, row 1 covers x and y from 16 to 32. The 8-pixel
// box at (20, 20) overlaps it and the hit is that tile (x 16, width 16), while a box starting at x
// 32 only touches it.
TEST_F(LevelTest, TilesBlockInActiveLevels)
{
    Level *level = textLevel("walled.nw", kWalled);
    ASSERT_EQ(level->loadState(), LEVEL_ACTIVE);
    Rectangle hit;
    EXPECT_TRUE(blocked(*level, Rectangle(20, 20, 8, 8), kDefaultMoverTileMask, &hit));
    EXPECT_EQ(hit.getX(), 16);
    EXPECT_EQ(hit.getWidth(), 16);
    EXPECT_FALSE(blocked(*level, Rectangle(32, 16, 16, 16), kDefaultMoverTileMask)) << "touching edges";
    EXPECT_FALSE(blocked(*level, Rectangle(100, 100, 16, 16), kDefaultMoverTileMask)) << "empty cells";
    // kDefaultMoverTileMask lets empty type-0 cells pass, but a mask holding the type-0 bit makes
    // them block.
    EXPECT_TRUE(blocked(*level, Rectangle(100, 100, 16, 16), tileTypeBit(0))) << "empty cells are type 0";

    CollisionQuery otherLayer;
    otherLayer.layer = 3;
    otherLayer.area = Rectangle(20, 20, 8, 8);
    EXPECT_FALSE(level->testTileCollision(otherLayer, 0xFFFFFFFFu)) << "no such layer";
}

// The engine is not set offline here, so getLevel with false leaves the level unread. Until it is
// active it blocks even with mask 0, and the hit is its whole 256-pixel default area.
TEST_F(LevelTest, LevelsThatAreNotActiveBlockAsAWhole)
{
    Level *level = engine.getLevel("pending.nw", "", false);
    Rectangle hit;
    EXPECT_TRUE(blocked(*level, Rectangle(20, 20, 8, 8), 0, &hit));
    EXPECT_EQ(hit.getWidth(), 256);
    level->setLoadState(LEVEL_LOADED);
    EXPECT_TRUE(blocked(*level, Rectangle(20, 20, 8, 8), 0)) << "loaded, NPCs not yet spawned";
    level->setLoadState(LEVEL_ACTIVE);
    // Once active, a level with no tile layers blocks nothing, whatever the mask.
    EXPECT_FALSE(blocked(*level, Rectangle(20, 20, 8, 8), 0xFFFFFFFFu));
}

// West is an active 1024-pixel text level at the world's origin and east an unread one beside it.
// A box from x 1020 to 1036 therefore crosses into east.
TEST_F(LevelTest, WorldMapsTestTheNeighbourLevels)
{
    FakeWorld world(2048, 1024);
    Level *west = textLevel("west.nw", {"GLEVNW01"});
    west->attachToOverworld(&world, 0, 0);
    world.levels.insert(west);
    Level *east = engine.getLevel("east.nw", "", false);
    east->setArea(1024, 0, 1024, 1024);
    east->attachToOverworld(&world, 1024, 0);
    world.levels.insert(east);

    Rectangle hit;
    EXPECT_TRUE(blocked(*west, Rectangle(1020, 100, 16, 16), kDefaultMoverTileMask, &hit))
        << "the east level is not active yet";
    EXPECT_EQ(hit.getX(), 1024);
    // The hit is east's whole area, x 1024 and width 1024.
    EXPECT_EQ(hit.getWidth(), 1024);
    EXPECT_FALSE(blocked(*west, Rectangle(1000, 100, 16, 16), kDefaultMoverTileMask)) << "inside the west";

    east->setLoadState(LEVEL_ACTIVE);
    EXPECT_FALSE(blocked(*west, Rectangle(1020, 100, 16, 16), kDefaultMoverTileMask));
    // Cell (0, 6) of east spans x 1024 to 1040 and y 96 to 112, so the same box (y 100 to 116) is
    // blocked by a tile again, now reported at y 96.
    east->getOrCreateTileLayer(0)->setCell(0, 6, makeTileCell(1, 0, TILE_TYPE_BLOCKING));
    EXPECT_TRUE(blocked(*west, Rectangle(1020, 100, 16, 16), kDefaultMoverTileMask, &hit));
    EXPECT_EQ(hit.getX(), 1024);
    EXPECT_EQ(hit.getY(), 96);
}

// The filter gets the mover's address as its uint64_t argument, and the test expects the mover to
// be left out even though it fills the query area. The ghost overlaps too but does not block.
TEST_F(LevelTest, EntitySearchSkipsTheMoverAndNonBlockers)
{
    Level *level = textLevel("crowd.nw", {"GLEVNW01"});
    Actor *mover = addActor(level, "mover", ENTITY_KIND_PLAYER, 100, 100);
    Actor *ghost = addActor(level, "ghost", ENTITY_KIND_NPC, 110, 100);
    ghost->blocking = false;
    CollisionQuery query;
    query.area = Rectangle(100, 100, 16, 16);
    EXPECT_FALSE(level->findEntityInRect(query, blocksMoverFilter, reinterpret_cast<uint64_t>(mover)));

    // The rock spans x 112 to 144 and y 104 to 136, so it overlaps the query and becomes the hit.
    Actor *rock = addActor(level, "rock", ENTITY_KIND_NPC, 112, 104, 32, 32);
    EXPECT_TRUE(level->findEntityInRect(query, blocksMoverFilter, reinterpret_cast<uint64_t>(mover)));
    EXPECT_EQ(query.hit.getX(), 112);
    EXPECT_EQ(query.hit.getWidth(), 32);

    query.area = Rectangle(116, 100, 16, 4);  // touches the rock's top edge only
    EXPECT_FALSE(level->findEntityInRect(query, blocksMoverFilter, reinterpret_cast<uint64_t>(mover)));
    (void)rock;
}

}  // namespace
