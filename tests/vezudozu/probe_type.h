// A native test type whose member table holds every member kind and flag
// and whose interface implements every callback the indexing, conversion
// and operator code drives.
#pragma once

#include <cstddef>
#include <cstring>

#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/vezudozu.h"

// Object data for the probe type, zeroed by newProbe. The member table reaches its first fields by
// offset. The callbacks fill the last five fields so a test can read them back: getterCalls,
// setterResult and accessor through the accessor, and lastCallbackArg, lastIndexKey and
// lastIndexValue through the index callbacks.
struct ProbeData {
    uint8_t b8;
    uint32_t b32;
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    float f;
    double d;
    void *ptr;
    vez_Variable var;
    vez_Object *obj;
    vez_Object *objNotNull;
    vez_String *str;
    vez_Context *thr;
    int64_t accessor;
    int setterResult;
    int getterCalls;
    int lastCallbackArg;
    int64_t lastIndexKey;
    vez_Variable lastIndexValue;
};

// Target of the "method" member. It pushes a fixed string and returns 1, as probeDFunc and
// probeCall do; the getter, index, convert, expr and dump callbacks return 0 on success instead.
inline int probeMethod(vez_Context *C)
{
    vez_PushCString(C, "method");
    return 1;
}
inline int probeDFunc(vez_Context *C, void *)
{
    vez_PushCString(C, "dfunc");
    return 1;
}
// The "dfunc" row's union points at this record. Being inline, it is one object in every test file
// that includes the header.
inline vez_DFuncData probeDFuncRecord{probeDFunc};

// Assumes obj was made with probeInterface, so its data is a ProbeData. There is no null check
// here; probeDestruct does its own.
inline ProbeData *probeData(vez_Object *obj)
{
    return static_cast<ProbeData *>(obj->data);
}

// Counting calls lets a test see how many times a read went through the getter rather than some
// other path.
inline int probeGetter(vez_Context *C, vez_Object *obj)
{
    probeData(obj)->getterCalls++;
    const vez_Variable v = vez_MakeInt(probeData(obj)->accessor);
    vez_PushVariable(C, &v);
    return 0;
}
// Stores stack item 0 as an integer and then returns setterResult, so each test chooses what a
// write through "acc" reports.
inline int probeSetter(vez_Context *C, vez_Object *obj)
{
    probeData(obj)->accessor = vez_GetInt(C, 0);
    return probeData(obj)->setterResult;
}

// sizeof on a string literal counts the terminator, so subtracting 1 gives the name length: "b32"
// is 4 - 1 = 3. The last slot, the setter, is null for plain fields.
#define PROBE_FIELD(name, kind, flags, field) \
    {name, sizeof(name) - 1, kind, flags, {offsetof(ProbeData, field)}, nullptr}

// "secret", "fixed", "hidden" and "odd" all point at i64 and differ only in kind or flags, so a
// write through one name shows through the others. The hand-written lengths on the later rows must
// match their names ("dfunc" 5, "acc" 3). The all-null row ends the table.
inline const vez_MemberDef probeMembers[] = {
    PROBE_FIELD("b8", 0, 0, b8),
    PROBE_FIELD("b32", 1, 0, b32),
    PROBE_FIELD("i8", 2, 0, i8),
    PROBE_FIELD("u8", 3, 0, u8),
    PROBE_FIELD("i16", 6, 0, i16),
    PROBE_FIELD("u16", 7, 0, u16),
    PROBE_FIELD("i32", 10, 0, i32),
    PROBE_FIELD("u32", 11, 0, u32),
    PROBE_FIELD("i64", 16, 0, i64),
    PROBE_FIELD("f", 18, 0, f),
    PROBE_FIELD("d", 19, 0, d),
    PROBE_FIELD("ptr", 32, 0, ptr),
    PROBE_FIELD("var", 33, 0, var),
    PROBE_FIELD("obj", 34, 0, obj),
    PROBE_FIELD("objNotNull", 34, VEZ_MEMBER_NOTNULL, objNotNull),
    PROBE_FIELD("str", 35, 0, str),
    PROBE_FIELD("thr", 36, 0, thr),
    PROBE_FIELD("secret", 16, VEZ_MEMBER_NOREAD, i64),
    PROBE_FIELD("fixed", 16, VEZ_MEMBER_NOWRITE, i64),
    PROBE_FIELD("hidden", 16, VEZ_MEMBER_HIDDEN, i64),
    PROBE_FIELD("odd", 21, 0, i64),
    {"dfunc", 5, VEZ_MEMBER_DFUNC, 0, {.dfunc = &probeDFuncRecord}, nullptr},
    {"answer", 6, VEZ_MEMBER_CONST, 0, {.constant = 42}, nullptr},
    {"method", 6, VEZ_MEMBER_METHOD, 0, {.method = probeMethod}, nullptr},
    {"acc", 3, VEZ_MEMBER_ACCESSOR, 0, {.getter = probeGetter}, probeSetter},
    {nullptr, 0, 0, 0, {0}, nullptr},
};
#undef PROBE_FIELD

// Wraps a raw pointer in a variable of the given type so vez_ReleaseValue can drop it. The field
// is cleared before the release, so it never points at a released value, and a second call does
// nothing.
inline void probeRelease(vez_Context *C, uint32_t type, void **field)
{
    if (*field) {
        vez_Variable v;
        v.type = type;
        v.u.p = *field;
        *field = nullptr;
        vez_ReleaseValue(C, &v);
    }
}

inline int probeDestruct(vez_Context *C, vez_Object *obj)
{
    ProbeData *d = probeData(obj);
    // With no data there is nothing to release.
    if (!d)
        return 0;
    vez_ReleaseValue(C, &d->var);
    vez_ReleaseValue(C, &d->lastIndexValue);
    probeRelease(C, VT_OBJECT, reinterpret_cast<void **>(&d->obj));
    probeRelease(C, VT_OBJECT, reinterpret_cast<void **>(&d->objNotNull));
    probeRelease(C, VT_STRING, reinterpret_cast<void **>(&d->str));
    probeRelease(C, VT_THREAD, reinterpret_cast<void **>(&d->thr));
    return 0;
}

inline int probeGCMark(vez_Context *C, vez_Object *obj)
{
    ProbeData *d = probeData(obj);
    vez_GCMarkValue(C, d->var);
    vez_GCMarkValue(C, d->lastIndexValue);
    vez_GCMarkChild(C, d->obj);
    vez_GCMarkChild(C, d->objNotNull);
    return 0;
}

// Index reads of integers give 10 x the key; the property "dyn" reads as
// "dynamic"; everything else is left to the member table.
inline int probeGetIndex(vez_Context *C, vez_Object *obj)
{
    // Recorded before any branch, so a test sees the argument even when the lookup ends in not
    // found.
    probeData(obj)->lastCallbackArg = C->callbackArg;
    const vez_Variable key = vez_PeekStackItem(C, 0);
    // Integer keys are answered only when callbackArg is 0; key 7 then gives 70. With a nonzero
    // argument an integer key falls through to VEZ_ENOTFND.
    if (key.type == VT_INT && !C->callbackArg) {
        const vez_Variable v = vez_MakeInt(key.u.i * 10);
        vez_PushVariable(C, &v);
        return 0;
    }
    // The "dyn" match does not depend on callbackArg.
    if (key.type == VT_STRING && std::strcmp(vez_StringBytes(key.u.s), "dyn") == 0) {
        vez_PushCString(C, "dynamic");
        return 0;
    }
    return VEZ_ENOTFND;
}

// Index writes with integer keys are recorded; others are not found.
inline int probeSetIndex(vez_Context *C, vez_Object *obj)
{
    ProbeData *d = probeData(obj);
    d->lastCallbackArg = C->callbackArg;
    const vez_Variable key = vez_PeekStackItem(C, 0);
    // The key is stack item 0 and the value item 1. Non-integer keys, or any nonzero callbackArg,
    // leave the write unhandled.
    if (key.type != VT_INT || C->callbackArg)
        return VEZ_ENOTFND;
    d->lastIndexKey = key.u.i;
    // Assigned rather than copied raw; probeDestruct releases the value and probeGCMark marks it.
    vez_AssignValue(C, &d->lastIndexValue, vez_PeekStackItem(C, 1));
    return 0;
}

inline int probeConvert(vez_Context *C, vez_Object *, int code)
{
    if (code == VT_BOOL) {
        const vez_Variable v = vez_MakeBool(false);
        vez_PushVariable(C, &v);
        return 0;
    }
    // Passes on whatever vez_PushCString returns, while the other branches return 0 themselves.
    if (code == VT_STRING)
        return vez_PushCString(C, "probe!");
    if (code == VEZ_CONVERT_CLONE) {
        const vez_Variable v = vez_MakeInt(77);
        vez_PushVariable(C, &v);
        return 0;
    }
    // Any code other than these three is refused.
    return VEZ_ENOTSUP;
}

// Arithmetic gives 100 + the operator code, comparison -2.5, negation -1.
inline int probeExpr(vez_Context *C, vez_Object *)
{
    // For example, callbackArg 3 gives 103.
    vez_Variable v;
    if (C->callbackArg == 5)
        v = vez_MakeReal(-2.5);
    else if (C->callbackArg == 6)
        v = vez_MakeInt(-1);
    else
        v = vez_MakeInt(100 + C->callbackArg);
    vez_PushVariable(C, &v);
    return 0;
}

inline int probeCall(vez_Context *C, vez_Object *)
{
    vez_PushCString(C, "called");
    return 1;
}

inline int probeDump(vez_Context *C, vez_Object *, int depth)
{
    // Pushing the depth lets a test read back the depth the dump was called with.
    const vez_Variable v = vez_MakeInt(depth);
    vez_PushVariable(C, &v);
    return 0;
}

// Positional initialiser: the order must match vez_ObjInterface. The seventh and ninth slots are
// left null.
inline const vez_ObjInterface probeInterface = {
    "probe",  probeDestruct, probeGCMark, probeGetIndex, probeSetIndex, probeConvert,
    nullptr,  probeDump,     nullptr,     probeCall,     probeExpr,     probeMembers,
};

// A new probe object (count 1) with zeroed data.
inline vez_Variable newProbe(vez_Context *C)
{
    vez_Variable v;
    vez_Object *obj = vez_NewObject(C, &v, nullptr, &probeInterface, sizeof(ProbeData));
    // Zeroing makes every pointer field start null, which probeRelease checks before releasing.
    std::memset(obj->data, 0, sizeof(ProbeData));
    return v;
}
