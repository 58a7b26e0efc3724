/*
 * Turns tiled fills and nine-part frames into image-part commands on a DrawQueue. queueTiled walks
 * rows, then columns, from the area's origin. It starts at the first row and column that can reach
 * the view, stops at the nearer of the view's and the area's right or bottom edge, and returns how
 * many copies it queued. queueFrame queues the four corners directly and hands the four edges and
 * the centre to queueTiled. Sizes stay int64 until toInt32 clamps them at the push.
 */
#include "client/script/tiling.h"

#include "core/render/draw_queue.h"

#include <algorithm>
#include <cmath>

namespace OrvikOnline {

namespace {

int32_t toInt32(int64_t value)
{
    // Clamps rather than wraps, so 5e9 becomes INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The first copy index whose span [origin + k*step, origin + (k+1)*step)
// can reach past `low`.
int64_t firstVisible(double origin, double step, double low)
{
    // With origin 10, step 32 and low 100: floor(90 / 32) = 2, and copy 2 spans [74, 106), which
    // reaches past 100. A view left of the origin gives a negative k and starts at copy 0; the
    // 1e15 cap keeps the cast inside int64.
    const double k = std::floor((low - origin) / step);
    return k > 0 ? static_cast<int64_t>(std::min(k, 1e15)) : 0;
}

}  // namespace

size_t queueTiled(DrawQueue &queue, Image *image, double x0, double y0, double width, double height,
                  const TileSource &tile, double depth, const IRectangle *view)
{
    // The negated comparisons also refuse a NaN width or height.
    if (!(width > 0) || !(height > 0) || tile.width <= 0 || tile.height <= 0)
        return 0;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(width) || !std::isfinite(height))
        return 0;
    const double right = x0 + width, bottom = y0 + height;
    const double tileW = static_cast<double>(tile.width), tileH = static_cast<double>(tile.height);
    double visibleRight = right, visibleBottom = bottom;
    int64_t firstRow = 0, firstColumn = 0;
    // A view with no width or height is ignored and nothing is culled.
    if (view && view->getWidth() > 0 && view->getHeight() > 0) {
        firstRow = firstVisible(y0, tileH, view->getY());
        firstColumn = firstVisible(x0, tileW, view->getX());
        visibleRight = std::min(right, view->getX() + view->getWidth());
        visibleBottom = std::min(bottom, view->getY() + view->getHeight());
    }
    size_t copies = 0;
    for (int64_t r = firstRow;; ++r) {
        const double row = y0 + static_cast<double>(r) * tileH;
        if (!(row < visibleBottom))
            break;
        // The last row is cut to the area. With a height of 50 and a tile height of 32, row 0
        // copies 32 and row 32 copies trunc(18) = 18.
        const int64_t copyH = std::min<int64_t>(tile.height, static_cast<int64_t>(std::trunc(bottom - row)));
        for (int64_t c = firstColumn;; ++c) {
            const double column = x0 + static_cast<double>(c) * tileW;
            if (!(column < visibleRight))
                break;
            // Checked before each push, so a full fill returns exactly kMaxTiledCopies.
            if (copies == kMaxTiledCopies)
                return copies;
            // Columns are cut the same way as rows.
            const int64_t copyW = std::min<int64_t>(tile.width, static_cast<int64_t>(std::trunc(right - column)));
            queue.pushImagePart(image, column, row, toInt32(tile.x), toInt32(tile.y), toInt32(copyW), toInt32(copyH),
                                depth);
            ++copies;
        }
    }
    return copies;
}

void queueFrame(DrawQueue &queue, Image *image, const FrameParts &frame, double x, double y, int64_t width,
                int64_t height, double depth, const IRectangle *view)
{
    const TileSource *p = frame.parts;
    const int64_t w = width, h = height;
    // A size halved against its frame length when the two sizes that meet
    // across it do not fit.
    auto halve = [](int64_t size, int64_t length, int64_t sum) {
        // Example: frame width 20 with corners of 16 and 16 (sum 32) makes each corner ceil(10) =
        // 10. A width of 21 makes each 11, so the two overlap by one pixel.
        return length < sum ? static_cast<int64_t>(std::ceil(static_cast<double>(length) * 0.5)) : size;
    };
    // A corner with no width or height queues nothing.
    auto corner = [&](double at_x, double at_y, int64_t sx, int64_t sy, int64_t cw, int64_t ch) {
        if (cw > 0 && ch > 0)
            queue.pushImagePart(image, at_x, at_y, toInt32(sx), toInt32(sy), toInt32(cw), toInt32(ch), depth);
    };
    auto edge = [&](double ax, double ay, int64_t aw, int64_t ah, const TileSource &tile) {
        // queueTiled refuses a non-positive area, so an edge whose corners already fill the frame
        // queues nothing.
        queueTiled(queue, image, ax, ay, static_cast<double>(aw), static_cast<double>(ah), tile, depth, view);
    };
    const double fx = x, fy = y;
    const auto d = [](int64_t v) { return static_cast<double>(v); };

    // 0 top-left
    corner(fx, fy, p[0].x, p[0].y, halve(p[0].width, w, p[0].width + p[2].width),
           halve(p[0].height, h, p[0].height + p[6].height));
    // 1 top edge
    {
        const int64_t eh = halve(p[1].height, h, p[1].height + p[7].height);
        // The width is taken from the unhalved corner widths. With w = 20 and corners of 16, it is
        // -12, so the top edge queues nothing.
        edge(fx + d(p[0].width), fy, w - p[0].width - p[2].width, eh, {p[1].x, p[1].y, p[1].width, eh});
    }
    // 2 top-right
    {
        const int64_t cw = halve(p[2].width, w, p[0].width + p[2].width);
        const int64_t ch = halve(p[2].height, h, p[2].height + p[8].height);
        // Source x is shifted to show the right part of the corner. With x 48, width 16 and cw 10,
        // the source starts at 54.
        corner(fx + d(w - cw), fy, p[2].x + p[2].width - cw, p[2].y, cw, ch);
    }
    // 3 left edge
    {
        const int64_t ew = halve(p[3].width, w, p[3].width + p[5].width);
        edge(fx, fy + d(p[0].height), ew, h - p[0].height - p[6].height, {p[3].x, p[3].y, ew, p[3].height});
    }
    // 4 centre
    edge(fx + d(p[3].width), fy + d(p[1].height), w - p[3].width - p[5].width, h - p[1].height - p[7].height, p[4]);
    // 5 right edge
    {
        const int64_t ew = halve(p[5].width, w, p[3].width + p[5].width);
        edge(fx + d(w - ew), fy + d(p[2].height), ew, h - p[2].height - p[8].height,
             {p[5].x + p[5].width - ew, p[5].y, ew, p[5].height});
    }
    // 6 bottom-left
    {
        const int64_t cw = halve(p[6].width, w, p[6].width + p[8].width);
        const int64_t ch = halve(p[6].height, h, p[0].height + p[6].height);
        corner(fx, fy + d(h - ch), p[6].x, p[6].y + p[6].height - ch, cw, ch);
    }
    // 7 bottom edge
    {
        const int64_t eh = halve(p[7].height, h, p[1].height + p[7].height);
        edge(fx + d(p[6].width), fy + d(h - eh), w - p[6].width - p[8].width, eh,
             {p[7].x, p[7].y + p[7].height - eh, p[7].width, eh});
    }
    // 8 bottom-right
    {
        const int64_t cw = halve(p[8].width, w, p[6].width + p[8].width);
        const int64_t ch = halve(p[8].height, h, p[2].height + p[8].height);
        corner(fx + d(w - cw), fy + d(h - ch), p[8].x + p[8].width - cw, p[8].y + p[8].height - ch, cw, ch);
    }
}

}  // namespace OrvikOnline
