// Metaobject functions and the property routers of class dicts.
#include "vezudozu/lib/core/vez_metaobj.h"

#include <cstring>

#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_string.h"

using namespace vez_corelib;

namespace {

// Keys are limited so that the method name fits a fixed buffer: routing a
// property access never allocates.
constexpr uint32_t ROUTED_KEY_MAX = 255;

enum class Chain { ENDS, HOLDS_OBJECT, TOO_LONG };

// What the metaobject chain starting at meta is to obj, read from at most
// VEZ_MAX_METAOBJECT_CHAIN links: a chain that loops without obj (made
// through `class`) is too long as well.
Chain walkChain(const vez_Object *meta, const vez_Object *obj)
{
    int links = 0;
    for (const vez_Object *m = meta; m; m = m->metaobject) {
        if (m == obj)
            return Chain::HOLDS_OBJECT;
        if (++links > VEZ_MAX_METAOBJECT_CHAIN)
            return Chain::TOO_LONG;
    }
    return Chain::ENDS;
}

// For a router: 'this' taken in as item 0, checked to be an object with a
// metaobject and a string key shorter than 256 bytes at item 1; reads the
// metaobject's member prefix + key into *method. Silent on every failure.
bool findRoutedMethod(vez_Context *C, const char *prefix, vez_Variable *method)
{
    if (!vez_UnlockThis(C))
        return false;
    const vez_Variable self = C->frameBase[0];
    const vez_Variable key = C->frameBase[1];
    if (self.type != VT_OBJECT || key.type != VT_STRING || key.u.s->length > ROUTED_KEY_MAX ||
        !self.u.o->metaobject)
        return false;
    char name[8 + ROUTED_KEY_MAX];
    const size_t prefixLength = std::strlen(prefix);
    std::memcpy(name, prefix, prefixLength);
    std::memcpy(name + prefixLength, vez_StringBytes(key.u.s), key.u.s->length);
    const uint32_t length = static_cast<uint32_t>(prefixLength) + key.u.s->length;
    name[length] = '\0';
    // Only a name some script spelled can be a method name: look, never
    // create.
    vez_Variable nameVar = vez_MakeNull();
    if (!vez_FindString(C, &nameVar, name, length))
        return false;
    const vez_Variable meta = vez_MakeObjectVar(self.u.o->metaobject);
    const int found = vez_GetIndexQuiet(C, &meta, &nameVar, method, VEZ_ACCESS_INDEX);
    vez_ReleaseValue(C, &nameVar);
    if (!found) {
        vez_ReleaseValue(C, method);
        return false;
    }
    return true;
}

} // namespace

int vez_core_metaobj_set(vez_Context *C)
{
    vez_SetFuncName(C, "metaobj_set");
    vez_Object *obj = nullptr;
    vez_Object *meta = nullptr;
    if (!vez_LoadArgs(C, "!xx", vez_CheckObjectArg, &obj, vez_CheckObjectArg, &meta) || !obj)
        return 0;
    const Chain chain = meta ? walkChain(meta, obj) : Chain::ENDS;
    if (chain == Chain::HOLDS_OBJECT)
        return vez_Msg(C, VEZ_WARNING, "loop detected");
    if (chain == Chain::TOO_LONG)
        return vez_Msg(C, VEZ_ERROR, "metaobject chain longer than %d objects", VEZ_MAX_METAOBJECT_CHAIN);
    vez_SetMetaobject(C, obj, meta);
    vez_PushObject(C, obj);
    return 1;
}

int vez_core_metaobj_get(vez_Context *C)
{
    vez_SetFuncName(C, "metaobj_get");
    vez_Object *obj = nullptr;
    if (!vez_LoadArgs(C, "!x", vez_CheckObjectArg, &obj) || !obj || !obj->metaobject)
        return 0;
    vez_PushObject(C, obj->metaobject);
    return 1;
}

int vez_core_metamethods_enable(vez_Context *C)
{
    vez_SetFuncName(C, "metamethods_enable");
    vez_Object *obj = nullptr;
    int enable = 0;
    if (!vez_LoadArgs(C, "!xb", vez_CheckObjectArg, &obj, &enable) || !obj)
        return 0;
    vez_SetMetaEnabled(C, obj, enable != 0);
    vez_PushObject(C, obj);
    return 1;
}

int vez_core_metamethods_test(vez_Context *C)
{
    vez_SetFuncName(C, "metamethods_test");
    vez_Object *obj = nullptr;
    if (!vez_LoadArgs(C, "!x", vez_CheckObjectArg, &obj) || !obj)
        return 0;
    pushBool(C, obj->metaEnabled != 0);
    return 1;
}

int vez_core_mm_getindex_router(vez_Context *C)
{
    vez_SetFuncName(C, "mm_getindex_router");
    vez_Variable method = vez_MakeNull();
    if (vez_StackSize(C) != 1 || !findRoutedMethod(C, "__get_", &method))
        return 0;
    const int base = vez_StackSize(C);
    vez_PushVariable(C, &method);
    vez_PushVariable(C, &C->frameBase[0]);
    vez_ReleaseValue(C, &method);
    const int n = vez_XFCall(C, 0, 1);
    // Exactly one result: the method's first, or null.
    if (n <= 0) {
        vez_PopToAbs(C, static_cast<int>(C->frameBase - C->stackBase) + base);
        pushNull(C);
    } else {
        vez_Pop(C, n - 1);
    }
    return 1;
}

int vez_core_mm_setindex_router(vez_Context *C)
{
    vez_SetFuncName(C, "mm_setindex_router");
    vez_Variable method = vez_MakeNull();
    if (vez_StackSize(C) != 2 || !findRoutedMethod(C, "__set_", &method))
        return 0;
    const int base = vez_StackSize(C);
    vez_PushVariable(C, &method);
    vez_PushVariable(C, &C->frameBase[0]);
    vez_PushVariable(C, &C->frameBase[2]);
    vez_ReleaseValue(C, &method);
    vez_XFCall(C, 1, 1);
    vez_PopToAbs(C, static_cast<int>(C->frameBase - C->stackBase) + base);
    return 0;
}
