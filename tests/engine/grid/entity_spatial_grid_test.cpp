// The uniform grid: cell ranges, once-per-query reporting, filters,
// re-bucketing, point lookups and the item/grid bookkeeping.
#include "engine/grid/entity_spatial_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace OrvikOnline;

namespace {

// A bare rectangle as a grid item; moveTo changes only the rectangle, so the grid sees the move
// only after update().
struct Item : ISpatialMapItem {
    Item(double x, double y, int32_t w, int32_t h) : rect(x, y, w, h) {}
    double getX() const override { return rect.getX(); }
    double getY() const override { return rect.getY(); }
    int32_t getWidth() const override { return rect.getWidth(); }
    int32_t getHeight() const override { return rect.getHeight(); }
    void moveTo(double x, double y) { rect.set(x, y, rect.getWidth(), rect.getHeight()); }
    Rectangle rect;
};

using Grid = EntitySpatialGrid<Item>;

// Filters receive the item and the query's user data, here an address passed as an integer.
bool acceptAll(Item *, uint64_t)
{
    return true;
}
bool refuseAll(Item *, uint64_t)
{
    return false;
}
// Counts its calls in the int the user data points at, and refuses.
bool countAndRefuse(Item *, uint64_t userData)
{
    ++*reinterpret_cast<int *>(userData);
    return false;
}
// Refuses only the item whose address is the user data.
bool notThis(Item *item, uint64_t userData)
{
    return item != reinterpret_cast<Item *>(userData);
}

std::vector<Item *> listIn(Grid &grid, const Rectangle &rect, bool exact, Grid::Filter filter = nullptr,
                           uint64_t userData = 0)
{
    std::vector<Item *> out;
    grid.queryIntoList(rect, exact, out, filter, userData);
    return out;
}

// Columns and rows are the size divided by the cell size, rounded up: 1000 / 256 gives 4, and 300
// / 256 gives 2; zero and negative sizes give 0.
TEST(EntitySpatialGrid, ColumnsAndRowsRoundUp)
{
    struct Case {
        int32_t width, height, cell, columns, rows;
    } cases[] = {
        {1024, 1024, 256, 4, 4}, {1000, 300, 256, 4, 2}, {256, 1, 256, 1, 1},
        {0, 512, 256, 0, 2},     {-5, -5, 256, 0, 0},    {4096, 2048, 1024, 4, 2},
    };
    for (const Case &c : cases) {
        Grid grid(0, 0, c.width, c.height, c.cell, c.cell);
        EXPECT_EQ(grid.core().columns(), c.columns) << c.width;
        EXPECT_EQ(grid.core().rows(), c.rows) << c.height;
    }
}

// Ranges are {x0, y0, x1, y1} with the far ends exclusive, and the cases match cells of 256:
// 250..270 covers columns 0 and 1, so x1 = 2. Out-of-area, infinite and huge inputs clamp to 0..4,
// and NaN gives all zeros.
TEST(EntitySpatialGrid, CellRangesOfRectangles)
{
    Grid grid(0, 0, 1024, 1024);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y;
        int32_t w, h;
        GridCellRange cells;
    } cases[] = {
        {250, 10, 20, 20, {0, 0, 2, 1}},      {256, 0, 0, 0, {1, 0, 1, 0}},     // empty on a border: no cell
        {-50, -50, 60, 60, {0, 0, 1, 1}},     {-100, 0, 50, 50, {0, 0, 0, 1}},  // left of the area: no cell
        {1000, 1000, 500, 500, {3, 3, 4, 4}},                                   // clipped at the far edges
        {1e300, 1e300, 16, 16, {4, 4, 4, 4}},                                   // huge: no cell, no overflow
        {-1e300, 0, 16, 16, {0, 0, 0, 1}},    {inf, 0, 16, 16, {4, 0, 4, 1}},  {-inf, 0, 16, 16, {0, 0, 0, 1}},
        {nan, 0, 16, 16, {0, 0, 0, 0}},       {0, nan, 16, 16, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        const GridCellRange range = grid.core().cellRange(c.x, c.y, c.w, c.h);
        EXPECT_EQ(range, c.cells) << c.x << "," << c.y << " got " << range.x0 << "," << range.y0 << "," << range.x1
                                  << "," << range.y1;
    }
}

// Items with an empty cell range still count as inserted but sit in no cell, so even a query
// covering everything finds none of them.
TEST(EntitySpatialGrid, ItemsOutsideEveryCellAreNeverFound)
{
    Grid grid(0, 0, 1024, 1024);
    Item border(256, 0, 0, 0), left(-100, 0, 50, 50), far(1e300, 0, 16, 16), lost(std::nan(""), 0, 16, 16);
    for (Item *item : {&border, &left, &far, &lost}) {
        grid.insert(item);
        EXPECT_TRUE(item->isInGrid()) << "counts as inserted";
        EXPECT_TRUE(item->cellRange().empty());
    }
    EXPECT_TRUE(listIn(grid, Rectangle(-1e9, -1e9, 2000000000, 2000000000), false).empty());
    EXPECT_EQ(grid.findFirst(Rectangle(0, 0, 1024, 1024), false, nullptr, 0), nullptr);
}

// The item sits in four cells yet is reported once per query. queryIntoSet counts only items newly
// added to the set, so it gives 0 when the item is already there.
TEST(EntitySpatialGrid, AnItemSpanningCellsIsReportedOncePerQuery)
{
    Grid grid(0, 0, 1024, 1024);
    Item wide(250, 250, 20, 20);  // cells (0,0), (1,0), (0,1), (1,1)
    grid.insert(&wide);
    const Rectangle all(0, 0, 1024, 1024);

    EXPECT_EQ(listIn(grid, all, false), std::vector<Item *>{&wide});
    EXPECT_EQ(listIn(grid, all, true), std::vector<Item *>{&wide});

    std::unordered_set<Item *> set{&wide};
    EXPECT_EQ(grid.queryIntoSet(all, false, set, nullptr, 0), 0) << "already in the set";
    set.clear();
    EXPECT_EQ(grid.queryIntoSet(all, true, set, acceptAll, 0), 1);

    // The counter is static so that the lambda needs no capture.
    static int calls;
    calls = 0;
    EXPECT_EQ(grid.forEachInRect(
                  all, false, [](Item *, uint64_t) { return ++calls > 0; }, 0),
              1);
    EXPECT_EQ(calls, 1);
}

// A refused item is not remembered as seen, so a non-exact query asks the filter once for each of
// the item's four cells; an exact query asks only once.
TEST(EntitySpatialGrid, ARefusingFilterIsAskedPerCellUnlessExact)
{
    Grid grid(0, 0, 1024, 1024);
    Item wide(250, 250, 20, 20);
    grid.insert(&wide);
    const Rectangle all(0, 0, 1024, 1024);

    int asked = 0;
    EXPECT_TRUE(listIn(grid, all, false, countAndRefuse, reinterpret_cast<uint64_t>(&asked)).empty());
    EXPECT_EQ(asked, 4) << "once in each of its four cells";

    asked = 0;
    EXPECT_TRUE(listIn(grid, all, true, countAndRefuse, reinterpret_cast<uint64_t>(&asked)).empty());
    EXPECT_EQ(asked, 1);
}

// Exact queries drop an item that only touches the rectangle's edge (touching starts at x = 16);
// non-exact ones return every item in the cells the rectangle covers.
TEST(EntitySpatialGrid, ExactQueriesNeedStrictOverlap)
{
    Grid grid(0, 0, 1024, 1024);
    Item touching(16, 0, 16, 16), inside(4, 4, 8, 8), elsewhere(100, 100, 8, 8), farAway(600, 600, 8, 8);
    for (Item *item : {&touching, &inside, &elsewhere, &farAway})
        grid.insert(item);
    const Rectangle tile(0, 0, 16, 16);

    EXPECT_EQ(listIn(grid, tile, true), std::vector<Item *>{&inside});
    std::vector<Item *> cell = listIn(grid, tile, false);
    EXPECT_EQ(cell.size(), 3u) << "every item of cell (0, 0)";
    EXPECT_EQ(std::count(cell.begin(), cell.end(), &farAway), 0);

    cell = listIn(grid, tile, false, notThis, reinterpret_cast<uint64_t>(&elsewhere));
    EXPECT_EQ(cell.size(), 2u);
    EXPECT_TRUE(listIn(grid, tile, false, refuseAll).empty());

    EXPECT_EQ(grid.findFirst(tile, true, nullptr, 0), &inside);
    // A one-unit rectangle at x = 16 overlaps 16..32 and so finds touching.
    EXPECT_EQ(grid.findFirst(Rectangle(16, 0, 1, 1), true, nullptr, 0), &touching);
    EXPECT_EQ(grid.findFirst(tile, true, refuseAll, 0), nullptr);
}

// Moving from 10..26 to 20..36 stays in cell (0, 0); moving to x = 300 moves the item to cell (1,
// 0) and out of cell (0, 0).
TEST(EntitySpatialGrid, UpdateRebucketsOnlyWhenTheCellsChange)
{
    Grid grid(0, 0, 1024, 1024);
    Item item(10, 10, 16, 16);
    grid.insert(&item);
    EXPECT_EQ(std::count(grid.core().cell(0, 0).begin(), grid.core().cell(0, 0).end(), &item), 1);

    item.moveTo(20, 20);
    grid.update(&item);
    EXPECT_EQ(item.cellRange(), (GridCellRange{0, 0, 1, 1}));

    item.moveTo(300, 10);
    grid.update(&item);
    EXPECT_EQ(std::count(grid.core().cell(0, 0).begin(), grid.core().cell(0, 0).end(), &item), 0);
    EXPECT_EQ(std::count(grid.core().cell(1, 0).begin(), grid.core().cell(1, 0).end(), &item), 1);
    EXPECT_TRUE(listIn(grid, Rectangle(0, 0, 256, 256), false).empty());

    Item outsider(0, 0, 8, 8);
    grid.update(&outsider);
    EXPECT_FALSE(outsider.isInGrid()) << "update ignores items that are not in the grid";
}

// Only the cell under the point is searched, and the point must lie inside the item: the item at
// 300 ends before 316, and the one at -10 ends before 11. A point left of the area at -5 still
// finds cornerItem.
TEST(EntitySpatialGrid, FindAtLooksInTheCellUnderThePoint)
{
    Grid grid(0, 0, 1024, 1024);
    Item cornerItem(-10, 0, 20, 20), item(300, 300, 16, 16);
    grid.insert(&cornerItem);
    grid.insert(&item);

    EXPECT_EQ(grid.findAt(-5, 10), &cornerItem);
    EXPECT_EQ(grid.findAt(11, 10), nullptr) << "cell (0, 0), but the item ends before the point";
    EXPECT_EQ(grid.findAt(310, 310), &item);
    EXPECT_EQ(grid.findAt(316, 310), nullptr);
    EXPECT_EQ(grid.findAt(5000, 10), nullptr);
    EXPECT_EQ(grid.findAt(std::nan(""), 10), nullptr);
}

// Items and grids each unlink the other when destroyed. Inserting into a second grid moves the
// item there, and remove() on a grid that does not hold the item leaves it where it is.
TEST(EntitySpatialGrid, ItemsAndGridsLetGoOfEachOther)
{
    Item kept(10, 10, 8, 8);
    {
        Grid grid(0, 0, 512, 512);
        auto doomed = std::make_unique<Item>(20, 20, 8, 8);
        grid.insert(doomed.get());
        grid.insert(&kept);
        doomed.reset();  // leaves the grid on its own
        EXPECT_EQ(listIn(grid, Rectangle(0, 0, 512, 512), false), std::vector<Item *>{&kept});
    }
    EXPECT_FALSE(kept.isInGrid()) << "a destroyed grid releases its items";
    EXPECT_TRUE(kept.cellRange().empty());

    Grid first(0, 0, 512, 512), second(0, 0, 512, 512);
    first.insert(&kept);
    second.insert(&kept);
    EXPECT_TRUE(second.holds(&kept));
    EXPECT_TRUE(listIn(first, Rectangle(0, 0, 512, 512), false).empty()) << "moved, not doubled";
    first.remove(&kept);
    EXPECT_TRUE(second.holds(&kept)) << "removing from another grid leaves it alone";
    second.remove(&kept);
    EXPECT_FALSE(kept.isInGrid());
}

// Cells are scanned row by row, so c in (0, 0) comes before a in (1, 0) and b in (0, 1), whatever
// order they were inserted in.
TEST(EntitySpatialGrid, VisitsCellsRowByRow)
{
    Grid grid(0, 0, 512, 512);
    Item a(300, 10, 8, 8), b(10, 300, 8, 8), c(10, 10, 8, 8);
    for (Item *item : {&a, &b, &c})
        grid.insert(item);
    EXPECT_EQ(listIn(grid, Rectangle(0, 0, 512, 512), false), (std::vector<Item *>{&c, &a, &b}));
}

}  // namespace
