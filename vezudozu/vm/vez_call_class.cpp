// The `class` and `new` instructions, and "apply" of functions.
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/vm/vez_index_class.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/vm/vez_quiet.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

void setEntry(vez_Context *C, vez_VarTable *table, const char *name, const vez_Variable &value)
{
    vez_Variable key;
    vez_MakeCString(C, &key, name);
    vez_VarTableSet(table, C, key, &value);
    vez_ReleaseValue(C, &key);
}

// A core function by its registered symbol name (null when not loaded).
vez_Variable symbolValue(vez_Context *C, const char *name)
{
    vez_Variable value = vez_MakeNull();
    const vez_Variable symbols = C->shared->symbols;
    if (symbols.type != VT_OBJECT)
        return value;
    vez_Variable key;
    vez_MakeCString(C, &key, name);
    vez_GetIndexQuiet(C, &symbols, &key, &value, VEZ_ACCESS_INDEX);
    vez_ReleaseValue(C, &key);
    return value;
}

void setRegister(vez_Context *C, int reg, vez_Variable value)
{
    vez_Variable *slot = C->frameBase + reg;
    vez_Variable old = *slot;
    *slot = value;
    vez_ReleaseValue(C, &old);
}

// Reads a member quietly: 1 with a counted copy in *out.
int member(vez_Context *C, const vez_Variable &obj, const char *name, vez_Variable *out)
{
    vez_Variable key;
    vez_MakeCString(C, &key, name);
    const int found = vez_GetIndexQuiet(C, &obj, &key, out, VEZ_ACCESS_INDEX);
    vez_ReleaseValue(C, &key);
    return found;
}

} // namespace

void vez_MakeClass(vez_Context *C, int reg, const vez_Variable *nameIn, const vez_Variable *parentIn)
{
    const vez_Variable name = *nameIn;
    const vez_Variable parentName = parentIn ? *parentIn : vez_MakeNull();
    vez_Variable cls;
    vez_VarTable *table = vez_NewDict(C, &cls);
    setEntry(C, table, "__name", name);
    setEntry(C, table, "__inherit", parentName);
    vez_Variable router = symbolValue(C, "mm_getindex_router");
    setEntry(C, table, "__getindex", router);
    vez_ReleaseValue(C, &router);
    router = symbolValue(C, "mm_setindex_router");
    setEntry(C, table, "__setindex", router);
    vez_ReleaseValue(C, &router);

    const vez_Variable symbols = C->shared->symbols;
    if (symbols.type == VT_OBJECT) {
        vez_Quietly(C, [&] {
            vez_SetIndex(C, &symbols, &name, &cls, VEZ_ACCESS_INDEX);
            return vez_SetIndex(C, &symbols, &cls, &name, VEZ_ACCESS_INDEX);
        });
    }

    if (parentIn) {
        vez_Variable parent = vez_MakeNull();
        vez_Quietly(C, [&] { return vez_GetGlobal(C, &parent, &parentName); });
        if (parent.type == VT_OBJECT) {
            vez_SetMetaobject(C, cls.u.o, parent.u.o);
            vez_SetMetaEnabled(C, cls.u.o, true);
            vez_Variable inherited = vez_MakeNull();
            if (member(C, parent, "__inherited", &inherited) && inherited.type != VT_NULL) {
                const int base = vez_AbsTop(C);
                vez_PushVariable(C, &inherited);
                vez_PushVariable(C, &parent);
                vez_PushVariable(C, &name);
                vez_CallValue(C, 1, true, nullptr, false);
                vez_PopToAbs(C, base);
            }
            vez_ReleaseValue(C, &inherited);
        } else {
            vez_Variable a, b;
            vez_ToString(C, &a, &name);
            vez_ToString(C, &b, &parentName);
            vez_Msg(C, VEZ_ERROR, "Class '%s' cannot inherit from '%s' - no such global object",
                    vez_StringBytes(a.u.s), vez_StringBytes(b.u.s));
            vez_ReleaseValue(C, &a);
            vez_ReleaseValue(C, &b);
        }
        vez_ReleaseValue(C, &parent);
    }
    setRegister(C, reg, cls);
}

void vez_CallDiscard(vez_Context *C, int argCount)
{
    const int base = vez_AbsTop(C) - argCount - 2;
    vez_CallValue(C, argCount, true, nullptr, false);
    vez_PopToAbs(C, base);
}

namespace {

// How many entries the last instance of a class held when its constructor
// returned, kept by the class object's address (direct-mapped): the next
// instance is made with that room, so a constructor that sets its fields
// does not grow the table on the way (and a small one stays in one block).
// A record that outlived its class, its memory taken by another, only
// sizes an instance wrongly. Classes with more fields than the most kept
// grow as any dict does.
struct InstanceSize {
    const vez_Object *cls;
    int32_t entries;
};
constexpr size_t KEPT_CLASSES = 32;
constexpr int32_t PRESIZED_ENTRIES_MAX = 16;
thread_local InstanceSize instanceSizes[KEPT_CLASSES];

InstanceSize &instanceSizeOf(const vez_Object *cls)
{
    return instanceSizes[(reinterpret_cast<uintptr_t>(cls) >> 4) % KEPT_CLASSES];
}

} // namespace

void vez_NewInstance(vez_Context *C, int first, int last)
{
    const vez_Variable maker = C->frameBase[first];
    const int argCount = last > first ? last - first : 0;
    vez_Variable instance;
    vez_Variable fn = vez_MakeNull();
    switch (maker.type) {
    case VT_FUNC:
    case VT_CFUNC:
    case VT_DFUNC:
        vez_NewDict(C, &instance);
        fn = maker;
        vez_AddRef(fn);
        break;
    case VT_OBJECT: {
        const InstanceSize &known = instanceSizeOf(maker.u.o);
        vez_NewDictSized(C, &instance, known.cls == maker.u.o ? known.entries : 0);
        vez_SetMetaobject(C, instance.u.o, maker.u.o);
        instance.u.o->metaEnabled = 1;  // new: nobody's metaobject yet
        if (!vez_ReadConstructor(C, instance.u.o, &fn))
            fn = vez_MakeNull();
        break;
    }
    default:
        vez_Msg(C, VEZ_ERROR, "new: expected object");
        return;
    }
    if (fn.type != VT_NULL) {
        vez_ReserveStack(C, argCount + 2);
        vez_PushVariable(C, &fn);
        vez_PushVariable(C, &instance);
        for (int i = 1; i <= argCount; ++i)
            vez_PushVariable(C, C->frameBase + first + i);
        vez_CallDiscard(C, argCount);
    }
    if (maker.type == VT_OBJECT) {
        // Only the class's address is kept: the constructor may have let
        // the class go.
        const int32_t count = vez_GetTable(instance.u.o)->count;
        instanceSizeOf(maker.u.o) = {maker.u.o, count < PRESIZED_ENTRIES_MAX ? count : PRESIZED_ENTRIES_MAX};
    }
    vez_ReleaseValue(C, &fn);
    setRegister(C, first, instance);
}

int sys_apply(vez_Context *C)
{
    vez_SetFuncName(C, "apply");
    vez_UnlockThis(C);
    vez_Variable fn, self, array;
    int count = 0;
    if (!vez_LoadArgs(C, "@?p<vva<v.", &fn, &self, &count, &array))
        return 0;
    vez_PushVariable(C, &fn);
    vez_PushVariable(C, &self);
    for (int i = 0; i < count; ++i)
        vez_PushIndexInt(C, &array, i);
    return vez_XFCall(C, count, 1);
}
