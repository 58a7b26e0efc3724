// The tile layer entity: size, cells, and the one draw command it queues.
#include "engine/level/level_fixture.h"

#include "core/render/draw_queue.h"
#include "engine/tiles/tilemap.h"

using namespace LevelTestSupport;

namespace {

TEST_F(LevelTest, ANewTileLayer)
{
    // A layer with 4 columns and 3 rows at draw depth 2; with 16 px tiles it is 64 by 48 px and
    // has 12 cells.
    Tilemap layer(nullptr, 0, 0, 4, 3, 2);
    EXPECT_EQ(layer.getWidth(), 64);
    EXPECT_EQ(layer.getHeight(), 48);
    EXPECT_EQ(layer.getKind(), ENTITY_KIND_TILE_LAYER);
    EXPECT_EQ(layer.getDrawDepth(), 2.0);
    // The layer has nothing to update, so update returns false.
    EXPECT_FALSE(layer.update(1.0));
    ASSERT_EQ(layer.cells().size(), 12u);
    EXPECT_TRUE(std::all_of(layer.cells().begin(), layer.cells().end(), [](TileCell c) { return c == 0; }));

    TileCell cell = 7;
    // (3, 2) is the last cell, index 3 + 2 * 4 = 11, as the tileCells check below shows.
    EXPECT_TRUE(layer.setCell(3, 2, kEmptyTileCell));
    EXPECT_TRUE(layer.getCell(3, 2, cell));
    EXPECT_EQ(cell, kEmptyTileCell);
    EXPECT_EQ(layer.tileCells()[11], kEmptyTileCell);
    // One step past each edge, and negative column or row, is refused by both setCell and getCell.
    for (auto [c, r] : {std::pair{4, 0}, {0, 3}, {-1, 0}, {0, -1}}) {
        EXPECT_FALSE(layer.setCell(c, r, 1)) << c << "," << r;
        EXPECT_FALSE(layer.getCell(c, r, cell)) << c << "," << r;
    }
    // A negative column count gives no cells.
    Tilemap negative(nullptr, 0, 0, -4, 3, 0);
    EXPECT_EQ(negative.cells().size(), 0u);
}

TEST_F(LevelTest, ATileLayerQueuesOneCommandAtItsDepth)
{
    DrawQueue queue;
    Tilemap orphan(nullptr, 0, 0, 4, 3, 2);
    // A layer with no level has no tileset image, so it queues nothing.
    orphan.render(queue, engine.getViewRect());
    EXPECT_EQ(queue.count(), 0u) << "no level, no tileset image";

    Level *level = engine.getLevel("drawn.nw", "", false);
    // The image name is meant not to exist, so the render below goes through the missing-image
    // path.
    level->setTilesetImage(HashedString("not_here_tiles.png"));
    Tilemap *layer = level->getOrCreateTileLayer(2);
    layer->render(queue, engine.getViewRect());
    // Exactly one command is queued, at the layer's depth, pointing back at the layer and using 16
    // px tiles.
    ASSERT_EQ(queue.count(), 1u) << "the missing image's placeholder is drawn (empty until it arrives)";
    const DrawCommand &command = queue.command(0);
    EXPECT_EQ(command.kind, DRAW_TILE_LAYER);
    EXPECT_NEAR(command.depth, 2.0, 1e-6);
    EXPECT_EQ(command.tileLayer.layer, layer);
    EXPECT_EQ(command.tileLayer.tileWidth, 16);
}

}  // namespace
