// The base of everything a spatial grid indexes (entities, signs and links,
// levels): a rectangle plus the bookkeeping that the one grid the item is
// in keeps on it. Only the grid reads and writes these fields.
#pragma once

#include "core/util/rectangle.h"

#include <cstdint>

namespace OrvikOnline {

class ISpatialMapItem : public IRectangle {
public:
    // The cells the item occupies, ends exclusive; all 0 outside a grid.
    int32_t cellX0 = 0;
    int32_t cellY0 = 0;
    int32_t cellX1 = 0;
    int32_t cellY1 = 0;
    bool inGrid = false;
    // The stamp of the last query that reported or passed over the item.
    uint64_t queryStamp = 0;
};

} // namespace OrvikOnline
