// Dicts (string keys) and maps (any keys): one vez_VarTable stored inline in
// the object, entries kept in insertion order (a removal moves the last
// entry into the hole). Both share destruct, gcmark and the iterator.
#pragma once

#include "vezudozu/types/vez_array.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_vartable.h"

static_assert(sizeof(vez_VarTable) == 40, "dict data block is 40 bytes");

extern const vez_ObjInterface vez_DictInterface;
extern const vez_ObjInterface vez_MapInterface;
extern const vez_ObjInterface vez_DictIteratorInterface;

// The iterator of dicts and maps has the array iterator's layout: the
// container (one reference), the entry count when it was made, and the
// position (from -1).
using vez_DictIterData = vez_ArrayIterData;

inline vez_VarTable *vez_GetTable(vez_Object *o)
{
    return static_cast<vez_VarTable *>(o->data);
}
inline bool vez_IsDictVar(const vez_Variable &v)
{
    return v.type == VT_OBJECT && v.u.o->iface == &vez_DictInterface;
}
inline bool vez_IsMapVar(const vez_Variable &v)
{
    return v.type == VT_OBJECT && v.u.o->iface == &vez_MapInterface;
}

// The room a dict or map made without a known size starts with.
constexpr int32_t VEZ_DICT_DEFAULT_ROOM = 4;

// A new empty dict or map (room for VEZ_DICT_DEFAULT_ROOM entries, no
// metaobject) in *out.
vez_VarTable *vez_NewDict(vez_Context *C, vez_Variable *out);
vez_VarTable *vez_NewMap(vez_Context *C, vez_Variable *out);
// The same with room for `entries` entries before the table grows (a
// literal's size); 0 allocates no table arrays until the first key.
vez_VarTable *vez_NewDictSized(vez_Context *C, vez_Variable *out, int32_t entries);
vez_VarTable *vez_NewMapSized(vez_Context *C, vez_Variable *out, int32_t entries);

// A dict from the top count stack items taken as key/value pairs (keys by
// their string form), which are then popped; its table is sized for them.
// 1, or 0 after a level-330 message for an odd count or a short stack.
int vez_CreateDict(vez_Context *C, vez_Variable *out, int32_t count);
// An empty map in *out. Always 1.
int vez_CreateMap(vez_Context *C, vez_Variable *out);

// Shared by the array and dict iterators.
int vez_ContainerIterDestruct(vez_Context *C, vez_Object *obj);
int vez_ContainerIterGCMark(vez_Context *C, vez_Object *obj);
// Pushes a new iterator of the given interface over the container, holding
// a reference to it and its size now (a later change of size is detected).
void vez_PushContainerIterator(vez_Context *C, vez_Object *obj, const vez_ObjInterface *iface, int32_t size);
// The same iterator stored into *out (overwritten, not released).
void vez_NewContainerIterator(vez_Context *C, vez_Variable *out, vez_Object *obj, const vez_ObjInterface *iface,
                              int32_t size);
