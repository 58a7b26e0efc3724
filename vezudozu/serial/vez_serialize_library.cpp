// The library types' side of serialization: how arrays, dicts and maps
// write themselves, the creation functions that rebuild them, and the
// script functions serialize and unserialize.
#include "vezudozu/serial/vez_serialize_library.h"

#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/serial/vez_serialize.h"

namespace {

// Items or entries as arguments (modes 1 and 3): a null for each in any
// other mode.
int serializeAsArguments(vez_Context *C, vez_Object *obj, const char *name)
{
    // The mode comes from callbackArg, as set by runObjectCallback. Mode 2 is routed to
    // serializeAsIndices, so here any mode other than 1 or 3 pushes a null per item. count counts
    // every put, so a dict of 3 entries gives 6 arguments.
    const int mode = C->callbackArg;
    int count = 0;
    auto put = [&](const vez_Variable &v) {
        if (mode == VEZ_SERIALIZE_OPSTREAM || mode == VEZ_SERIALIZE_VEZON) {
            vez_SerializeExt(C, &v, mode);
        } else {
            vez_PushNulls(C, 1);
            vez_Msg(C, VEZ_APIERR, "vez_SerializeExt: bad mode (%d)", mode);
        }
        ++count;
    };
    if (obj->iface == &vez_ArrayInterface) {
        const vez_ArrayData *a = vez_GetArrayData(obj);
        for (int32_t i = 0; i < a->size && !vez_SerializationStopped(C); ++i)
            put(a->items[i]);
    } else {
        const vez_VarTable *t = vez_GetTable(obj);
        for (int32_t i = 0; i < t->count && !vez_SerializationStopped(C); ++i) {
            put(t->entries[i].key);
            put(t->entries[i].value);
        }
    }
    // The creation is recorded even after a stop. The record has already failed by then, so its
    // result is null.
    vez_SerializeObject(C, count, name);
    return 0;
}

// Mode 2: the creation, then one index record per item.
int serializeAsIndices(vez_Context *C, vez_Object *obj, const char *name)
{
    // Arrays are written as their size, then array_sized with 1 argument, then one index record
    // per item. An array of 3 gives indices 0, 1 and 2.
    if (obj->iface == &vez_ArrayInterface) {
        const vez_ArrayData *a = vez_GetArrayData(obj);
        const vez_Variable size = vez_MakeInt(a->size);
        vez_SerializeExt(C, &size, 0);
        vez_SerializeObject(C, 1, "array_sized");
        for (int32_t i = 0; i < a->size && !vez_SerializationStopped(C); ++i) {
            const vez_Variable key = vez_MakeInt(i);
            vez_SerializeObjIndex(C, &key, &a->items[i]);
        }
        return 0;
    }
    // Dicts and maps are written as a creation with no arguments, then one index record per entry,
    // in entry order.
    vez_SerializeObject(C, 0, name);
    const vez_VarTable *t = vez_GetTable(obj);
    for (int32_t i = 0; i < t->count && !vez_SerializationStopped(C); ++i)
        vez_SerializeObjIndex(C, &t->entries[i].key, &t->entries[i].value);
    return 0;
}

int serializeContainer(vez_Context *C, vez_Object *obj, const char *name)
{
    if (C->callbackArg == VEZ_SERIALIZE_VALUETABLE)
        return serializeAsIndices(C, obj, name);
    return serializeAsArguments(C, obj, name);
}

void pushOwned(vez_Context *C, vez_Variable *v)
{
    // The value is moved onto the stack and v is nulled, so the caller no longer owns it.
    vez_ReserveStack(C, 1);
    *C->top++ = *v;
    *v = vez_MakeNull();
}

// Creators: they build from their arguments only and run no script code.
int createArray(vez_Context *C)
{
    vez_Variable result;
    // Every argument on the frame becomes an item, in order.
    vez_CreateArray(C, &result, vez_StackSize(C));
    pushOwned(C, &result);
    return 1;
}

int createSizedArray(vez_Context *C)
{
    const vez_Variable n = vez_PeekStackItem(C, 0);
    // Exactly one int argument in 0..INT32_MAX is accepted. Anything else returns 0 results.
    if (vez_StackSize(C) != 1 || n.type != VT_INT || n.u.i < 0 || n.u.i > INT32_MAX)
        return 0;
    vez_Variable result;
    vez_NewArray(C, &result, static_cast<int32_t>(n.u.i), static_cast<int32_t>(n.u.i));
    pushOwned(C, &result);
    return 1;
}

// Dict and map entries come in key/value pairs; dict keys must be strings
// (what its writer emits), so no conversion runs a metamethod.
int createTable(vez_Context *C, bool isDict)
{
    const int n = vez_StackSize(C);
    // An odd count cannot form key/value pairs, so it is refused.
    if (n % 2 != 0)
        return 0;
    vez_Variable result;
    vez_VarTable *t = isDict ? vez_NewDictSized(C, &result, n / 2) : vez_NewMapSized(C, &result, n / 2);
    for (int i = 0; i < n; i += 2) {
        // A non-string dict key drops the partly built dict and gives no result.
        if (isDict && C->frameBase[i].type != VT_STRING) {
            vez_ReleaseValue(C, &result);
            return 0;
        }
        vez_VarTableSet(t, C, C->frameBase[i], &C->frameBase[i + 1]);
    }
    pushOwned(C, &result);
    return 1;
}

int createDict(vez_Context *C)
{
    return createTable(C, true);
}

int createMap(vez_Context *C)
{
    return createTable(C, false);
}

bool validMode(int64_t mode)
{
    // Only 1, 2 and 3 are accepted. The script functions never pass mode 0.
    return mode >= VEZ_SERIALIZE_OPSTREAM && mode <= VEZ_SERIALIZE_VEZON;
}

} // namespace

int vez_ArraySerialize(vez_Context *C, vez_Object *obj)
{
    return serializeContainer(C, obj, "array");
}

int vez_DictSerialize(vez_Context *C, vez_Object *obj)
{
    return serializeContainer(C, obj, "dict");
}

int vez_MapSerialize(vez_Context *C, vez_Object *obj)
{
    return serializeContainer(C, obj, "map");
}

vez_ObjProc vez_LibrarySerializeCallback(const vez_ObjInterface *iface)
{
    if (iface == &vez_ArrayInterface)
        return vez_ArraySerialize;
    if (iface == &vez_DictInterface)
        return vez_DictSerialize;
    if (iface == &vez_MapInterface)
        return vez_MapSerialize;
    return nullptr;
}

int vez_core_serialize(vez_Context *C)
{
    vez_SetFuncName(C, "serialize");
    int64_t mode = VEZ_SERIALIZE_VALUETABLE;
    if (!vez_LoadArgs(C, "?v|i", &mode))
        return 0;
    if (!validMode(mode))
        return vez_Msg(C, VEZ_ERROR, "bad serialization mode");
    const vez_Variable value = vez_PeekStackItem(C, 0);
    const int before = vez_StackSize(C);
    vez_SerializeExt(C, &value, static_cast<int>(mode));
    // The result count is what vez_SerializeExt pushed: one when it starts a record or fails, none
    // when it joins a running one.
    return vez_StackSize(C) - before;
}

int vez_core_unserialize(vez_Context *C)
{
    vez_SetFuncName(C, "unserialize");
    int64_t mode = VEZ_SERIALIZE_VALUETABLE;
    if (!vez_LoadArgs(C, "?s|i", &mode))
        return 0;
    if (!validMode(mode))
        return vez_Msg(C, VEZ_ERROR, "bad serialization mode");
    const vez_Variable data = vez_PeekStackItem(C, 0);
    // vez_UnserializeExt always pushes exactly one item, the value or null.
    vez_UnserializeExt(C, &data, static_cast<int>(mode));
    return 1;
}

void vez_LoadSerializeLibrary(vez_Context *C)
{
    // These names are the creators that readers may call for the library types' records.
    vez_RegisterSerialCreator(C, "array", createArray);
    vez_RegisterSerialCreator(C, "array_sized", createSizedArray);
    vez_RegisterSerialCreator(C, "dict", createDict);
    vez_RegisterSerialCreator(C, "map", createMap);

    const struct {
        const char *name;
        vez_CFunc fn;
    } functions[] = {{"serialize", vez_core_serialize}, {"unserialize", vez_core_unserialize}};
    // Each function is set both as a global and as a symbol.
    for (const auto &f : functions) {
        const vez_Variable fn = vez_MakeCFunc(f.fn);
        vez_SetGlobalByName(C, f.name, &fn);
        vez_RegisterSymbol(C, "", f.name, &fn);
    }
}
