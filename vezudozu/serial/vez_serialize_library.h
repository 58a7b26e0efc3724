// What the serializer offers the library types and scripts: the serialize
// callbacks of arrays, dicts and maps (used while their type records carry
// none of their own), their creation functions for serialized data, and the
// script functions serialize and unserialize.
#pragma once

#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_value.h"

// Mode 1 writes the items and a call of "array" / "dict" / "map" with all of
// them; mode 2 a sized (or empty) creation and one index record per item.
int vez_ArraySerialize(vez_Context *C, vez_Object *obj);
int vez_DictSerialize(vez_Context *C, vez_Object *obj);
int vez_MapSerialize(vez_Context *C, vez_Object *obj);
// The callback above for a library interface, or null.
vez_ObjProc vez_LibrarySerializeCallback(const vez_ObjInterface *iface);

// serialize(value, mode = 2) and unserialize(data, mode = 2).
int vez_core_serialize(vez_Context *C);
int vez_core_unserialize(vez_Context *C);
