// Rectangles: a position in double precision and a size in whole pixels.
//
// Everything placed in the world is seen through IRectangle; the free
// functions read their arguments only through the virtual getters, so they
// work on any mix of implementers. Negative sizes are kept as given.
#pragma once

#include <cstdint>

namespace OrvikOnline {

class IRectangle {
public:
    virtual ~IRectangle() = default;
    virtual double getX() const = 0;
    virtual double getY() const = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    // Replaces all four values; implementers that cannot be moved this way
    // keep this empty version.
    virtual void set(double x, double y, int32_t width, int32_t height);
};

class Rectangle : public IRectangle {
public:
    Rectangle() = default;
    Rectangle(double x, double y, int32_t width, int32_t height)
        : m_x(x), m_y(y), m_width(width), m_height(height) {}

    double getX() const override { return m_x; }
    double getY() const override { return m_y; }
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    void set(double x, double y, int32_t width, int32_t height) override;

private:
    double m_x = 0.0;
    double m_y = 0.0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// Strict overlap: rectangles sharing only an edge or a corner do not
// overlap, and an empty rectangle overlaps nothing.
bool rectanglesOverlap(const IRectangle &a, const IRectangle &b);

// Inclusive containment: a rectangle contains itself.
bool rectangleContains(const IRectangle &outer, const IRectangle &inner);

// Writes the intersection into `out` (sizes truncated toward zero) and
// returns true. No emptiness test: disjoint rectangles give a zero or
// negative width or height, which callers test themselves.
bool intersectRectangles(const IRectangle &a, const IRectangle &b, IRectangle &out);

} // namespace OrvikOnline
