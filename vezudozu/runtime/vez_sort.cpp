// Non-recursive quicksort: middle pivot, smaller part first, parts of up to
// four items finished by insertion sort. Not stable.
#include "vezudozu/runtime/vez_sort.h"

namespace {

inline void swapItems(vez_Variable *a, vez_Variable *b)
{
    vez_Variable t = *a;
    *a = *b;
    *b = t;
}

void insertionSort(vez_Variable *items, int64_t lo, int64_t hi, vez_CompareFunc compare, void *user)
{
    for (int64_t i = lo + 1; i <= hi; ++i)
        for (int64_t j = i; j > lo && compare(&items[j - 1], &items[j], user) > 0; --j)
            swapItems(&items[j - 1], &items[j]);
}

} // namespace

void vez_QuickSort(vez_Variable *items, int64_t count, vez_CompareFunc compare, void *userData)
{
    if (count <= 1)
        return;
    struct Range {
        int64_t lo, hi;
    };
    Range stack[64];
    int depth = 0;
    stack[depth++] = {0, count - 1};
    while (depth > 0) {
        Range r = stack[--depth];
        int64_t lo = r.lo, hi = r.hi;
        swapItems(&items[lo + (hi - lo) / 2], &items[hi]);
        vez_Variable *pivot = &items[hi];
        int64_t store = lo;
        for (int64_t i = lo; i < hi; ++i) {
            if (compare(pivot, &items[i], userData) > 0) {
                swapItems(&items[i], &items[store]);
                ++store;
            }
        }
        swapItems(&items[hi], &items[store]);

        Range left = {lo, store - 1};
        Range right = {store + 1, hi};
        int64_t leftSize = store - lo;
        int64_t rightSize = hi - store;
        if (leftSize <= 4)
            insertionSort(items, left.lo, left.hi, compare, userData);
        if (rightSize <= 4)
            insertionSort(items, right.lo, right.hi, compare, userData);
        // Larger part first, so the smaller one is taken next and the stack
        // stays within log2(count) ranges.
        Range pushFirst = leftSize < rightSize ? right : left;
        Range pushSecond = leftSize < rightSize ? left : right;
        const Range parts[2] = {pushFirst, pushSecond};
        for (const Range &part : parts) {
            if (part.hi - part.lo + 1 <= 4)
                continue;
            if (depth == 64) {
                insertionSort(items, part.lo, part.hi, compare, userData);
                continue;
            }
            stack[depth++] = part;
        }
    }
}
