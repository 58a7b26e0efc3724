// Arrays: the script language's growable list of values. The data block
// lives inline in the object; the storage operations here are shared by the
// interpreter, the libraries, unserialization and the game's native code.
#pragma once

#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_value.h"

// Inline data of every array object (16 bytes).
// 0 <= size <= capacity; slots below size each own one reference, spare
// slots hold nothing that is released. An array made with room for at most
// VEZ_ARRAY_INLINE_MAX items keeps them right behind this block, in its
// object's memory (vez_ArrayItemsAreInline): that storage is never freed,
// only left behind when the array grows.
struct vez_ArrayData {
    int32_t size;
    int32_t capacity;
    vez_Variable *items;  // engine memory; null until first allocated
};
static_assert(sizeof(vez_ArrayData) == 16, "array data block is 16 bytes");

// Inline data of an array iterator.
struct vez_ArrayIterData {
    vez_Variable array;   // holds one reference
    int32_t size;         // the array's size when the iterator was made
    int32_t position;     // starts at -1
};

constexpr int32_t VEZ_ARRAY_INLINE_MAX = 4;

inline bool vez_ArrayItemsAreInline(const vez_ArrayData *data)
{
    return static_cast<const void *>(data->items) == static_cast<const void *>(data + 1);
}

extern const vez_ObjInterface vez_ArrayInterface;
extern const vez_ObjInterface vez_ArrayIteratorInterface;

inline vez_ArrayData *vez_GetArrayData(vez_Object *o)
{
    return static_cast<vez_ArrayData *>(o->data);
}
inline bool vez_IsArrayVar(const vez_Variable &v)
{
    return v.type == VT_OBJECT && v.u.o->iface == &vez_ArrayInterface;
}

// Grows the storage to exactly n slots when it holds fewer; never shrinks.
void vez_ArrayReserve(vez_Context *C, vez_ArrayData *data, int32_t n);
// Releases every item in order; capacity and storage stay.
void vez_ArrayClear(vez_Context *C, vez_ArrayData *data);
// Inserts the stack items from index `first` to the top (stack order) at
// `position` (0 <= position <= size), each with a new reference. The stack
// keeps its items. Growth: max(needed, 2 x capacity).
void vez_ArrayInsertFromStack(vez_Context *C, vez_ArrayData *data, int32_t position, int first);
// Inserts one value at `position` with a new reference (same growth rule).
void vez_ArrayInsertValue(vez_Context *C, vez_ArrayData *data, int32_t position, const vez_Variable *value);
// Removes items from..to inclusive (0 <= from <= to < size).
void vez_ArrayEraseRange(vez_Context *C, vez_ArrayData *data, int32_t from, int32_t to);

// A new array object (count 1) in *out with the given size and capacity
// (items null, capacity >= size) and the array interface object as its
// metaobject.
vez_ArrayData *vez_NewArray(vez_Context *C, vez_Variable *out, int32_t size, int32_t capacity);

// count >= 0: an array of the top count stack items (new references), which
// are then popped. count < 0: an empty array with capacity -count.
// 1, or 0 after a level-330 message when the stack is short.
int vez_CreateArray(vez_Context *C, vez_Variable *out, int32_t count);
// Appends the top count stack items to the array and pops them; level-330
// messages (and no change) for a non-array or a short stack.
void vez_ArrayPush(vez_Context *C, vez_Variable *array, int32_t count);

// Generator of the array interface object (a dict of the 20 methods with
// metamethods on), for vez_PushInterface.
int vez_MakeArrayInterface(vez_Context *C);
