// In-place, non-recursive quicksort of script values (array sort methods).
#pragma once

#include <climits>

#include "vezudozu/runtime/vez_value.h"

// > 0 when a must come after b. VEZ_SORT_STOP ends the sort at once: the
// items are left in some order, each still there once.
typedef int (*vez_CompareFunc)(const vez_Variable *a, const vez_Variable *b, void *userData);

constexpr int VEZ_SORT_STOP = INT_MIN;

void vez_QuickSort(vez_Variable *items, int64_t count, vez_CompareFunc compare, void *userData);
