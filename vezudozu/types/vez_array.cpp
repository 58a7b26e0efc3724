// Array storage: reserve, clear, insert, erase, creation from stack items
// and appending. Items are moved as raw 16-byte values inside the storage;
// reference counts change only where a value is copied in or released.
#include "vezudozu/types/vez_array.h"

#include <cstring>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_msg.h"

namespace {

// Makes room for `count` more items, growing to max(needed, 2 x capacity).
void growFor(vez_Context *C, vez_ArrayData *data, int32_t count)
{
    const int64_t needed = static_cast<int64_t>(data->size) + count;
    if (needed <= data->capacity)
        return;
    // The size is a 32-bit count: more items could never be addressed.
    if (needed > INT32_MAX)
        vez_OutOfMemory(static_cast<size_t>(needed) * sizeof(vez_Variable));
    int64_t twice = static_cast<int64_t>(data->capacity) * 2;
    int64_t target = twice > needed ? twice : needed;
    if (target > INT32_MAX)
        target = INT32_MAX;
    vez_ArrayReserve(C, data, static_cast<int32_t>(target));
}

} // namespace

void vez_ArrayReserve(vez_Context *C, vez_ArrayData *data, int32_t n)
{
    if (data->capacity >= n)
        return;
    // What the array had is read before allocating: an allocation over the
    // memory budget reports, and the report reaches the host.
    const int32_t had = data->capacity;
    vez_Variable *const old = data->items;
    const size_t bytes = sizeof(vez_Variable) * static_cast<size_t>(n);
    if (vez_ArrayItemsAreInline(data)) {
        // The storage in the object's block stays there, unused.
        auto *items = static_cast<vez_Variable *>(vez_Alloc(C, bytes));
        std::memcpy(static_cast<void *>(items), old, sizeof(vez_Variable) * static_cast<size_t>(had));
        data->items = items;
    } else {
        data->items = static_cast<vez_Variable *>(vez_Realloc(C, old, bytes));
    }
    for (int32_t i = had; i < n; ++i)
        data->items[i] = vez_MakeNull();
    data->capacity = n;
}

void vez_ArrayClear(vez_Context *C, vez_ArrayData *data)
{
    if (data->size > 0)
        vez_ArrayEraseRange(C, data, 0, data->size - 1);
}

void vez_ArrayInsertFromStack(vez_Context *C, vez_ArrayData *data, int32_t position, int first)
{
    const int size = vez_StackSize(C);
    const int absFirst = first < 0 ? size + first : first;
    if (absFirst < 0 || absFirst >= size)
        return;
    const int32_t count = size - absFirst;
    growFor(C, data, count);
    vez_Variable *items = data->items;
    if (position < data->size)  // appending moves nothing
        std::memmove(static_cast<void *>(items + position + count), items + position,
                     sizeof(vez_Variable) * static_cast<size_t>(data->size - position));
    const vez_Variable *src = C->frameBase + absFirst;
    for (int32_t i = 0; i < count; ++i) {
        items[position + i] = src[i];
        vez_AddRef(src[i]);
    }
    data->size += count;
}

void vez_ArrayInsertValue(vez_Context *C, vez_ArrayData *data, int32_t position, const vez_Variable *value)
{
    // Copy first: the value may live in this array's storage, which can move.
    const vez_Variable v = *value;
    growFor(C, data, 1);
    vez_Variable *items = data->items;
    if (position < data->size)
        std::memmove(static_cast<void *>(items + position + 1), items + position,
                     sizeof(vez_Variable) * static_cast<size_t>(data->size - position));
    items[position] = v;
    vez_AddRef(v);
    data->size += 1;
}

void vez_ArrayEraseRange(vez_Context *C, vez_ArrayData *data, int32_t from, int32_t to)
{
    // Take the items out first, then release them: a destructor that runs
    // during a release then sees a consistent array.
    const int32_t count = to - from + 1;
    vez_Variable local[8];
    vez_Variable *taken = count <= 8 ? local
                                      : static_cast<vez_Variable *>(
                                            vez_Alloc(C, sizeof(vez_Variable) * static_cast<size_t>(count)));
    std::memcpy(static_cast<void *>(taken), data->items + from, sizeof(vez_Variable) * static_cast<size_t>(count));
    std::memmove(static_cast<void *>(data->items + from), data->items + to + 1,
                 sizeof(vez_Variable) * static_cast<size_t>(data->size - to - 1));
    data->size -= count;
    for (int32_t i = data->size; i < data->size + count; ++i)
        data->items[i] = vez_MakeNull();
    for (int32_t i = 0; i < count; ++i)
        vez_ReleaseValue(C, &taken[i]);
    if (taken != local)
        vez_Free(C, taken);
}

vez_ArrayData *vez_NewArray(vez_Context *C, vez_Variable *out, int32_t size, int32_t capacity)
{
    if (capacity < size)
        capacity = size;
    // A small array keeps its items in its object's block: one allocation.
    const int32_t inlineItems = capacity > 0 && capacity <= VEZ_ARRAY_INLINE_MAX ? capacity : 0;
    vez_Object *o = vez_NewObject(C, out, nullptr, &vez_ArrayInterface,
                                  static_cast<uint32_t>(sizeof(vez_ArrayData) +
                                                        sizeof(vez_Variable) * static_cast<size_t>(inlineItems)));
    auto *data = vez_GetArrayData(o);
    data->size = 0;
    data->capacity = 0;
    data->items = nullptr;
    if (inlineItems) {
        data->items = reinterpret_cast<vez_Variable *>(data + 1);
        for (int32_t i = 0; i < inlineItems; ++i)
            data->items[i] = vez_MakeNull();
        data->capacity = inlineItems;
    } else if (capacity > 0) {
        vez_ArrayReserve(C, data, capacity);
    }
    data->size = size;
    const vez_Variable &meta = C->shared->arrayInterface;
    if (meta.type == VT_OBJECT)
        vez_SetMetaobject(C, o, meta.u.o);
    return data;
}

int vez_CreateArray(vez_Context *C, vez_Variable *out, int32_t count)
{
    if (count < 0) {
        // -count is at most 2^31: INT32_MIN would not negate.
        const int32_t capacity = count == INT32_MIN ? INT32_MAX : -count;
        vez_NewArray(C, out, 0, capacity);
        return 1;
    }
    const int have = vez_StackSize(C);
    if (have < count) {
        vez_Msg(C, VEZ_APIERR, "vez_CreateArray: not enough items on stack (need at least %d, got %d)", count,
                have);
        return 0;
    }
    vez_ArrayData *data = vez_NewArray(C, out, count, count);
    const vez_Variable *src = C->top - count;
    for (int32_t i = 0; i < count; ++i) {
        data->items[i] = src[i];
        vez_AddRef(src[i]);
    }
    vez_Pop(C, count);
    return 1;
}

void vez_ArrayPush(vez_Context *C, vez_Variable *array, int32_t count)
{
    if (!vez_IsArrayVar(*array)) {
        vez_Msg(C, VEZ_APIERR, "vez_ArrayPush: variable is not an array");
        return;
    }
    const int have = vez_StackSize(C);
    if (count < 0 || have < count) {
        vez_Msg(C, VEZ_APIERR, "vez_ArrayPush: too few items on stack (need: %d, got: %d)", count, have);
        return;
    }
    if (count == 0)
        return;
    vez_ArrayData *data = vez_GetArrayData(array->u.o);
    vez_ArrayInsertFromStack(C, data, data->size, have - count);
    vez_Pop(C, count);
}
