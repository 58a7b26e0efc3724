// Non-recursive quicksort: middle pivot, smaller part first, parts of up to
// four items finished by insertion sort. Not stable.
//
// Items that compare equal to the pivot go to the two sides in turn: with
// all of them on one side, as a plain partition puts them, an array of many
// equal items (a thousand zeros, a million flags) takes quadratic time.
// Items that differ from the pivot are partitioned exactly as before, with
// one comparison each.
#include "vezudozu/runtime/vez_sort.h"

namespace {

inline void swapItems(vez_Variable *a, vez_Variable *b)
{
    vez_Variable t = *a;
    *a = *b;
    *b = t;
}

// False when a comparison stopped the sort.
bool insertionSort(vez_Variable *items, int64_t lo, int64_t hi, vez_CompareFunc compare, void *user)
{
    for (int64_t i = lo + 1; i <= hi; ++i) {
        for (int64_t j = i; j > lo; --j) {
            const int order = compare(&items[j - 1], &items[j], user);
            if (order == VEZ_SORT_STOP)
                return false;
            if (order <= 0)
                break;
            swapItems(&items[j - 1], &items[j]);
        }
    }
    return true;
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
        bool equalGoesLeft = false;
        for (int64_t i = lo; i < hi; ++i) {
            const int order = compare(pivot, &items[i], userData);
            if (order == VEZ_SORT_STOP)
                return;
            if (order == 0)
                equalGoesLeft = !equalGoesLeft;
            if (order > 0 || (order == 0 && equalGoesLeft)) {
                swapItems(&items[i], &items[store]);
                ++store;
            }
        }
        swapItems(&items[hi], &items[store]);

        Range left = {lo, store - 1};
        Range right = {store + 1, hi};
        int64_t leftSize = store - lo;
        int64_t rightSize = hi - store;
        if (leftSize <= 4 && !insertionSort(items, left.lo, left.hi, compare, userData))
            return;
        if (rightSize <= 4 && !insertionSort(items, right.lo, right.hi, compare, userData))
            return;
        // Larger part first, so the smaller one is taken next and the stack
        // stays within log2(count) ranges.
        Range pushFirst = leftSize < rightSize ? right : left;
        Range pushSecond = leftSize < rightSize ? left : right;
        const Range parts[2] = {pushFirst, pushSecond};
        for (const Range &part : parts) {
            if (part.hi - part.lo + 1 <= 4)
                continue;
            if (depth == 64) {
                if (!insertionSort(items, part.lo, part.hi, compare, userData))
                    return;
                continue;
            }
            stack[depth++] = part;
        }
    }
}
