// What users of a spatial index ask of it: the items in a rectangle (each
// reported once per query), the first item passing a filter, the item at a
// point, and keeping items placed as they move.
//
// A filter or callback is a plain function of (item, user data); the user
// data is an opaque 64-bit value handed through unchanged. A filter or
// callback must not insert or remove items of the map it is called from.
#pragma once

#include "core/util/rectangle.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace OrvikOnline {

template <typename T>
class IEntitySpatialMap {
public:
    using Filter = bool (*)(T *item, uint64_t userData);
    using Callback = bool (*)(T *item, uint64_t userData);

    // Exact: only items that strictly overlap `rect`; otherwise every item
    // of the cells under it. A null filter accepts everything. The result is
    // the number of items added (items already in `out` do not count).
    virtual int queryIntoSet(const IRectangle &rect, bool exact, std::unordered_set<T *> &out, Filter filter,
                             uint64_t userData) = 0;
    // As queryIntoSet, appending to `out` in visiting order.
    virtual int queryIntoList(const IRectangle &rect, bool exact, std::vector<T *> &out, Filter filter,
                              uint64_t userData) = 0;
    // Calls `callback` once for every item the query would add; the result
    // is the number of calls that returned true.
    virtual int forEachInRect(const IRectangle &rect, bool exact, Callback callback, uint64_t userData) = 0;
    virtual T *findFirst(const IRectangle &rect, bool exact, Filter filter, uint64_t userData) = 0;
    virtual T *findAt(double x, double y) = 0;
    virtual void insert(T *item) = 0;
    virtual void remove(T *item) = 0;
    virtual void update(T *item) = 0;

protected:
    ~IEntitySpatialMap() = default;
};

}  // namespace OrvikOnline
