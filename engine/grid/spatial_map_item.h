// Base of everything the spatial grids index: levels, signs and links, and
// entities. The item is its own rectangle (read through the IRectangle
// getters) and carries the bookkeeping of the one grid that holds it.
//
// Invariants:
// - An item is in at most one grid; `grid()` names it (null when none).
// - While in a grid, the item's pointer is in exactly the cells of its
//   stored cell range, and nowhere else in that grid.
// - Destroying an item takes it out of its grid first, and destroying a
//   grid clears the bookkeeping of every item still in it, so neither side
//   is left holding a pointer to the other.
// - Copies start outside every grid.
#pragma once

#include "core/util/rectangle.h"

#include <cstdint>

namespace OrvikOnline {

class SpatialGridCore;

// A range of grid cells, end exclusive on both axes; empty when either
// axis is empty.
struct GridCellRange {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const GridCellRange &) const = default;
};

class ISpatialMapItem : public IRectangle {
public:
    ISpatialMapItem() = default;
    ISpatialMapItem(const ISpatialMapItem &) : IRectangle() {}
    ISpatialMapItem &operator=(const ISpatialMapItem &) { return *this; }
    ~ISpatialMapItem() override;

    bool isInGrid() const { return m_grid != nullptr; }
    const SpatialGridCore *grid() const { return m_grid; }
    const GridCellRange &cellRange() const { return m_cells; }
    uint64_t queryStamp() const { return m_queryStamp; }

private:
    friend class SpatialGridCore;

    SpatialGridCore *m_grid = nullptr;
    GridCellRange m_cells;
    uint64_t m_queryStamp = 0;
};

}  // namespace OrvikOnline
