// In-place, non-recursive quicksort of script values (array sort methods).
#pragma once

#include "vezudozu/runtime/vez_value.h"

// > 0 when a must come after b.
typedef int (*vez_CompareFunc)(const vez_Variable *a, const vez_Variable *b, void *userData);

void vez_QuickSort(vez_Variable *items, int64_t count, vez_CompareFunc compare, void *userData);
