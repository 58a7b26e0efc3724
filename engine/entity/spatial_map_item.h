// The base of everything a spatial grid indexes lives with the grids, which
// keep its bookkeeping private and let items and grids release each other.
#pragma once

#include "engine/grid/spatial_map_item.h"
