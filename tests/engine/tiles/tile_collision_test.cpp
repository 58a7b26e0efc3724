// Tile cells and the tile test of a layer: a table of areas and masks over
// a small layer, with the layer placed away from the origin.
#include "engine/tiles/tile_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OrvikOnline;

namespace {

// A cell packs type from bit 20, column from bit 10 and row in the low 10 bits: (3, 5, 1) gives
// 1048576 + 3072 + 5.
TEST(TileCell, PacksAndUnpacks)
{
    const TileCell cell = makeTileCell(3, 5, 1);
    EXPECT_EQ(cell, (1u << 20) + (3u << 10) + 5u);
    EXPECT_EQ(tileCellColumn(cell), 3u);
    EXPECT_EQ(tileCellRow(cell), 5u);
    EXPECT_EQ(tileCellType(cell), 1u);
    EXPECT_FALSE(isEmptyTileCell(cell));
    EXPECT_TRUE(isEmptyTileCell(kEmptyTileCell));
    // Emptiness depends only on column and row both being 1023.
    EXPECT_TRUE(isEmptyTileCell(makeTileCell(1023, 1023, 1))) << "type bits do not matter";
    // Column and row keep only their low 10 bits, so 1024 + 7 becomes 7, and the type loses its
    // 256 bit, so 256 + 4 becomes 4.
    EXPECT_EQ(makeTileCell(1024 + 7, 1024 + 9, 256 + 4), makeTileCell(7, 9, 4)) << "fields are masked";
    EXPECT_EQ(tileTypeBit(TILE_TYPE_BED_HEAD), 2048u);
    // Type 33 maps to bit 1, the value 2, the same bit the table below checks against the wall
    // mask.
    EXPECT_EQ(tileTypeBit(33), 2u);
}

// A 4 x 4 layer at (160, 320): a wall at (1, 1), a throw-through tile at
// (0, 0), an empty cell at (3, 3), and tiles of types 31 and 33.
class TileCollision : public testing::Test {
protected:
    // Every case is given relative to the layer and shifted by (kX, kY), so the test also proves
    // the layer origin is applied.
    static constexpr double kX = 160, kY = 320;
    // All 16 cells start as a non-blocking tile before the special cells are set.
    TileCollision() : cells(16, makeTileCell(0, 0, TILE_TYPE_NON_BLOCKING))
    {
        cell(0, 0) = makeTileCell(1, 0, TILE_TYPE_THROW_THROUGH);
        cell(1, 1) = makeTileCell(2, 0, TILE_TYPE_BLOCKING);
        cell(3, 3) = kEmptyTileCell;
        cell(3, 0) = makeTileCell(0, 0, 31);
        cell(0, 3) = makeTileCell(0, 0, 33);
    }
    // Cells are stored row by row: (c, r) is index c + r * 4.
    TileCell &cell(int c, int r) { return cells[c + r * 4]; }
    // The view points into `cells` and does not own it, so the vector must outlive every view made
    // from it.
    TileGridView view() const { return TileGridView{cells.data(), 4, 4, kX, kY}; }

    std::vector<TileCell> cells;
};

TEST_F(TileCollision, CaseTable)
{
    const uint32_t walls = tileTypeBit(TILE_TYPE_BLOCKING);
    // walls2 adds the throw-through bit, so the tile at (0, 0) blocks too.
    const uint32_t walls2 = walls | tileTypeBit(TILE_TYPE_THROW_THROUGH);
    const uint32_t type0 = tileTypeBit(TILE_TYPE_NON_BLOCKING);
    const double inf = INFINITY;
    struct Case {
        const char *what;
        double x, y;
        int32_t w, h;
        uint32_t mask;
        bool blocked;
        Rectangle hit;
    } cases[] = {
        {"free tile", 32, 32, 16, 16, walls, false, {}},
        {"wall", 16, 16, 16, 16, walls, true, {16, 16, 16, 16}},
        {"four tiles, two block", 8, 8, 16, 16, walls2, true, {0, 0, 32, 32}},
        {"touching the wall's right edge", 32, 16, 16, 16, walls, false, {}},
        {"touching the wall's bottom edge", 16, 32, 16, 16, walls, false, {}},
        {"corner overlap", 31, 31, 2, 2, walls, true, {16, 16, 16, 16}},
        {"default mover mask", 0, 0, 32, 32, kDefaultMoverTileMask, true, {0, 0, 32, 32}},
        {"type 31 never blocks", 48, 0, 16, 16, 0xFFFFFFFFu, false, {}},
        {"type 33 uses bit 1", 0, 48, 16, 16, walls, true, {0, 48, 16, 16}},
        {"empty cell is type 0", 48, 48, 16, 16, type0, true, {48, 48, 16, 16}},
        {"empty cell, mover mask", 48, 48, 16, 16, kDefaultMoverTileMask, false, {}},
        {"outside, type 0 blocks", 64, 0, 16, 16, type0, true, {64, 0, 16, 16}},
        {"outside, mover mask", 64, 0, 16, 16, kDefaultMoverTileMask, false, {}},
        {"straddling the left edge", -8, 16, 16, 16, type0, true, {-16, 16, 32, 16}},
        {"straddling the top edge", 16, -8, 16, 16, walls | type0, true, {16, -16, 16, 32}},
        {"far outside", -1e9, 8, 16, 16, type0, true, {-1e9, 0, 16, 32}},
        {"far outside, walls", -1e9, 8, 16, 16, walls, false, {}},
        {"spanning far beyond the layer", -1e9, -1e9, 2000000000, 2000000000, walls, true, {0, 16, 32, 48}},
        {"zero size", 16, 16, 0, 16, walls, false, {}},
        {"infinite", inf, 16, 16, 16, type0, false, {}},
        {"not a number", NAN, 16, 16, 16, type0, false, {}},
    };
    // Tiles are 16 px. The hit is the bounding box of every blocking tile touched: two tiles that
    // block give {0, 0, 32, 32}. Edges that only touch do not count. Cells outside the layer read
    // as type 0, like the empty cell. For the huge span, the wall at (16, 16) and the type-33 tile
    // at (0, 48) give {0, 16, 32, 48}.
    for (const Case &c : cases) {
        // The hit starts as a -1 sentinel so the test can tell whether a miss leaves it untouched.
        Rectangle hit(-1, -1, -1, -1);
        // The mover rectangle is moved to world coordinates by adding the layer origin.
        const bool blocked = findBlockingTiles(view(), Rectangle(kX + c.x, kY + c.y, c.w, c.h), c.mask, hit);
        EXPECT_EQ(blocked, c.blocked) << c.what;
        // On a hit, the expected rectangle is the case's layer-relative hit shifted by the origin;
        // on a miss, hit must still hold the sentinel.
        const Rectangle expected =
            c.blocked ? Rectangle(kX + c.hit.getX(), kY + c.hit.getY(), c.hit.getWidth(), c.hit.getHeight())
                      : Rectangle(-1, -1, -1, -1);
        EXPECT_EQ(hit.getX(), expected.getX()) << c.what;
        EXPECT_EQ(hit.getY(), expected.getY()) << c.what;
        EXPECT_EQ(hit.getWidth(), expected.getWidth()) << c.what;
        EXPECT_EQ(hit.getHeight(), expected.getHeight()) << c.what;
    }
}

}  // namespace
