/*
 * Rectangle stores its four values, and the free functions work out each edge as position plus
 * size in double precision, so a right or bottom edge never overflows int32. Overlap and
 * containment compare those edges; intersection narrows them and turns the sizes back into int32
 * by saturating truncation.
 */
#include "core/util/rectangle.h"

#include <algorithm>

namespace OrvikOnline {

// The base version ignores its arguments, so an `out` that keeps it is left unchanged by
// intersectRectangles.
void IRectangle::set(double, double, int32_t, int32_t) {}

void Rectangle::set(double x, double y, int32_t width, int32_t height)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

namespace {
double right(const IRectangle &r) { return r.getX() + static_cast<double>(r.getWidth()); }
double bottom(const IRectangle &r) { return r.getY() + static_cast<double>(r.getHeight()); }

// Truncates toward zero, saturating where an int32 cannot hold the value.
int32_t toSize(double value)
{
    // NaN fails every comparison, so it lands here too and is told apart by value != value, which
    // gives 0; -3e9 gives INT32_MIN.
    if (!(value > -2147483648.0))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}
} // namespace

bool rectanglesOverlap(const IRectangle &a, const IRectangle &b)
{
    // Strict comparisons: a spanning 0..10 and b spanning 10..20 give right(a) = 10 > b.x = 10,
    // which is false.
    return right(b) > a.getX() && bottom(b) > a.getY()
        && right(a) > b.getX() && bottom(a) > b.getY();
}

bool rectangleContains(const IRectangle &outer, const IRectangle &inner)
{
    return inner.getX() >= outer.getX() && inner.getY() >= outer.getY()
        && right(inner) <= right(outer) && bottom(inner) <= bottom(outer);
}

bool intersectRectangles(const IRectangle &a, const IRectangle &b, IRectangle &out)
{
    const double x = std::max(a.getX(), b.getX());
    const double y = std::max(a.getY(), b.getY());
    // Example: a at x 0 with width 10 and b at x 4 with width 10 give x = 4 and width = min(10,
    // 14) - 4 = 6.
    const double width = std::min(right(a), right(b)) - x;
    const double height = std::min(bottom(a), bottom(b)) - y;
    out.set(x, y, toSize(width), toSize(height));
    return true;
}

} // namespace OrvikOnline
