// The untyped heart of EntitySpatialGrid: a uniform grid of cells over a
// fixed area, each an array of the item pointers over it (an item at most
// once; taking one out moves the cell's last item into its place), with the
// cell arithmetic, insertion, removal, re-bucketing and the stamped query
// walk.
//
// Cell ranges are computed in double precision and clamped to the grid
// before they become integers, so no position (huge, infinite or NaN) ever
// yields an index outside the cell array; a NaN position occupies no cell.
//
// Queries that must report each item once raise the grid's 64-bit stamp and
// mark every item they pass with it, instead of keeping a set of items
// already seen.
#pragma once

#include "engine/grid/spatial_map_item.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvikOnline {

class SpatialGridCore {
public:
    using Cell = std::vector<ISpatialMapItem *>;

    // Covers (x, y, width, height) with cells of the given size;
    // columns = ceil(width / cellWidth), rows = ceil(height / cellHeight),
    // none for an empty or negative size.
    SpatialGridCore(double x, double y, int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight);
    // Items still in the grid are left outside every grid.
    ~SpatialGridCore();
    SpatialGridCore(const SpatialGridCore &) = delete;
    SpatialGridCore &operator=(const SpatialGridCore &) = delete;

    // The cells a rectangle occupies (may be empty).
    GridCellRange cellRange(double x, double y, double width, double height) const;
    GridCellRange cellRangeOf(const IRectangle &rect) const;

    // Adds the item over the cells of its current rectangle. An item that
    // is already in a grid (this one or another) is taken out of it first.
    void insert(ISpatialMapItem *item);
    // Takes the item out; an item that is not in this grid is left alone.
    void remove(ISpatialMapItem *item);
    // Re-buckets an item of this grid after it moved or changed size; only
    // when its cell range changed. Items of other grids are ignored.
    void update(ISpatialMapItem *item);
    // The first item of the cell under the point that overlaps the 1 x 1
    // rectangle at the point, or null.
    ISpatialMapItem *findAt(double x, double y) const;

    // Walks the cells under `rect` in row order, columns within a row, each
    // cell in its array's order. Every item not yet stamped by this walk is
    // offered to `accept`; an accepted item is stamped and, unless `exact`
    // asks for strict overlap with `rect` and it does not overlap, handed to
    // `take`, whose results are summed. A refused item is stamped only in an
    // exact walk, so a non-exact walk asks again in the item's next cell.
    template <typename Accept, typename Take>
    int stampedWalk(const IRectangle &rect, bool exact, Accept accept, Take take)
    {
        const uint64_t stamp = ++m_stamp;
        const GridCellRange range = cellRangeOf(rect);
        int total = 0;
        for (int32_t r = range.y0; r < range.y1; ++r) {
            for (int32_t c = range.x0; c < range.x1; ++c) {
                for (ISpatialMapItem *item : m_cells[cellIndex(c, r)]) {
                    if (item->m_queryStamp == stamp)
                        continue;
                    // An exact walk tests the rectangle first: most items
                    // of a cell lie outside it, and the filter may cost
                    // more than the test.
                    if (exact && !rectanglesOverlap(*item, rect)) {
                        item->m_queryStamp = stamp;
                        continue;
                    }
                    if (accept(item)) {
                        item->m_queryStamp = stamp;
                        total += take(item);
                    } else if (exact) {
                        item->m_queryStamp = stamp;
                    }
                }
            }
        }
        return total;
    }

    // The first item in walk order that `accept` takes and, for an exact
    // search, that overlaps `rect`; no stamps, so an item spanning several
    // cells may be offered several times.
    template <typename Accept>
    ISpatialMapItem *findFirst(const IRectangle &rect, bool exact, Accept accept) const
    {
        const GridCellRange range = cellRangeOf(rect);
        for (int32_t r = range.y0; r < range.y1; ++r)
            for (int32_t c = range.x0; c < range.x1; ++c)
                for (ISpatialMapItem *item : m_cells[cellIndex(c, r)])
                    if (accept(item) && (!exact || rectanglesOverlap(*item, rect)))
                        return item;
        return nullptr;
    }

    double originX() const { return m_originX; }
    double originY() const { return m_originY; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t cellWidth() const { return m_cellWidth; }
    int32_t cellHeight() const { return m_cellHeight; }
    int32_t columns() const { return m_columns; }
    int32_t rows() const { return m_rows; }
    uint64_t stamp() const { return m_stamp; }
    const Cell &cell(int32_t column, int32_t row) const { return m_cells[cellIndex(column, row)]; }

private:
    size_t cellIndex(int32_t column, int32_t row) const
    {
        return static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(m_columns);
    }
    void addToCells(ISpatialMapItem *item, const GridCellRange &range);
    void removeFromCells(ISpatialMapItem *item, const GridCellRange &range);

    double m_originX;
    double m_originY;
    int32_t m_width;
    int32_t m_height;
    int32_t m_cellWidth;
    int32_t m_cellHeight;
    int32_t m_columns;
    int32_t m_rows;
    std::vector<Cell> m_cells;
    uint64_t m_stamp = 1;
};

}  // namespace OrvikOnline
