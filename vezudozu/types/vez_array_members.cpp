// The member table of arrays: size, capacity, first and last.
#include <cstddef>

#include "vezudozu/types/vez_array.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/vm/vez_index.h"

namespace {

// Pushes the first item and returns 1. On an empty array nothing is pushed, and the result is
// whatever vez_Msg returns for the warning.
int getFirst(vez_Context *C, vez_Object *obj)
{
    vez_ArrayData *data = vez_GetArrayData(obj);
    if (data->size == 0)
        return vez_Msg(C, VEZ_WARNING, "array is empty, cannot get first item");
    const vez_Variable item = data->items[0];
    vez_PushVariable(C, &item);
    return 1;
}

int getLast(vez_Context *C, vez_Object *obj)
{
    vez_ArrayData *data = vez_GetArrayData(obj);
    if (data->size == 0)
        return vez_Msg(C, VEZ_WARNING, "array is empty, cannot get last item");
    const vez_Variable item = data->items[data->size - 1];
    vez_PushVariable(C, &item);
    return 1;
}

// The new value is stack item 0 here, while index writes take it from item 1; it replaces the
// first slot and the setter returns 0. An empty array warns and is left unchanged.
int setFirst(vez_Context *C, vez_Object *obj)
{
    vez_ArrayData *data = vez_GetArrayData(obj);
    if (data->size == 0)
        return vez_Msg(C, VEZ_WARNING, "array is empty, cannot set first item");
    vez_AssignValue(C, &data->items[0], vez_PeekStackItem(C, 0));
    return 0;
}

int setLast(vez_Context *C, vez_Object *obj)
{
    vez_ArrayData *data = vez_GetArrayData(obj);
    if (data->size == 0)
        return vez_Msg(C, VEZ_WARNING, "array is empty, cannot set last item");
    vez_AssignValue(C, &data->items[data->size - 1], vez_PeekStackItem(C, 0));
    return 0;
}

} // namespace

// Each entry gives the name, its length, the kind, flags, an offset or a getter, and a setter.
// size and capacity are read-only and are read at their offsets in vez_ArrayData; the entry with a
// null name ends the table.
extern const vez_MemberDef vez_ArrayMembers[5] = {
    {"size", 4, VEZ_MEMBER_INT32, VEZ_MEMBER_NOWRITE, {.offset = offsetof(vez_ArrayData, size)}, nullptr},
    {"capacity", 8, VEZ_MEMBER_INT32, VEZ_MEMBER_NOWRITE, {.offset = offsetof(vez_ArrayData, capacity)}, nullptr},
    {"first", 5, VEZ_MEMBER_ACCESSOR, 0, {.getter = getFirst}, setFirst},
    {"last", 4, VEZ_MEMBER_ACCESSOR, 0, {.getter = getLast}, setLast},
    {nullptr, 0, 0, 0, {.offset = 0}, nullptr},
};
