// The level things that never move: signs and links. They live in their
// level's static grid, are owned by the level, and are told apart by kind.
#pragma once

#include "engine/grid/spatial_map_item.h"

#include <cstdint>

namespace OrvikOnline {

enum StaticKind : int32_t {
    STATIC_KIND_SIGN = 7,
    STATIC_KIND_LINK = 8,
};

class StaticLevelEntity : public ISpatialMapItem {
public:
    StaticLevelEntity(double x, double y, int32_t width, int32_t height)
        : m_x(x), m_y(y), m_width(width), m_height(height)
    {
    }
    StaticLevelEntity(const StaticLevelEntity &) = delete;
    StaticLevelEntity &operator=(const StaticLevelEntity &) = delete;

    double getX() const override { return m_x; }
    double getY() const override { return m_y; }
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    // Static things are placed by their level only (moveBy).
    void set(double, double, int32_t, int32_t) override {}
    virtual StaticKind getStaticKind() const = 0;

    // Shifts the thing with its level (a level placed in a world map); the
    // caller inserts it into the level's new grid afterwards.
    void moveBy(double dx, double dy)
    {
        m_x += dx;
        m_y += dy;
    }

private:
    double m_x;
    double m_y;
    int32_t m_width;
    int32_t m_height;
};

}  // namespace OrvikOnline
