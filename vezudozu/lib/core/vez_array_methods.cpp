// The array method table and the array interface object that carries it,
// with the methods that add, remove, select and reorder items.
#include "vezudozu/lib/core/vez_array_methods.h"

#include <climits>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/lib/core/vez_corelib_random.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/vm/vez_native_steps.h"

using namespace vez_corelib;

// This is the slow path taken when the header's quick check fails. vez_UnlockThis reports whether
// the call was a method call, which shapes the error wording. The array must then be frame item 0,
// and vez_TakeThis removes it from the frame so item 0 becomes the first real argument.
vez_ArrayData *vez_ArrayMethodBeginGeneral(vez_Context *C, const char *name, vez_Variable *self)
{
    vez_SetFuncName(C, name);
    const int asMethod = vez_UnlockThis(C);
    // An empty frame or a non-array is reported as argument 0; callers see nullptr and return 0
    // results.
    if (frameSize(C) < 1 || !vez_IsArrayVar(C->frameBase[0])) {
        vez_ArgError(C, 0, asMethod, "array", "");
        return nullptr;
    }
    *self = C->frameBase[0];
    vez_TakeThis(C);
    return vez_GetArrayData(self->u.o);
}

int vez_ArrayMethodReturnSelf(vez_Context *C, const vez_Variable *self)
{
    const vez_Variable copy = *self;
    // Plain items leave without a release; anything counted goes the
    // general way, top first as before.
    vez_Variable *base = C->frameBase;
    // For example, with frame [obj, 5, 7] the 7 and the 5 are nulled off directly, and then
    // vez_Pop(1) releases obj.
    while (C->top > base && !vez_IsCountedType(C->top[-1].type))
        *--C->top = vez_MakeNull();
    if (C->top > base)
        vez_Pop(C, frameSize(C));
    vez_ReserveStack(C, 1);
    // The reference is added after the pops, which is safe because the array stays held below the
    // frame throughout.
    vez_AddRef(copy);
    *C->top++ = copy;
    return 1;
}

namespace {

int arrayPush(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.push", &self);
    if (!data)
        return 0;
    // For example, with size 3 and capacity 4, push(x) moves x's reference into index 3 without an
    // AddRef. Its slot then receives self with a new reference, which becomes the one result.
    if (frameSize(C) == 1 && data->size < data->capacity) {
        // One item with room for it: its reference moves from the stack
        // into the array, which leaves the frame empty for the result.
        vez_Variable *slot = C->frameBase;
        data->items[data->size++] = *slot;
        *slot = self;
        vez_AddRef(self);
        return 1;
    }
    // With no arguments the array is returned unchanged. Otherwise every argument is appended in
    // order; the trailing 0 here and the 1 in arrayInsert match where the items begin in the
    // frame.
    if (frameSize(C) > 0)
        vez_ArrayInsertFromStack(C, data, data->size, 0);
    return vez_ArrayMethodReturnSelf(C, &self);
}

int arrayPop(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.pop", &self);
    if (!data)
        return 0;
    if (data->size == 0)
        return vez_Msg(C, VEZ_WARNING, "array is empty, cannot pop");
    // The item's reference moves from the array to the stack: the slot is nulled and the size
    // lowered without a release, and pushOwned takes it over.
    vez_Variable item = data->items[data->size - 1];
    data->items[data->size - 1] = vez_MakeNull();
    data->size--;
    pushOwned(C, &item);
    return 1;
}

int arrayShift(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.shift", &self);
    if (!data)
        return 0;
    if (data->size == 0)
        return vez_Msg(C, VEZ_WARNING, "array is empty, cannot shift");
    const vez_Variable item = data->items[0];
    // The item is pushed before the erase, so the stack holds it by the time vez_ArrayEraseRange
    // drops the array's copy.
    vez_PushVariable(C, &item);
    vez_ArrayEraseRange(C, data, 0, 0);
    return 1;
}

int arrayUnshift(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.unshift", &self);
    if (!data)
        return 0;
    if (frameSize(C) > 0)
        vez_ArrayInsertFromStack(C, data, 0, 0);
    return vez_ArrayMethodReturnSelf(C, &self);
}

int arrayInsert(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.insert", &self);
    int64_t position = 0;
    if (!data || !vez_LoadArgs(C, "i?v", &position))
        return 0;
    // A negative position counts back from one past the end. With size 3, -1 gives 3 (append), -4
    // gives 0, and -5 is out of bounds.
    if (position < 0)
        position += static_cast<int64_t>(data->size) + 1;
    if (position < 0 || position > data->size)
        return vez_Msg(C, VEZ_WARNING, "index out of bounds");
    vez_ArrayInsertFromStack(C, data, static_cast<int32_t>(position), 1);
    return vez_ArrayMethodReturnSelf(C, &self);
}

// Index below 0 counts from the end once; false (reported) when outside.
bool resolveEraseIndex(vez_Context *C, const vez_ArrayData *data, int64_t *index)
{
    // For example, with size 5, -1 gives 4, while -6 gives -1 and is reported.
    if (*index < 0)
        *index += data->size;
    if (*index < 0 || *index >= data->size) {
        vez_Msg(C, VEZ_WARNING, "index out of bounds");
        return false;
    }
    return true;
}

int arrayErase(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.erase", &self);
    int64_t first = 0;
    int64_t last = 0;
    if (!data || !vez_LoadArgs(C, "i|i", &first, &last))
        return 0;
    if (!resolveEraseIndex(C, data, &first))
        return 0;
    // A missing or null second argument erases one item. Otherwise the range is inclusive, so
    // erase(1, 3) on five items removes indices 1, 2 and 3.
    if (argOrNull(C, 1).type == VT_NULL) {
        last = first;
    } else {
        if (!resolveEraseIndex(C, data, &last))
            return 0;
        if (last < first)
            return vez_Msg(C, VEZ_WARNING, "after resolving, index #1 must be smaller or equal than index #2");
    }
    vez_ArrayEraseRange(C, data, static_cast<int32_t>(first), static_cast<int32_t>(last));
    return vez_ArrayMethodReturnSelf(C, &self);
}

int arrayPart(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.part", &self);
    int32_t start = 0;
    int32_t count = INT32_MAX;
    if (!data || !vez_LoadArgs(C, "l|l", &start, &count))
        return 0;
    if (count < 0)
        return vez_Msg(C, VEZ_WARNING, "argument 2 (count) cannot be negative");
    int64_t from = start;
    if (from < 0)
        from += data->size;
    // The end is computed in 64 bits. A sum past INT32_MAX, as with the default count, is cut to
    // the size; for example, start 2 on 10 items gives end 10.
    int64_t end = from + count;
    if (end > INT32_MAX)
        end = data->size;  // the 32-bit sum would overflow
    vez_Variable result;
    vez_ArrayData *dst = vez_NewArray(C, &result, 0, 0);
    vez_NativeSteps steps;
    // The result is empty when the start lies past the last item or the end is at or below 0. For
    // example, part(-7, 3) on 5 items gives from = -2 and end = 1, so lo = 0, hi = 1 and one item
    // is copied.
    if (from < data->size && end > 0) {
        const int32_t lo = static_cast<int32_t>(from < 0 ? 0 : from);
        const int32_t hi = static_cast<int32_t>(end < data->size ? end : data->size);
        vez_ArrayReserve(C, dst, hi - lo);
        for (int32_t i = lo; i < hi && steps.mayGoOn(C); ++i) {
            dst->items[dst->size] = data->items[i];
            vez_AddRef(dst->items[dst->size]);
            dst->size++;
        }
    }
    // A stop requested during the copy releases the partly filled result and returns no value.
    if (steps.stopped()) {
        vez_ReleaseValue(C, &result);
        return 0;
    }
    pushOwned(C, &result);
    return 1;
}

int arrayClear(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.clear", &self);
    if (!data)
        return 0;
    vez_ArrayClear(C, data);
    return vez_ArrayMethodReturnSelf(C, &self);
}

int arrayReverse(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.reverse", &self);
    if (!data || !vez_LoadArgs(C, "."))
        return 0;
    // Items are swapped in place, so no reference counts change.
    for (int32_t i = 0, j = data->size - 1; i < j; ++i, --j) {
        const vez_Variable t = data->items[i];
        data->items[i] = data->items[j];
        data->items[j] = t;
    }
    return vez_ArrayMethodReturnSelf(C, &self);
}

int arrayResize(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.resize", &self);
    int32_t size = 0;
    if (!data || !vez_LoadArgs(C, "l", &size))
        return 0;
    if (size < 0)
        return vez_Msg(C, VEZ_WARNING, "argument 1 (size) must be bigger than or equal to 0");
    // The capacity check runs only when growing past the current capacity; shrinking never fails
    // it.
    if (size > data->capacity && !mayHoldItems(C, size))
        return 0;
    vez_ArrayReserve(C, data, size);
    // A script stopped meanwhile leaves the array at the size reached.
    vez_NativeSteps steps;
    // Shrinking releases items from the end one at a time, and each step checks for a stop
    // request.
    while (data->size > size && steps.mayGoOn(C)) {
        // Out of the array first: the released item's destructor sees a
        // consistent array.
        vez_Variable last = data->items[data->size - 1];
        data->items[data->size - 1] = vez_MakeNull();
        data->size--;
        vez_ReleaseValue(C, &last);
    }
    // Growing fills the new slots with null.
    while (data->size < size && steps.mayGoOn(C)) {
        if (data->size >= data->capacity)
            vez_ArrayReserve(C, data, size);
        data->items[data->size++] = vez_MakeNull();
    }
    if (steps.stopped())
        return 0;
    return vez_ArrayMethodReturnSelf(C, &self);
}

int arrayReserve(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.reserve", &self);
    int32_t count = 0;
    if (!data || !vez_LoadArgs(C, "l", &count))
        return 0;
    if (count < 0)
        return vez_Msg(C, VEZ_WARNING, "argument 1 (size) must be bigger than or equal to 0");
    if (count > data->capacity && !mayHoldItems(C, count))
        return 0;
    vez_ArrayReserve(C, data, count);
    return vez_ArrayMethodReturnSelf(C, &self);
}

int arrayRandom(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.random", &self);
    int32_t count = 0;
    if (!data || !vez_LoadArgs(C, "l", &count))
        return 0;
    if (count < 0)
        return vez_Msg(C, VEZ_WARNING, "argument 1 (count) cannot be negative");
    // The count is checked even when the array is empty and nothing will be picked.
    if (!mayHoldItems(C, count))
        return 0;
    vez_Variable result;
    vez_ArrayData *dst = vez_NewArray(C, &result, 0, 0);
    // Nothing can be picked from an empty array: the result stays empty.
    vez_NativeSteps steps;
    if (data->size > 0) {
        vez_ArrayReserve(C, dst, count);
        for (int32_t k = 0; k < count && steps.mayGoOn(C); ++k) {
            // Picks are made with replacement, so duplicates can occur. For example, random(5) on
            // three items gives five items, each one of the three.
            dst->items[dst->size] = data->items[vez_Rand() % data->size];
            vez_AddRef(dst->items[dst->size]);
            dst->size++;
        }
    }
    if (steps.stopped()) {
        vez_ReleaseValue(C, &result);
        return 0;
    }
    pushOwned(C, &result);
    return 1;
}

int arrayShuffle(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.shuffle", &self);
    if (!data || !vez_LoadArgs(C, "."))
        return 0;
    // This is a Fisher-Yates shuffle from the end, with j drawn from 0..k. An array of 0 or 1
    // items is left as it is.
    for (int32_t k = data->size - 1; k >= 1; --k) {
        const int32_t j = vez_Rand() % (k + 1);
        const vez_Variable t = data->items[k];
        data->items[k] = data->items[j];
        data->items[j] = t;
    }
    return vez_ArrayMethodReturnSelf(C, &self);
}

// The constructor behind a call of the global `array`: item 0 is the
// called object, the rest become the items.
int arrayCall(vez_Context *C)
{
    vez_SetFuncName(C, "array");
    // For example, array(1, 2, 3) arrives with frame size 4, so count is 3. An empty frame gives
    // count 0.
    const int32_t count = frameSize(C) > 0 ? frameSize(C) - 1 : 0;
    vez_Variable result;
    vez_ArrayData *data = vez_NewArray(C, &result, count, count);
    for (int32_t i = 0; i < count; ++i) {
        // Item i comes from frame slot i + 1 and is stored as a counted copy, so the frame keeps
        // its own references.
        data->items[i] = C->frameBase[i + 1];
        vez_AddRef(data->items[i]);
    }
    pushOwned(C, &result);
    return 1;
}

struct MethodEntry {
    const char *name;
    vez_CFunc fn;
};

// Every slot is filled, so the null-name check in vez_MakeArrayInterface would only end the loop
// early at an unset slot.
const MethodEntry arrayMethods[20] = {
    {"push", arrayPush},
    {"pop", arrayPop},
    {"shift", arrayShift},
    {"unshift", arrayUnshift},
    {"insert", arrayInsert},
    {"erase", arrayErase},
    {"part", arrayPart},
    {"clear", arrayClear},
    {"reverse", arrayReverse},
    {"resize", arrayResize},
    {"reserve", arrayReserve},
    {"sort", vez_ArraySort},
    {"sort_custom", vez_ArraySortCustom},
    {"sort_mapped", vez_ArraySortMapped},
    {"find", vez_ArrayFind},
    {"remove", vez_ArrayRemove},
    {"unique", vez_ArrayUnique},
    {"random", arrayRandom},
    {"shuffle", arrayShuffle},
    {"__call", arrayCall},
};

} // namespace


// Each method is stored in a new dict under its name and registered as the symbol "array.<name>".
// The interface is left on the stack as the one result. Meta is enabled on the dict, which also
// holds the "__call" entry for arrayCall.
int vez_MakeArrayInterface(vez_Context *C)
{
    vez_Variable iface;
    vez_VarTable *t = vez_NewDict(C, &iface);
    vez_SetMetaEnabled(C, iface.u.o, true);
    for (const MethodEntry &m : arrayMethods) {
        if (!m.name)
            break;
        vez_Variable key;
        vez_MakeCString(C, &key, m.name);
        const vez_Variable fn = vez_MakeCFunc(m.fn);
        vez_VarTableSet(t, C, key, &fn);
        // The key's own reference is released once the table has been set.
        vez_ReleaseValue(C, &key);
        vez_RegisterSymbol(C, "array.", m.name, &fn);
    }
    pushOwned(C, &iface);
    return 1;
}
