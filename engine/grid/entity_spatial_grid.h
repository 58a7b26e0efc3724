// The uniform grid of hash sets that indexes the entities of a level or
// world map, the signs and links of a level, and the levels of a world map.
//
// A thin typed face over SpatialGridCore: items are kept as ISpatialMapItem
// pointers and handed back as T, which must derive from ISpatialMapItem.
// The grid never owns its items. Its area is fixed at construction; an
// owner whose area changes makes a new grid and inserts its items again.
#pragma once

#include "engine/grid/entity_spatial_map.h"
#include "engine/grid/spatial_grid_core.h"

namespace OrvikOnline {

// The cell size of level grids; world maps index their levels with cells
// of one level (1024 pixels).
inline constexpr int32_t kGridCellSize = 256;

template <typename T>
class EntitySpatialGrid final : public IEntitySpatialMap<T> {
public:
    using typename IEntitySpatialMap<T>::Filter;
    using typename IEntitySpatialMap<T>::Callback;

    EntitySpatialGrid(double x, double y, int32_t width, int32_t height, int32_t cellWidth = kGridCellSize,
                      int32_t cellHeight = kGridCellSize)
        : m_core(x, y, width, height, cellWidth, cellHeight)
    {
    }
    ~EntitySpatialGrid() = default;

    int queryIntoSet(const IRectangle &rect, bool exact, std::unordered_set<T *> &out, Filter filter,
                     uint64_t userData) override
    {
        return m_core.stampedWalk(rect, exact, accepter(filter, userData),
                                  [&](ISpatialMapItem *item) { return out.insert(typed(item)).second ? 1 : 0; });
    }

    int queryIntoList(const IRectangle &rect, bool exact, std::vector<T *> &out, Filter filter,
                      uint64_t userData) override
    {
        return m_core.stampedWalk(rect, exact, accepter(filter, userData), [&](ISpatialMapItem *item) {
            out.push_back(typed(item));
            return 1;
        });
    }

    int forEachInRect(const IRectangle &rect, bool exact, Callback callback, uint64_t userData) override
    {
        return m_core.stampedWalk(rect, exact, accepter(nullptr, 0),
                                  [&](ISpatialMapItem *item) { return callback(typed(item), userData) ? 1 : 0; });
    }

    T *findFirst(const IRectangle &rect, bool exact, Filter filter, uint64_t userData) override
    {
        return typed(m_core.findFirst(rect, exact, accepter(filter, userData)));
    }

    T *findAt(double x, double y) override { return typed(m_core.findAt(x, y)); }
    void insert(T *item) override { m_core.insert(item); }
    void remove(T *item) override { m_core.remove(item); }
    void update(T *item) override { m_core.update(item); }

    const SpatialGridCore &core() const { return m_core; }
    bool holds(const T *item) const { return item->grid() == &m_core; }

private:
    static T *typed(ISpatialMapItem *item) { return static_cast<T *>(item); }
    static auto accepter(Filter filter, uint64_t userData)
    {
        return [filter, userData](ISpatialMapItem *item) { return !filter || filter(typed(item), userData); };
    }

    SpatialGridCore m_core;
};

}  // namespace OrvikOnline
