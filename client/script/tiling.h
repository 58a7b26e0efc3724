// Filling an area with copies of an image part, and the nine-part frame
// built from it, as image-part commands of the draw queue.
//
// Tiling: copies go row by row, left to right, from the area's top-left
// corner; the last column and row are cut to fit and show the top-left part
// of the tile. Nothing is queued for an area or a tile whose width or
// height is not positive. Scripts choose the sizes, so a fill queues at
// most kMaxCopies copies, and with a view given only the rows and columns
// that can be seen in it (the rest would be drawn off screen).
#pragma once

#include "core/util/rectangle.h"

#include <cstddef>
#include <cstdint>

namespace OrvikOnline {

class DrawQueue;
class Image;

struct TileSource {
    int64_t x, y, width, height;
};

inline constexpr size_t kMaxTiledCopies = 65536;

// Queues the copies of `tile` over (x0, y0, width, height); returns how
// many. `view` (world pixels) may be null: no culling.
size_t queueTiled(DrawQueue &queue, Image *image, double x0, double y0, double width, double height,
                  const TileSource &tile, double depth, const IRectangle *view);

// The nine source rectangles of a frame, in order: top-left, top, top-right,
// left, centre, right, bottom-left, bottom, bottom-right.
struct FrameParts {
    TileSource parts[9];
};

// A box of width x height at (x, y): the four corners as single parts, the
// edges and the centre tiled. A corner or edge is halved (ceil(L / 2)) when
// the frame's width or height L is smaller than the sum of the two sizes
// that meet across it; a halved right or bottom part shows the right or
// bottom of its source. Edge areas are measured from the corners' own sizes
// and the centre from the edges'.
void queueFrame(DrawQueue &queue, Image *image, const FrameParts &frame, double x, double y, int64_t width,
                int64_t height, double depth, const IRectangle *view);

}  // namespace OrvikOnline
