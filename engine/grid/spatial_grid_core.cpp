/*
 * Maintains the cell arrays of a fixed uniform grid and each item's record of the grid and cell
 * range it occupies. Insertion computes the item's range and adds its pointer to every cell in it,
 * and update re-buckets only when the range differs. Removal uses the stored range, so an item
 * that moved since its last update still leaves the cells it was added to. Destroying either side
 * clears the link between them.
 */
#include "engine/grid/spatial_grid_core.h"

#include <cmath>
#include <vector>

namespace OrvikOnline {

namespace {

// ceil(size / cell) cells, computed in double; none for an empty size.
int32_t cellCount(int32_t size, int32_t cell)
{
    if (size <= 0)
        return 0;
    // A width of 1000 with 256-pixel cells gives 4 columns, the last one partly outside the area.
    return static_cast<int32_t>(std::ceil(static_cast<double>(size) / cell));
}

// A cell coordinate clamped to [0, limit] while still a double, so that
// huge, infinite and NaN values (NaN becomes 0) never overflow the cast.
int32_t clampedCell(double value, int32_t limit)
{
    // The negated test sends NaN as well as zero and negative values to 0.
    if (!(value > 0.0))
        return 0;
    if (value >= limit)
        return limit;
    return static_cast<int32_t>(value);
}

// Takes the item out of the cell; the last item takes its place. An item
// is in a cell at most once (it is added to the cells of its range once,
// and taken out of them before it is added again).
void eraseFrom(SpatialGridCore::Cell &cell, ISpatialMapItem *item)
{
    for (ISpatialMapItem *&held : cell) {
        if (held == item) {
            // When the item is the last one, this assigns it to itself before the pop, which still
            // removes it.
            held = cell.back();
            cell.pop_back();
            return;
        }
    }
}

}  // namespace

ISpatialMapItem::~ISpatialMapItem()
{
    if (m_grid)
        m_grid->remove(this);
}

// A cell size of zero or below becomes 1, so the divisions in cellRange never divide by zero.
SpatialGridCore::SpatialGridCore(double x, double y, int32_t width, int32_t height, int32_t cellWidth,
                                 int32_t cellHeight)
    : m_originX(x), m_originY(y), m_width(width), m_height(height), m_cellWidth(cellWidth > 0 ? cellWidth : 1),
      m_cellHeight(cellHeight > 0 ? cellHeight : 1), m_columns(cellCount(width, m_cellWidth)),
      m_rows(cellCount(height, m_cellHeight)), m_cells(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows))
{
}

SpatialGridCore::~SpatialGridCore()
{
    for (Cell &cell : m_cells) {
        for (ISpatialMapItem *item : cell) {
            item->m_grid = nullptr;
            item->m_cells = GridCellRange{};
        }
    }
}

GridCellRange SpatialGridCore::cellRange(double x, double y, double width, double height) const
{
    const double left = (x - m_originX) / m_cellWidth;
    const double top = (y - m_originY) / m_cellHeight;
    const double right = (x - m_originX + width) / m_cellWidth;
    const double bottom = (y - m_originY + height) / m_cellHeight;
    if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom))
        return GridCellRange{};
    // Left and top round down and right and bottom round up. A rectangle at x 100 of width 200
    // over 256-pixel cells gives columns 0 to 2 exclusive, while one of width 0 on a cell boundary
    // gives an empty range.
    return GridCellRange{clampedCell(std::floor(left), m_columns), clampedCell(std::floor(top), m_rows),
                         clampedCell(std::ceil(right), m_columns), clampedCell(std::ceil(bottom), m_rows)};
}

GridCellRange SpatialGridCore::cellRangeOf(const IRectangle &rect) const
{
    return cellRange(rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight());
}

void SpatialGridCore::addToCells(ISpatialMapItem *item, const GridCellRange &range)
{
    for (int32_t r = range.y0; r < range.y1; ++r)
        for (int32_t c = range.x0; c < range.x1; ++c)
            m_cells[cellIndex(c, r)].push_back(item);
}

void SpatialGridCore::removeFromCells(ISpatialMapItem *item, const GridCellRange &range)
{
    for (int32_t r = range.y0; r < range.y1; ++r)
        for (int32_t c = range.x0; c < range.x1; ++c)
            eraseFrom(m_cells[cellIndex(c, r)], item);
}

void SpatialGridCore::insert(ISpatialMapItem *item)
{
    if (item->m_grid)
        item->m_grid->remove(item);
    const GridCellRange range = cellRangeOf(*item);
    item->m_grid = this;
    item->m_cells = range;
    // Setting the stamp to the grid's current value keeps a stamp carried over from another grid
    // from matching a later walk here, whose stamp is always higher.
    item->m_queryStamp = m_stamp;
    addToCells(item, range);
}

void SpatialGridCore::remove(ISpatialMapItem *item)
{
    if (item->m_grid != this)
        return;
    removeFromCells(item, item->m_cells);
    item->m_cells = GridCellRange{};
    item->m_grid = nullptr;
}

void SpatialGridCore::update(ISpatialMapItem *item)
{
    if (item->m_grid != this)
        return;
    const GridCellRange range = cellRangeOf(*item);
    if (range == item->m_cells)
        return;
    removeFromCells(item, item->m_cells);
    item->m_cells = range;
    addToCells(item, range);
}

ISpatialMapItem *SpatialGridCore::findAt(double x, double y) const
{
    const int32_t column = clampedCell(std::floor((x - m_originX) / m_cellWidth), m_columns);
    const int32_t row = clampedCell(std::floor((y - m_originY) / m_cellHeight), m_rows);
    // A point past the right or bottom edge clamps to the column or row count and finds nothing. A
    // point left of or above the area clamps to 0 and is still tested against that cell's items.
    if (column >= m_columns || row >= m_rows)
        return nullptr;
    const Rectangle point(x, y, 1, 1);
    for (ISpatialMapItem *item : m_cells[cellIndex(column, row)])
        if (rectanglesOverlap(*item, point))
            return item;
    return nullptr;
}

}  // namespace OrvikOnline
