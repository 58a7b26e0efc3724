// Serialized script values: the running serialization record that nested
// calls join, the entry points, the protocol through which object types
// write themselves, and the operation-stream form (mode 1).
//
// Modes: 1 operation stream, 2 value table (vez_valuetable.h, the default
// and the form network messages carry), 3 VEZON text (built elsewhere and
// attached with vez_SetTextFormHandlers).
//
// Readers take untrusted bytes: every length is checked against the bytes
// left, objects are only made by the creation functions registered for
// serialized data (never by an arbitrary global), index records only write
// into objects the same data created, and a failed read leaves nothing
// behind.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_value.h"
#include "vezudozu/runtime/vez_vartable.h"
#include "vezudozu/vm/vez_native_steps.h"

constexpr int VEZ_SERIALIZE_OPSTREAM = 1;
constexpr int VEZ_SERIALIZE_VALUETABLE = 2;
constexpr int VEZ_SERIALIZE_VEZON = 3;

// Objects nested deeper than this are not written (a value that reaches
// itself again is refused on the way).
constexpr int VEZ_SERIALIZE_MAX_DEPTH = 128;
// Longest creation-function name a record can carry.
constexpr int VEZ_SERIALIZE_MAX_NAME = 254;

// A running serialization; the context points at it while it runs.
struct vez_Serialization {
    int32_t mode;
    int32_t ok;                 // any failure clears it; the result is null then
    vez_Serialization *previous;
    vez_MemBuf out;
    // Objects whose serialize callback is running, outermost first.
    vez_Object *path[VEZ_SERIALIZE_MAX_DEPTH];
    int32_t depth;
    // Mode 2: written value -> entry number, the entry numbers not yet
    // consumed (u32 each), the object whose callback runs and the entry of
    // its metaobject (-1 none).
    vez_VarTable table;
    vez_MemBuf indexStack;
    vez_Object *currentObject;
    int32_t currentMeta;
    uint32_t entryCount;
    // The walk runs under the run deadline (vez_SerializationStopped).
    vez_NativeSteps steps;
};

// Serializes in the mode (0: the running one, else 2). Starting a record
// pushes exactly one item (the bytes as a string, or null after a failure);
// joining one appends to it and pushes nothing.
void vez_SerializeExt(vez_Context *C, const vez_Variable *v, int mode);
// Rebuilds a value from anything that converts to a non-empty string:
// pushes exactly one item and returns 1, or pushes null and returns 0.
int vez_UnserializeExt(vez_Context *C, const vez_Variable *data, int mode);

// For serialize callbacks that write many values (one per item of a
// container): counts one step of the running serialization and says
// whether its script has been stopped meanwhile (the run deadline or the
// memory budget, vez_native_steps.h). Once it has, the record has failed
// (its result is null) and the callback ends its loop. False outside a
// serialization.
bool vez_SerializationStopped(vez_Context *C);

// For serialize callbacks: records "call the global creation function
// `name` with the last argCount values written".
void vez_SerializeObject(vez_Context *C, int argCount, const char *name);
// For serialize callbacks: records obj[key] = value on the object being
// created (modes 1 and 2).
void vez_SerializeObjIndex(vez_Context *C, const vez_Variable *key, const vez_Variable *value);

// Mode 1 writer and reader (the reader leaves its result on the top).
void vez_SerializeMode1(vez_Context *C, const vez_Variable *v);
int vez_UnserializeMode1(vez_Context *C, const uint8_t *start, const uint8_t *end);

// Creation functions that serialized data may name. Only these are called
// while reading; scripts' globals of the same name are never consulted.
void vez_RegisterSerialCreator(vez_Context *C, const char *name, vez_CFunc fn);
// The registered creator of that name (VT_CFUNC) in *out: 1, or 0.
int vez_FindSerialCreator(vez_Context *C, const char *name, uint32_t length, vez_Variable *out);

// The text form (VEZON) plugs in here; without it mode 3 is refused.
struct vez_TextFormHandlers {
    void (*serialize)(vez_Context *C, const vez_Variable *v);
    int (*unserialize)(vez_Context *C, const uint8_t *start, const uint8_t *end);
    void (*serializeObject)(vez_Context *C, int argCount, const char *name);
};
void vez_SetTextFormHandlers(const vez_TextFormHandlers *handlers);

// Registers the creators of the library types (array, array_sized, dict,
// map) and the script functions serialize and unserialize (globals and
// symbols).
void vez_LoadSerializeLibrary(vez_Context *C);
