#include "engine/tiles/tile_collision.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OrvikOnline {

namespace {

// A span of tile indexes [begin, end); doubles hold any index exactly
// enough, however far outside the layer the area lies.
struct Span {
    double begin;
    double end;
    bool empty() const { return !(begin < end); }  // NaN counts as empty
};

// Grows a bounding box of tiles (in tile indexes) by a block of tiles.
struct TileBox {
    bool any = false;
    double c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    void add(double colBegin, double rowBegin, double colEnd, double rowEnd)
    {
        if (!any) {
            *this = TileBox{true, colBegin, rowBegin, colEnd, rowEnd};
            return;
        }
        c0 = std::min(c0, colBegin);
        r0 = std::min(r0, rowBegin);
        c1 = std::max(c1, colEnd);
        r1 = std::max(r1, rowEnd);
    }
};

int32_t pixelSize(double tiles)
{
    const double pixels = tiles * kTileSize;
    return pixels >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(pixels);
}

// The tiles of `span` outside [0, size): false when there are none;
// otherwise their extent, from the first outside tile to the last.
bool outsideExtent(const Span &span, int32_t size, Span &extent)
{
    const bool before = span.begin < 0;
    const bool after = span.end > size;
    if (!before && !after)
        return false;
    extent = Span{before ? span.begin : std::max(span.begin, static_cast<double>(size)),
                  after ? span.end : std::min(span.end, 0.0)};
    return true;
}

}  // namespace

bool findBlockingTiles(const TileGridView &tiles, const IRectangle &area, uint32_t mask, IRectangle &hit)
{
    const Span cols{std::floor((area.getX() - tiles.x) / kTileSize),
                    std::ceil((area.getX() - tiles.x + area.getWidth()) / kTileSize)};
    const Span rows{std::floor((area.getY() - tiles.y) / kTileSize),
                    std::ceil((area.getY() - tiles.y + area.getHeight()) / kTileSize)};
    if (cols.empty() || rows.empty())
        return false;

    TileBox box;
    // The part of the area on the layer, cell by cell.
    const Span inCols{std::max(cols.begin, 0.0), std::min(cols.end, static_cast<double>(tiles.columns))};
    const Span inRows{std::max(rows.begin, 0.0), std::min(rows.end, static_cast<double>(tiles.rows))};
    if (!inCols.empty() && !inRows.empty()) {
        const auto c0 = static_cast<int32_t>(inCols.begin), c1 = static_cast<int32_t>(inCols.end);
        const auto r0 = static_cast<int32_t>(inRows.begin), r1 = static_cast<int32_t>(inRows.end);
        for (int32_t c = c0; c < c1; ++c)
            for (int32_t r = r0; r < r1; ++r)
                if (tileTypeBlocks(tileCellType(tiles.cells[c + static_cast<size_t>(r) * tiles.columns]), mask))
                    box.add(c, r, c + 1, r + 1);
    }
    // Off the layer every tile is of type 0: one test covers them all. Whole
    // columns outside span every row of the area and whole rows every
    // column, which gives the outside tiles' bounding box.
    if (tileTypeBlocks(0, mask)) {
        Span outCols, outRows;
        const bool colsOut = outsideExtent(cols, tiles.columns, outCols);
        const bool rowsOut = outsideExtent(rows, tiles.rows, outRows);
        if (colsOut || rowsOut)
            box.add(rowsOut ? cols.begin : outCols.begin, colsOut ? rows.begin : outRows.begin,
                    rowsOut ? cols.end : outCols.end, colsOut ? rows.end : outRows.end);
    }
    if (!box.any)
        return false;
    hit.set(tiles.x + box.c0 * kTileSize, tiles.y + box.r0 * kTileSize, pixelSize(box.c1 - box.c0),
            pixelSize(box.r1 - box.r0));
    return true;
}

}  // namespace OrvikOnline
