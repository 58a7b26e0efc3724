// Reading and writing members and elements of script values: the fast paths
// for dicts, maps and arrays, the built-in properties of non-objects, the
// member tables of native types and the metamethods of metaobjects.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_value.h"

// Member kinds. Field kinds address the object's data plus the offset.
enum : uint8_t {
    VEZ_MEMBER_BOOL8 = 0,     // bool in a byte
    VEZ_MEMBER_BOOL32 = 1,    // bool in a 32-bit value
    VEZ_MEMBER_INT8 = 2,      // also 4
    VEZ_MEMBER_UINT8 = 3,     // also 5
    VEZ_MEMBER_INT16 = 6,     // also 8
    VEZ_MEMBER_UINT16 = 7,    // also 9
    VEZ_MEMBER_INT32 = 10,    // also 12, 14, 20
    VEZ_MEMBER_UINT32 = 11,   // also 13, 15
    VEZ_MEMBER_INT64 = 16,    // also 17
    VEZ_MEMBER_FLOAT = 18,
    VEZ_MEMBER_DOUBLE = 19,
    VEZ_MEMBER_PTR = 32,      // VT_PTR
    VEZ_MEMBER_VAR = 33,      // a whole vez_Variable (counted)
    VEZ_MEMBER_OBJECT = 34,   // vez_Object * (counted)
    VEZ_MEMBER_STRING = 35,   // vez_String * (counted)
    VEZ_MEMBER_THREAD = 36,   // vez_Context * (counted)
    VEZ_MEMBER_HASDATA = 37,  // the object's data pointer is not null
    VEZ_MEMBER_DFUNC = 0xFC,  // VT_DFUNC record
    VEZ_MEMBER_CONST = 0xFD,  // VT_INT constant
    VEZ_MEMBER_METHOD = 0xFE, // VT_CFUNC
    VEZ_MEMBER_ACCESSOR = 0xFF, // getter and setter
};

// Member flags.
enum : uint16_t {
    VEZ_MEMBER_NOREAD = 0x1,
    VEZ_MEMBER_NOWRITE = 0x2,
    VEZ_MEMBER_HIDDEN = 0x4,   // left out of property-name lists
    VEZ_MEMBER_NOTNULL = 0x20, // object, string and thread fields refuse null
};

// What a member entry holds, by kind.
union vez_MemberValue {
    uintptr_t offset;         // field kinds: byte offset inside the data
    intptr_t constant;        // VEZ_MEMBER_CONST
    vez_CFunc method;         // VEZ_MEMBER_METHOD
    vez_DFuncData *dfunc;     // VEZ_MEMBER_DFUNC
    vez_ObjProc getter;       // VEZ_MEMBER_ACCESSOR: push the value
};

// One entry of a native type's member table; the table ends with an entry
// whose name is null. A getter gets an empty frame and pushes the value; a
// setter finds the new value as item 0 of its frame.
struct vez_MemberDef {
    const char *name;
    uint8_t nameLength;
    uint8_t kind;
    uint16_t flags;
    vez_MemberValue value;
    vez_ObjProc setter;       // VEZ_MEMBER_ACCESSOR only
};

// Property (obj.name) or index (obj[key]) access.
enum {
    VEZ_ACCESS_INDEX = 0,
    VEZ_ACCESS_PROPERTY = 1,
};

// Reads container[key]: 0 with a counted copy in *out, 1 with the value
// pushed on the stack top (the caller pops it), or a negative status after
// the messages of a failed read. *out is overwritten, not released.
// A read through metaobjects may take at most VEZ_MAX_INDEX_STEPS reads in
// all (each level of a chain with metamethods on reads the level above
// twice: once for its "__getindex", once for the key); past that every
// further step fails and the outermost read reports an error. Reads made by
// script code it runs (metamethods, getters) count afresh.
constexpr uint32_t VEZ_MAX_INDEX_STEPS = 100000;

// Held while script code runs from native code: the reads that code makes
// are counted on their own, and the count of the read that ran it (if any)
// comes back afterwards.
class vez_FreshIndexCount {
public:
    explicit vez_FreshIndexCount(vez_SharedState *S);
    ~vez_FreshIndexCount();
    vez_FreshIndexCount(const vez_FreshIndexCount &) = delete;
    vez_FreshIndexCount &operator=(const vez_FreshIndexCount &) = delete;

private:
    vez_SharedState *S_;
    uint32_t steps_;
    uint32_t nesting_;
};
int vez_GetIndex(vez_Context *C, vez_Variable *out, const vez_Variable *container, const vez_Variable *key,
                 int isProperty);
// Writes container[key] = value: 0 or more on success, else a negative
// status after its message.
int vez_SetIndex(vez_Context *C, const vez_Variable *container, const vez_Variable *key,
                 const vez_Variable *value, int isProperty);

// Writes dict[key] = value for a string key as the dict's setindex callback
// does (the caller checked the call depth); returns 0.
int vez_WriteDictEntry(vez_Context *C, vez_Object *dict, const vez_Variable &key, const vez_Variable &value,
                       int isProperty);

// The member-table entry named by a string key, or null.
const vez_MemberDef *vez_FindMember(const vez_ObjInterface *iface, const vez_Variable *key);
// Reads a member: 1 pushed, 0 with a counted copy in *out, or VEZ_ENOTFND
// missing or unreadable, VEZ_ENOTSUP not supported, VEZ_EINPROC too deep.
int vez_ReadMember(vez_Context *C, vez_Variable *out, vez_Object *obj, const vez_Variable *key);
// Writes a member: 0 or more on success, VEZ_ENOTFND missing or unwritable,
// VEZ_ENOTSUP not supported, VEZ_EINVAL a value of the wrong type,
// VEZ_EINPROC too deep or a failed setter.
int vez_WriteMember(vez_Context *C, vez_Object *obj, const vez_Variable *key, const vez_Variable *value);

// Pushes the metaobject's member of that name (following its chain, quietly)
// and returns 1, or returns 0 when it has none.
int vez_PushMetaMember(vez_Context *C, vez_Object *meta, const char *name, uint32_t length);
