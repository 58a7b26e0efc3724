// Tile animations: records per tileset and tile, binding a loaded level's
// cells to them, and the frame each bound cell shows.
#include "client/client_fixture.h"

#include "client/hooks/tile_animations.h"
#include "engine/level/level.h"
#include "engine/tiles/tilemap.h"
#include "engine/world/overworld.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace ClientTestSupport;

class TileAnimationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        level = std::make_unique<Level>(0, 0, HashedString("test.nw"));
        level->setTilesetImage(HashedString("pics1.png"));
        layer = level->getOrCreateTileLayer(0);
        layer->fill(makeTileCell(0, 0, 0));
    }

    TestClient client;
    std::unique_ptr<Level> level;
    Tilemap *layer = nullptr;
};

TEST_F(TileAnimationsTest, ALevelWithoutAnimationsGetsAnEmptyEntry)
{
    client.onLevelLoaded(level.get());
    EXPECT_EQ(client.tileAnimations.tilesetCount(), 1u);
    EXPECT_EQ(client.tileAnimations.recordCount(), 0u);
    EXPECT_TRUE(layer->tileAnimations().empty());
}

TEST_F(TileAnimationsTest, CellsMatchOnTheLowTwentyBits)
{
    TileAnimation *water = client.tileAnimations.obtain(HashedString("pics1.png"), makeTileCell(3, 7, 0));
    ASSERT_NE(water, nullptr);
    water->frames = {int32_t(makeTileCell(4, 7, 0)), int32_t(makeTileCell(5, 7, 0))};
    water->speed = 2;
    // One plain cell, one with tile-type bits set, one of another tile.
    layer->setCell(1, 0, makeTileCell(3, 7, 0));
    layer->setCell(2, 0, makeTileCell(3, 7, 3));
    layer->setCell(3, 0, makeTileCell(3, 8, 0));
    // Animations of another tileset do not reach this level.
    client.tileAnimations.obtain(HashedString("pics2.png"), makeTileCell(3, 8, 0))->frames = {1};

    client.onLevelLoaded(level.get());
    const auto &bound = layer->tileAnimations();
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound.at(1), water);
    EXPECT_EQ(bound.at(2), water);
    EXPECT_EQ(bound.count(3), 0u);
}

TEST_F(TileAnimationsTest, ALevelInAWorldMapUsesTheMapsTileset)
{
    Overworld world(HashedString("test.gmap"));
    ASSERT_TRUE(world.loadGmapLines({"GRMAP001", "WIDTH 1", "HEIGHT 1", "TILESETIMAGE dungeon.png"}));
    ASSERT_EQ(world.tilesetImageName().text(), "dungeon.png");
    layer->setCell(0, 0, 9);
    client.tileAnimations.obtain(HashedString("pics1.png"), 9)->frames = {1};
    TileAnimation *dungeon = client.tileAnimations.obtain(HashedString("dungeon.png"), 9);
    dungeon->frames = {2};
    ASSERT_TRUE(level->attachToOverworld(&world, 0, 0));
    client.onLevelLoaded(level.get());
    ASSERT_EQ(layer->tileAnimations().size(), 1u);
    EXPECT_EQ(layer->tileAnimations().at(0), dungeon);
}

TEST_F(TileAnimationsTest, OneRecordPerTilesetAndTileChangedInPlace)
{
    TileAnimation *first = client.tileAnimations.obtain(HashedString("pics1.png"), 0x00300007);
    TileAnimation *again = client.tileAnimations.obtain(HashedString("pics1.png"), 0x7);
    EXPECT_EQ(first, again);  // type bits are not part of the tile
    EXPECT_NE(client.tileAnimations.obtain(HashedString("pics1.png"), 0x8), first);
    EXPECT_EQ(client.tileAnimations.recordCount(), 2u);
    EXPECT_EQ(client.tileAnimations.find(HashedString("pics1.png"), 7), first);
    EXPECT_EQ(client.tileAnimations.find(HashedString("other.png"), 7), nullptr);
}

TEST_F(TileAnimationsTest, TheStoreIsBounded)
{
    TileAnimationStore store;
    for (size_t i = 0; i < TileAnimationStore::kMaxRecords; ++i)
        ASSERT_NE(store.obtain(HashedString("t" + std::to_string(i / 1000)), int32_t(i % 1000)), nullptr);
    EXPECT_EQ(store.obtain(HashedString("one more"), 1), nullptr);
    EXPECT_NE(store.obtain(HashedString("t0"), 5), nullptr);  // existing records are still found
}

TEST_F(TileAnimationsTest, BoundCellsShowTheFrameOfTheGameTime)
{
    TileAnimation *anim = client.tileAnimations.obtain(HashedString("pics1.png"), 1);
    anim->frames = {10, 11, 12};
    anim->speed = 2;
    layer->setCell(0, 0, 1);
    client.onLevelLoaded(level.get());

    const struct {
        double cycles;
        TileCell cell;
    } cases[] = {{0, 10}, {1.9, 10}, {2, 11}, {5.5, 12}, {6, 10}, {1e300, 10}};
    for (const auto &c : cases) {
        advanceTileAnimations(*layer, c.cycles);
        TileCell cell = 0;
        layer->getCell(0, 0, cell);
        EXPECT_EQ(cell, c.cell) << c.cycles;
    }
}

TEST_F(TileAnimationsTest, EmptyFramesLeaveTheCellAndOddSpeedsShowTheFirstFrame)
{
    TileAnimation *anim = client.tileAnimations.obtain(HashedString("pics1.png"), 1);
    layer->setCell(0, 0, 1);
    client.onLevelLoaded(level.get());
    advanceTileAnimations(*layer, 7);
    TileCell cell = 0;
    layer->getCell(0, 0, cell);
    EXPECT_EQ(cell, 1u);

    anim->frames = {20, 21};
    for (double speed : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        anim->speed = speed;
        layer->setCell(0, 0, 1);
        advanceTileAnimations(*layer, 7);
        layer->getCell(0, 0, cell);
        EXPECT_EQ(cell, 20u) << speed;
    }
}

TEST_F(TileAnimationsTest, AnAnimationAddedLaterReachesTheLevelOnlyWhenLoadedAgain)
{
    layer->setCell(0, 0, 1);
    client.onLevelLoaded(level.get());
    client.tileAnimations.obtain(HashedString("pics1.png"), 1)->frames = {9};
    EXPECT_TRUE(layer->tileAnimations().empty());
    client.onLevelLoaded(level.get());
    EXPECT_EQ(layer->tileAnimations().size(), 1u);
}

}  // namespace
