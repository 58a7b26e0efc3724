// The array sorts: by the engine's comparison, by a script comparator, and
// by a parallel array of numbers.
//
// A comparison may run a script ("__compare" or the comparator itself) that
// changes the array. The sort therefore works on a private, counted copy of
// the items and writes the order back only when the array still holds
// exactly the items it held before; otherwise it stops with a warning and
// leaves the array as the script left it.
//
// Sorting runs under the run deadline (vez_native_steps.h): a script stopped
// meanwhile ends the sort, which then leaves the array as it was and
// returns nothing.
#include <cmath>
#include <cstring>

#include "vezudozu/lib/core/vez_array_methods.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_sort.h"
#include "vezudozu/vm/vez_native_steps.h"

using namespace vez_corelib;

namespace {

struct SortState {
    vez_Context *C;
    bool reverse;
    vez_Variable comparator;  // VT_NULL: the engine's comparison
    bool failed;              // the comparator was aborted, or the script stopped
    vez_NativeSteps steps;
};

int engineCompare(const vez_Variable *a, const vez_Variable *b, void *user)
{
    auto *s = static_cast<SortState *>(user);
    if (!s->steps.mayGoOn(s->C)) {
        s->failed = true;
        return VEZ_SORT_STOP;
    }
    if (s->reverse) {
        const vez_Variable *t = a;
        a = b;
        b = t;
    }
    // Two integers (the usual sort) are ordered here as vez_Compare orders
    // them, without the call.
    if (a->type == VT_INT && b->type == VT_INT)
        return a->u.i == b->u.i ? 0 : (a->u.i < b->u.i ? -1 : 1);
    return vez_Compare(s->C, a, b);
}

int customCompare(const vez_Variable *a, const vez_Variable *b, void *user)
{
    auto *s = static_cast<SortState *>(user);
    if (s->failed || !s->steps.mayGoOn(s->C)) {
        s->failed = true;
        return VEZ_SORT_STOP;
    }
    vez_Context *C = s->C;
    if (s->reverse) {
        const vez_Variable *t = a;
        a = b;
        b = t;
    }
    vez_PushVariable(C, &s->comparator);
    vez_PushVariable(C, a);
    vez_PushVariable(C, b);
    const int results = vez_XFCall(C, 2, 0);
    if (C->flags & VEZ_CTX_ABORTED)
        s->failed = true;
    double r = 0;
    if (results > 0)
        r = vez_GetReal(C, -1);
    if (results > 0)
        vez_Pop(C, results);
    if (r < 0)
        return -1;
    return r == 0 ? 0 : 1;  // NaN counts as 1
}

// Sorts a counted copy of the items and writes it back when the array did
// not change meanwhile. 1 when sorted, 0 after a warning.
int sortItems(vez_Context *C, vez_ArrayData *data, SortState *state, vez_CompareFunc compare)
{
    const int32_t n = data->size;
    if (n < 2)
        return 1;
    const size_t bytes = sizeof(vez_Variable) * static_cast<size_t>(n);
    auto *before = static_cast<vez_Variable *>(vez_Alloc(C, bytes));
    auto *work = static_cast<vez_Variable *>(vez_Alloc(C, bytes));
    std::memcpy(static_cast<void *>(before), data->items, bytes);
    std::memcpy(static_cast<void *>(work), data->items, bytes);
    for (int32_t i = 0; i < n; ++i)
        vez_AddRef(work[i]);

    vez_QuickSort(work, n, compare, state);

    const bool unchanged = data->size == n && std::memcmp(before, data->items, bytes) == 0;
    if (unchanged && !state->failed)
        std::memcpy(static_cast<void *>(data->items), work, bytes);
    // The array holds its own reference to each of these items.
    for (int32_t i = 0; i < n; ++i)
        vez_ReleaseValue(C, &work[i]);
    vez_Free(C, work);
    vez_Free(C, before);
    if (!unchanged && !state->steps.stopped()) {
        vez_Msg(C, VEZ_WARNING, "array was changed while it was being sorted");
        return 0;
    }
    return state->failed ? 0 : 1;
}

// Pairs of the mapped sort travel in vez_Variable slots so that the same
// quicksort orders them: the key in the payload, the old index in the tag.
struct MappedState {
    vez_Context *C;
    bool reverse;
    vez_NativeSteps steps;
};

int mappedCompare(const vez_Variable *a, const vez_Variable *b, void *user)
{
    auto *state = static_cast<MappedState *>(user);
    if (!state->steps.mayGoOn(state->C))
        return VEZ_SORT_STOP;
    const bool reverse = state->reverse;
    const double ka = reverse ? b->u.r : a->u.r;
    const double kb = reverse ? a->u.r : b->u.r;
    if (ka < kb)
        return -1;
    if (kb < ka)
        return 1;
    return 0;
}

} // namespace

int vez_ArraySort(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.sort", &self);
    int reverse = 0;
    if (!data || !vez_LoadArgs(C, "|b", &reverse))
        return 0;
    SortState state = {C, reverse != 0, vez_MakeNull(), false, {}};
    if (!sortItems(C, data, &state, engineCompare))
        return 0;
    return vez_ArrayMethodReturnSelf(C, &self);
}

int vez_ArraySortCustom(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.sort_custom", &self);
    vez_Variable comparator = vez_MakeNull();
    int reverse = 0;
    if (!data || !vez_LoadArgs(C, "?p<v|b", &comparator, &reverse))
        return 0;
    SortState state = {C, reverse != 0, comparator, false, {}};
    if (!sortItems(C, data, &state, customCompare))
        return 0;
    return vez_ArrayMethodReturnSelf(C, &self);
}

int vez_ArraySortMapped(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.sort_mapped", &self);
    int mapCount = 0;
    vez_Variable mapping = vez_MakeNull();
    int reverseFlag = 0;
    if (!data || !vez_LoadArgs(C, "a<v|b", &mapCount, &mapping, &reverseFlag))
        return 0;
    const int32_t n = data->size;
    if (mapCount != n)
        return vez_Msg(C, VEZ_WARNING, "array sizes must match");
    if (n == 0)
        return vez_ArrayMethodReturnSelf(C, &self);
    const size_t bytes = sizeof(vez_Variable) * static_cast<size_t>(n);
    auto *pairs = static_cast<vez_Variable *>(vez_Alloc(C, bytes));
    MappedState state = {C, reverseFlag != 0, {}};
    for (int32_t i = 0; i < n; ++i) {
        if (!state.steps.mayGoOn(C)) {
            vez_Free(C, pairs);
            return 0;
        }
        if (!vez_PushIndexInt(C, &mapping, i)) {
            vez_Pop(C, 1);
            vez_Free(C, pairs);
            return vez_Msg(C, VEZ_WARNING, "error in mapping array");
        }
        pairs[i].type = static_cast<uint32_t>(i);
        pairs[i].u.r = vez_GetReal(C, -1);
        vez_Pop(C, 1);
    }
    vez_QuickSort(pairs, n, mappedCompare, &state);
    if (state.steps.stopped()) {
        vez_Free(C, pairs);
        return 0;
    }
    if (data->size != n) {
        vez_Free(C, pairs);
        return vez_Msg(C, VEZ_WARNING, "array sizes must match");
    }
    auto *old = static_cast<vez_Variable *>(vez_Alloc(C, bytes));
    std::memcpy(static_cast<void *>(old), data->items, bytes);
    for (int32_t i = 0; i < n; ++i)
        data->items[i] = old[pairs[i].type];
    vez_Free(C, old);
    vez_Free(C, pairs);
    return vez_ArrayMethodReturnSelf(C, &self);
}
