// Loading the core library into a new engine, the registries, symbol
// registration and the global-variable access.
#include "vezudozu/lib/core/vez_corelib.h"

#include <cstring>

#include "vezudozu/types/vez_array.h"
#include "vezudozu/types/vez_closure.h"
#include "vezudozu/vm/vez_coro.h"
#include "vezudozu/lib/core/vez_corelib_funcs.h"
#include "vezudozu/lib/core/vez_include.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/debug/vez_stats.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/serial/vez_vezon.h"

using namespace vez_corelib;

// Each record becomes a global integer of the same name when vez_LoadCoreLibrary runs; the closing
// null-named record ends that walk, and the 16 named records exactly reach CORE_CONSTANT_LIMIT, so
// both stop conditions meet at index 16.
const vez_ConstantDef vez_CoreConstants[17] = {
    {"VEZ_INFO", 100}, {"VEZ_WARNING", 200}, {"VEZ_ERROR", 300}, {"VEZ_APIERR", 330},
    {"VT_NULL", 0},    {"VT_BOOL", 1},       {"VT_INT", 2},      {"VT_REAL", 3},
    {"VT_STRING", 4},  {"VT_FUNC", 5},       {"VT_CFUNC", 6},    {"VT_DFUNC", 10},
    {"VT_OBJECT", 7},  {"VT_PTR", 8},        {"VT_THREAD", 9},   {"RAND_MAX", 32767},
    {nullptr, 0},
};

// The core functions in table order. The families of metaobjects, events,
// coroutines and threads, and of inclusion, evaluation and the system, are
// added to this table by their own code.
const vez_FunctionDef vez_CoreFunctions[] = {
    {"array_sized", vez_core_array_sized},
    {"dict", vez_core_dict},
    {"map", vez_core_map},
    {"class", vez_core_class},
    {"array_filter", vez_core_array_filter},
    {"array_process", vez_core_array_process},
    {"dict_filter", vez_core_dict_filter},
    {"map_filter", vez_core_map_filter},
    {"map_process", vez_core_map_process},
    {"dict_size", vez_core_dict_size},
    {"map_size", vez_core_map_size},
    {"isset", vez_core_isset},
    {"unset", vez_core_unset},
    {"clone", vez_core_clone},
    {"get_keys", vez_core_get_keys},
    {"get_values", vez_core_get_values},
    {"get_props", vez_core_get_props},
    {"get_concat", vez_core_get_concat},
    {"get_merged", vez_core_get_merged},
    {"get_merged_map", vez_core_get_merged_map},
    {"get_iterator", vez_core_get_iterator},
    {"iter_advance", vez_core_iter_advance},
    {"iter_getdata", vez_core_iter_getdata},
    {"tobool", vez_core_tobool},
    {"toint", vez_core_toint},
    {"toreal", vez_core_toreal},
    {"tostring", vez_core_tostring},
    {"toptr", vez_core_toptr},
    {"parseint", vez_core_parseint},
    {"parsereal", vez_core_parsereal},
    {"chr", vez_core_chr},
    {"typeof", vez_core_typeof},
    {"typeid", vez_core_typeid},
    {"typeptr", vez_core_typeptr},
    {"typeptr_by_name", vez_core_typeptr_by_name},
    {"is_numeric", vez_core_is_numeric},
    {"is_callable", vez_core_is_callable},
    {"is_array", vez_core_is_array},
    {"is_dict", vez_core_is_dict},
    {"is_map", vez_core_is_map},
    {"print", vez_core_print},
    {"println", vez_core_println},
    {"printlns", vez_core_printlns},
    {"errprint", vez_core_errprint},
    {"errprintln", vez_core_errprintln},
    {"errprintlns", vez_core_errprintlns},
    {"printvar", vez_core_printvar},
    {"printvar_ext", vez_core_printvar_ext},
    {"read_stdin", vez_core_read_stdin},
    {"ftime", vez_core_ftime},
    {"rand", vez_core_rand},
    {"randf", vez_core_randf},
    {"srand", vez_core_srand},
    {"hash_fnv", vez_core_hash_fnv},
    {"va_get_args", vez_core_va_get_args},
    {"va_get_arg", vez_core_va_get_arg},
    {"va_arg_count", vez_core_va_arg_count},
    {"sys_apply", sys_apply},
    {nullptr, nullptr},
};

// Native modules carry this platform's extension.
const char vez_DefaultIncludePath[] =
    "|/?;|/?.so;|/lib?.so;|/?.vzc;|/?.vez;?;?.so;lib?.so;?.vzc;?.vez;@/?;@/?.so;@/lib?.so;@/?.vzc;@/?.vez";

namespace {

// The constant and function loops stop at the first null-named record or at these limits,
// whichever comes first; the function table holds 58 named records, so its null record ends that
// loop, while any record past the 112th would be skipped without a message.
constexpr int CORE_CONSTANT_LIMIT = 16;
constexpr int CORE_FUNCTION_LIMIT = 112;

// The interface pointer decides: only dict and map objects pass, and a null object fails.
// vez_GetGlobal and vez_SetGlobal use this to choose between direct table access and an index
// call, and _G accepts only values that pass.
bool isTableObject(const vez_Object *o)
{
    return o && (o->iface == &vez_DictInterface || o->iface == &vez_MapInterface);
}

// An index write of env[name] = value in quiet mode.
void setEnvQuiet(vez_Context *C, const char *name, const vez_Variable *value)
{
    // The key string is made here and released at the end. The write goes through vez_SetIndex, so
    // an environment with an enabled metaobject sees an ordinary index write, and the write's
    // result is ignored.
    vez_Variable key;
    vez_MakeCString(C, &key, name);
    vez_Variable env = vez_MakeObjectVar(C->env);
    vez_AddRef(env);  // the environment is held while the write runs
    vez_Quietly(C, [&] { return vez_SetIndex(C, &env, &key, value, VEZ_ACCESS_INDEX); });
    vez_ReleaseValue(C, &env);
    vez_ReleaseValue(C, &key);
}

// No reference is taken: the value points at the context itself and is only handed to
// vez_AssignValue when a script reads _T.
vez_Variable threadVar(vez_Context *C)
{
    vez_Variable v;
    v.type = VT_THREAD;
    v.u.t = C;
    return v;
}

// 'G', 'R', 'T' or 'F' for the special names, else 0.
char specialName(const vez_Variable &key)
{
    // Only two-byte strings qualify and the match is case-sensitive: "_G" gives 'G', while "_g"
    // and "_X" give 0, and "_GG" fails the length test before any byte is read.
    if (key.type != VT_STRING || key.u.s->length != 2)
        return 0;
    const char *b = vez_StringBytes(key.u.s);
    if (b[0] != '_')
        return 0;
    return (b[1] == 'G' || b[1] == 'R' || b[1] == 'T' || b[1] == 'F') ? b[1] : 0;
}

} // namespace

void vez_CreateRegistries(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    // The registry is made first, then the symbol and include maps, each held by its own field of
    // the shared state; storing those two under "$sym" and "$inc" makes them reachable through _R.
    // The temporary key is released after each store.
    vez_VarTable *registry = vez_NewMap(C, &S->registry);
    vez_NewMap(C, &S->symbols);
    vez_NewMap(C, &S->includes);
    vez_Variable key;
    vez_MakeCString(C, &key, "$sym");
    vez_VarTableSet(registry, C, key, &S->symbols);
    vez_ReleaseValue(C, &key);
    vez_MakeCString(C, &key, "$inc");
    vez_VarTableSet(registry, C, key, &S->includes);
    vez_ReleaseValue(C, &key);

    vez_Variable env;
    vez_NewMap(C, &env);
    C->env = env.u.o;  // the context holds the one reference
}

void vez_ReleaseRegistries(vez_Context *C)
{
    // Only the three shared maps are released; the environment map made by vez_CreateRegistries
    // stays referenced through C->env.
    vez_SharedState *S = C->shared;
    vez_ReleaseValue(C, &S->includes);
    vez_ReleaseValue(C, &S->symbols);
    vez_ReleaseValue(C, &S->registry);
}

void vez_RegisterSymbol(vez_Context *C, const char *prefix, const char *name, const vez_Variable *value)
{
    // The full name is built on the stack from the prefix alone, the name alone, or both joined by
    // concatOrReport; for prefix "" and name "_G" only "_G" is pushed. With neither, nothing is
    // pushed and the call returns before any pop.
    const bool hasPrefix = prefix && *prefix;
    const bool hasName = name && *name;
    if (!hasPrefix && !hasName)
        return;
    if (hasPrefix)
        vez_PushCString(C, prefix);
    if (hasName)
        vez_PushCString(C, name);
    if (hasPrefix && hasName)
        concatOrReport(C, 2);
    // fullName is a plain copy of the stack slot; that slot keeps it alive until the single pop at
    // the end, which runs whether or not the symbol map exists.
    const vez_Variable fullName = vez_PeekStackItem(C, -1);
    const vez_Variable symbols = C->shared->symbols;
    if (symbols.type == VT_OBJECT) {
        const vez_Variable v = *value;
        // The two writes make the map usable both ways, name to value and value to name; only the
        // second write's result leaves the lambda, and neither result is checked.
        vez_Quietly(C, [&] {
            vez_SetIndex(C, &symbols, &fullName, &v, VEZ_ACCESS_INDEX);
            return vez_SetIndex(C, &symbols, &v, &fullName, VEZ_ACCESS_INDEX);
        });
    }
    vez_Pop(C, 1);
}

int vez_GetGlobal(vez_Context *C, vez_Variable *out, const vez_Variable *keyIn)
{
    // A non-string key returns 0 and leaves *out untouched.
    if (keyIn->type != VT_STRING)
        return 0;
    const vez_Variable key = *keyIn;
    switch (specialName(key)) {
    case 'G':
        vez_AssignValue(C, out, C->env ? vez_MakeObjectVar(C->env) : vez_MakeNull());
        return 1;
    case 'R':
        vez_AssignValue(C, out, C->shared->registry);
        return 1;
    case 'T':
        vez_AssignValue(C, out, threadVar(C));
        return 1;
    case 'F':
        // _F gives the callee of the most recent frame, or null when there is no frame or that
        // frame has no callee.
        vez_AssignValue(C, out, C->lastFrame && C->lastFrame->callee ? *C->lastFrame->callee : vez_MakeNull());
        return 1;
    default:
        break;
    }
    vez_Object *env = C->env;
    if (!env) {
        vez_ReleaseValue(C, out);
        return 0;
    }
    // An environment with an enabled metaobject, or one that is not a dict or map, is read through
    // vez_GetIndex in quiet mode: 1 means the value was pushed and is moved into value by
    // vez_PopVariable, 0 means it was written into value, and a negative result leaves null in
    // *out and returns 0.
    if (env->metaEnabled || !isTableObject(env)) {
        vez_ReleaseValue(C, out);
        const vez_Variable envVar = vez_MakeObjectVar(env);
        vez_Variable value = vez_MakeNull();
        const int r = vez_Quietly(C, [&] { return vez_GetIndex(C, &value, &envVar, &key, VEZ_ACCESS_INDEX); });
        if (r == 1)
            vez_PopVariable(C, &value);
        *out = r >= 0 ? value : vez_MakeNull();
        return r >= 0 ? 1 : 0;
    }
    // On the plain table path no metaobject is involved, and a missing name gives a warning naming
    // the key, unlike the quiet path above.
    const vez_VarTableEntry *e = vez_VarTableGet(vez_GetTable(env), key);
    if (e) {
        vez_AssignValue(C, out, e->value);
        return 1;
    }
    vez_Msg(C, VEZ_WARNING, "variable '%s' was not found", vez_StringBytes(key.u.s));
    vez_ReleaseValue(C, out);
    return 0;
}

int vez_SetGlobal(vez_Context *C, const vez_Variable *keyIn, const vez_Variable *valueIn)
{
    if (keyIn->type != VT_STRING)
        return 0;
    const vez_Variable key = *keyIn;
    const vez_Variable value = *valueIn;
    switch (specialName(key)) {
    case 'G':
        if (!isTableObject(C->env)) {
            vez_Msg(C, VEZ_ERROR,
                    "_G has been programmatically set to a custom object (possibly by the debugger) and cannot be "
                    "changed at this time");
            return 0;
        }
        // The new environment gets its reference before the old one is released, so setting _G to
        // the current environment keeps that object alive: its count rises, then falls back.
        if (value.type == VT_OBJECT && isTableObject(value.u.o)) {
            vez_Variable old = vez_MakeObjectVar(C->env);
            vez_AddRef(value);
            C->env = value.u.o;
            vez_ReleaseValue(C, &old);
            return 1;
        }
        vez_Msg(C, VEZ_ERROR, "_G only accepts 'map'/'dict' values");
        return 0;
    case 'F':
    case 'R':
    case 'T':
        vez_Msg(C, VEZ_WARNING, "cannot change %s", vez_StringBytes(key.u.s));
        return 0;
    default:
        break;
    }
    vez_Object *env = C->env;
    // A missing environment makes every ordinary write fail without a message.
    if (!env)
        return 0;
    // When no metaobject is enabled the table is written directly; otherwise the write goes
    // through vez_SetIndex in quiet mode, and any result from 0 up counts as success.
    if (!env->metaEnabled && isTableObject(env)) {
        vez_VarTableSet(vez_GetTable(env), C, key, &value);
        return 1;
    }
    const vez_Variable envVar = vez_MakeObjectVar(env);
    const int r = vez_Quietly(C, [&] { return vez_SetIndex(C, &envVar, &key, &value, VEZ_ACCESS_INDEX); });
    return r >= 0 ? 1 : 0;
}

void vez_LoadCoreLibrary(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    const vez_Variable env = vez_MakeObjectVar(C->env);
    // _G is registered with the environment present at load time; vez_SetGlobal does not update
    // this symbol when _G is later replaced.
    vez_RegisterSymbol(C, "", "_G", &env);

    // Constants are published only as globals; the functions below are also registered as symbols.
    for (int i = 0; i < CORE_CONSTANT_LIMIT && vez_CoreConstants[i].name; ++i) {
        const vez_Variable v = vez_MakeInt(vez_CoreConstants[i].value);
        setEnvQuiet(C, vez_CoreConstants[i].name, &v);
    }
    for (int i = 0; i < CORE_FUNCTION_LIMIT && vez_CoreFunctions[i].name; ++i) {
        const vez_Variable fn = vez_MakeCFunc(vez_CoreFunctions[i].fn);
        setEnvQuiet(C, vez_CoreFunctions[i].name, &fn);
        vez_RegisterSymbol(C, "", vez_CoreFunctions[i].name, &fn);
    }

    // The interface stays on the stack while it is copied with a reference into the shared state,
    // published as the global array and registered as a symbol; the closing pop drops only the
    // stack slot.
    vez_PushInterface(C, vez_MakeArrayInterface);
    const vez_Variable arrayIface = vez_PeekStackItem(C, -1);
    vez_AssignValue(C, &S->arrayInterface, arrayIface);
    setEnvQuiet(C, "array", &arrayIface);
    vez_RegisterSymbol(C, "", "array", &arrayIface);
    vez_Pop(C, 1);

    vez_Variable path;
    vez_MakeCString(C, &path, vez_DefaultIncludePath);
    setEnvQuiet(C, "VEZ_PATH", &path);
    vez_ReleaseValue(C, &path);

    // Types are registered by name after the globals are in place; the other loaders then run in
    // this fixed order.
    vez_RegisterType(C, "array", &vez_ArrayInterface);
    vez_RegisterType(C, "array_iterator", &vez_ArrayIteratorInterface);
    vez_RegisterType(C, "dict", &vez_DictInterface);
    vez_RegisterType(C, "dict_iterator", &vez_DictIteratorInterface);
    vez_RegisterType(C, "map", &vez_MapInterface);
    vez_RegisterType(C, "closure", &vez_ClosureInterface);

    // The metaobject, event, coroutine and serialization functions are part
    // of the core library, kept in files of their own.
    vez_LoadCoroutineLibrary(C);
    vez_LoadSerializeLibrary(C);
    vez_LoadVezonLibrary(C);
    vez_LoadStatsLibrary(C);
    vez_LoadIncludeLibrary(C);
    vez_LoadEvalLibrary(C);
    vez_LoadSystemLibrary(C);
}
