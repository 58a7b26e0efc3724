// Instances of native types: a counted record with its interface (a table
// of callbacks), its data (inline after the record or elsewhere) and an
// optional metaobject. All objects form one list in the shared state.
#pragma once

#include "vezudozu/runtime/vez_value.h"

typedef int (*vez_ObjProc)(vez_Context *C, vez_Object *obj);
typedef int (*vez_ObjIntProc)(vez_Context *C, vez_Object *obj, int arg);

// Codes for the convert callback besides VT_BOOL and VT_STRING.
constexpr int VEZ_CONVERT_CLONE = 0x10000;
constexpr int VEZ_CONVERT_ITERATOR = 0x30000;

// Operator codes handed to expr through the context's callback argument.
enum {
    VEZ_EOP_ADD = 0,
    VEZ_EOP_SUB = 1,
    VEZ_EOP_MUL = 2,
    VEZ_EOP_DIV = 3,
    VEZ_EOP_MOD = 4,
    VEZ_EOP_COMPARE = 5,
    VEZ_EOP_NEGATE = 6,
};

// Modes of getnext.
enum {
    VEZ_GETNEXT_ADVANCE = 0,
    VEZ_GETNEXT_KEY = 1,
    VEZ_GETNEXT_VALUE = 2,
    VEZ_GETNEXT_KEYVALUE = 3,
};

// One native type. A null callback means "not supported".
struct vez_ObjInterface {
    const char *name;
    vez_ObjProc destruct;      // free the type's data (empty frame)
    vez_ObjProc gcmark;        // vez_GCMarkChild every object held
    vez_ObjProc getindex;      // key = item 0; callback arg 1 property, 0 index
    vez_ObjProc setindex;      // key = item 0, value = item 1
    vez_ObjIntProc convert;    // VT_BOOL, VT_STRING, clone, iterator
    vez_ObjProc serialize;
    vez_ObjIntProc dump;       // arg = depth
    vez_ObjIntProc getnext;    // arg = mode
    vez_ObjProc call;
    vez_ObjProc expr;          // callback arg = operator code
    // Ended by a record with a null name. Fixed data that lives as long as
    // the program: lookups remember answers by the table's address.
    const vez_MemberDef *members;
};

struct vez_Object {
    int32_t refcount;
    uint32_t inlineSize;       // bytes of data stored right after the record
    uint8_t colour;            // collector mark colour
    uint8_t metaEnabled;       // metamethods of the metaobject are consulted
    uint8_t cachedInterface;   // sits in the interface cache (uncounted)
    uint8_t setIndexGuard;     // its "__setindex" metamethod is running
    // Collector: references to it from other objects, counted while a
    // collection looks for objects held from outside; 0 between passes.
    int32_t gcRefs;
    void *data;
    const vez_ObjInterface *iface;
    vez_Object *prev;
    vez_Object *next;
    vez_Object *metaobject;    // counted, or null
    // followed by inlineSize bytes when inlineSize > 0
};
static_assert(sizeof(vez_Object) % 8 == 0, "inline data stays 8-byte aligned");

inline void *vez_ObjectInlineData(vez_Object *o)
{
    return reinterpret_cast<char *>(o) + sizeof(vez_Object);
}

// Blocks of freed objects with at most this much inline data are pooled.
constexpr uint32_t VEZ_POOLED_INLINE_MAX = 256;
constexpr int VEZ_OBJECT_POOL_SIZE = 64;

struct vez_ObjectPoolEntry {
    void *block;
    uint32_t inlineSize;
};

// A new object (count 1) in *out. With inlineSize > 0, `data` is ignored and
// the object's data points at its (uncleared) inline block.
vez_Object *vez_NewObject(vez_Context *C, vez_Variable *out, void *data,
                          const vez_ObjInterface *iface, uint32_t inlineSize);

// Runs the destructor protocol (destruct callback, metaobject release).
void vez_DestructObject(vez_Context *C, vez_Object *obj);
// Unlinks the object and frees or pools its memory.
// Puts the object at the head of the engine's object list / takes it out.
void vez_LinkObject(vez_SharedState *S, vez_Object *obj);
void vez_UnlinkObject(vez_SharedState *S, vez_Object *obj);
void vez_FreeObject(vez_Context *C, vez_Object *obj);
// Both in turn.
void vez_DestroyObject(vez_Context *C, vez_Object *obj);

// Replaces the object's metaobject (counted; the old one is released). A
// dict that becomes a metaobject has its changes watched from then on
// (vez_VarTable::shapeEpoch).
void vez_SetMetaobject(vez_Context *C, vez_Object *obj, vez_Object *meta);
// Switches the object's metamethods on or off. Use it rather than writing
// metaEnabled on an object that may be a metaobject: the class member
// lookup cache depends on it.
void vez_SetMetaEnabled(vez_Context *C, vez_Object *obj, bool enabled);
