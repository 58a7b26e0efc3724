// Fast property reads of native types: a type whose members are served by
// its get-index callback may also register a reader that the interpreter
// tries first for `object.name` (a property read with a string key). The
// reader answers exactly as the callback would for the names it takes,
// or declines, and the read goes the general way (get-index callback,
// member table, metaobject, messages). It saves the general path's frame
// set-up for the members scripts read most, such as a game object's x.
//
// Contract of a reader:
// - It gets the object and the key (a string) and returns true with a new
//   reference in *out, or false with *out untouched and the stack as it was.
// - It runs no script code and indexes nothing; it may push and pop on the
//   context's stack.
// - Readers are registered once per type, process-wide, before objects of
//   the type are read; at most VEZ_MAX_PROPERTY_READERS types have one.
#pragma once

#include "vezudozu/runtime/vez_value.h"

typedef bool (*vez_PropertyReader)(vez_Context *C, vez_Object *obj, const vez_Variable &key, vez_Variable *out);

constexpr int VEZ_MAX_PROPERTY_READERS = 8;

struct vez_PropertyReaderEntry {
    const vez_ObjInterface *iface;
    vez_PropertyReader reader;
};

extern vez_PropertyReaderEntry vez_propertyReaders[VEZ_MAX_PROPERTY_READERS];
extern int vez_propertyReaderCount;

// The reader of the type, or null.
inline vez_PropertyReader vez_FindPropertyReader(const vez_ObjInterface *iface)
{
    for (int i = 0; i < vez_propertyReaderCount; ++i)
        if (vez_propertyReaders[i].iface == iface)
            return vez_propertyReaders[i].reader;
    return nullptr;
}

// Sets, replaces or (with a null reader) removes the reader of a type;
// false when the table is full.
bool vez_SetPropertyReader(const vez_ObjInterface *iface, vez_PropertyReader reader);
