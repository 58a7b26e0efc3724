// Core functions that build, filter, test and clone containers.
//
// Filters and processes call scripts for every item; those scripts may
// shrink or grow the container. Array walks therefore read the size again
// at every step and work on counted copies of the items; dict and map walks
// go through the iterator, which stops when the entry count changes.
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_funcs.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_index.h"

using namespace vez_corelib;

namespace {

// Calls callable(a, b) for one result: the result (counted, null when none).
// Arguments are taken by value: pushing may move the stack they came from.
vez_Variable callForOne(vez_Context *C, vez_Variable callable, vez_Variable a, vez_Variable b)
{
    // The result is read from the top of the stack, so with several results the last one pushed is
    // kept; its reference is added before the pop so it outlives the stack slot. No result gives
    // null.
    vez_PushVariable(C, &callable);
    vez_PushVariable(C, &a);
    vez_PushVariable(C, &b);
    const int results = vez_XFCall(C, 2, 0);
    vez_Variable r = vez_MakeNull();
    if (results > 0) {
        r = C->top[-1];
        vez_AddRef(r);
        vez_Pop(C, results);
    }
    return r;
}

// The optional callable at argument 1, or null.
vez_Variable optionalCallable(vez_Context *C)
{
    // A second argument that is not callable yields null, so the filters fall back to the
    // truthiness of each value. The copy carries no reference of its own; the frame slot keeps it
    // alive during the walk.
    if (frameSize(C) >= 2 && vez_IsCallableItem(C, 1))
        return C->frameBase[1];
    return vez_MakeNull();
}

bool checkPairs(vez_Context *C)
{
    // dict("a", 1, "b") has three items and gets the warning; a call with no arguments passes.
    if (frameSize(C) % 2 == 0)
        return true;
    vez_Msg(C, VEZ_WARNING, "function expects 0 or an even number of arguments");
    return false;
}

// Walks a dict or map (item 0) with its iterator; keeps the entries that
// pass into a new container of the given kind.
int filterTable(vez_Context *C, bool toMap)
{
    // The new container is pushed before the walk so it is the returned value. The callable
    // receives (value, key), and without one the value's own truthiness decides; each passing
    // entry is written to target with setQuiet.
    const vez_Variable callable = optionalCallable(C);
    vez_Variable result;
    if (toMap)
        vez_NewMap(C, &result);
    else
        vez_NewDict(C, &result);
    pushOwned(C, &result);
    const vez_Variable target = C->top[-1];
    IterWalk walk(C);
    if (!walk.start(C->frameBase[0]))
        return 0;
    while (walk.next(true, true)) {
        bool pass;
        if (callable.type != VT_NULL) {
            vez_Variable test = callForOne(C, callable, walk.value, walk.key);
            pass = vez_ToBool(C, &test);
            vez_ReleaseValue(C, &test);
        } else {
            pass = vez_ToBool(C, &walk.value);
        }
        if (pass)
            setQuiet(C, target, walk.key, walk.value);
    }
    return 1;
}

} // namespace

int vez_core_array_sized(vez_Context *C)
{
    vez_SetFuncName(C, "array_sized");
    int32_t n = 0;
    if (!vez_LoadArgs(C, "l", &n))
        return 0;
    // A negative size warns before mayHoldItems checks the count, so -1 never reaches the array
    // constructor.
    if (n < 0)
        return vez_Msg(C, VEZ_WARNING, "argument 1 (size) must be bigger than or equal to 0");
    if (!mayHoldItems(C, n))
        return 0;
    vez_Variable result;
    vez_NewArray(C, &result, n, n);
    pushOwned(C, &result);
    return 1;
}

int vez_core_dict(vez_Context *C)
{
    vez_SetFuncName(C, "dict");
    if (!checkPairs(C))
        return 0;
    vez_Variable result;
    const int n = frameSize(C);
    vez_VarTable *t = vez_NewDictSized(C, &result, n / 2);
    for (int i = 0; i < n; i += 2) {
        // Each key is converted to a string in its own frame slot before the set, so dict keys are
        // strings; map below stores keys as given.
        vez_ToStringInPlace(C, i);
        vez_VarTableSet(t, C, C->frameBase[i], &C->frameBase[i + 1]);
    }
    pushOwned(C, &result);
    return 1;
}

int vez_core_map(vez_Context *C)
{
    vez_SetFuncName(C, "map");
    if (!checkPairs(C))
        return 0;
    vez_Variable result;
    const int n = frameSize(C);
    vez_VarTable *t = vez_NewMapSized(C, &result, n / 2);
    for (int i = 0; i < n; i += 2)
        vez_VarTableSet(t, C, C->frameBase[i], &C->frameBase[i + 1]);
    pushOwned(C, &result);
    return 1;
}

int vez_core_class(vez_Context *C)
{
    vez_SetFuncName(C, "class");
    vez_Object *obj = nullptr;
    vez_Object *meta = nullptr;
    // Both arguments must load as objects; the first gets the second as its metaobject, with
    // metaobject use switched on, and is returned.
    if (!vez_LoadArgs(C, "!x!x", vez_CheckObjectArg, &obj, vez_CheckObjectArg, &meta) || !obj || !meta)
        return 0;
    vez_SetMetaobject(C, obj, meta);
    vez_SetMetaEnabled(C, obj, true);
    vez_PushObject(C, obj);
    return 1;
}

int vez_core_array_filter(vez_Context *C)
{
    vez_SetFuncName(C, "array_filter");
    int count = 0;
    int isCallable = 0;
    vez_Variable callableArg = vez_MakeNull();
    if (!vez_LoadArgs(C, "a|p<v", &count, &isCallable, &callableArg))
        return 0;
    const vez_Variable callable = optionalCallable(C);
    vez_ArrayData *src = vez_GetArrayData(C->frameBase[0].u.o);
    vez_Variable result;
    vez_ArrayData *dst = vez_NewArray(C, &result, 0, 0);
    pushOwned(C, &result);
    // count is the size when the arguments were loaded, and src->size is read again each step, so
    // a callback that shrinks the array ends the walk early and items it appends are not visited.
    // Each item holds an extra reference during its test, so a callback that removes it cannot
    // free it first.
    for (int32_t i = 0; i < count && i < src->size; ++i) {
        vez_Variable item = src->items[i];
        vez_AddRef(item);
        bool pass;
        if (callable.type != VT_NULL) {
            vez_Variable test = callForOne(C, callable, item, vez_MakeInt(i));
            pass = vez_ToBool(C, &test);
            vez_ReleaseValue(C, &test);
        } else {
            pass = vez_ToBool(C, &item);
        }
        if (pass)
            vez_ArrayInsertValue(C, dst, dst->size, &item);
        vez_ReleaseValue(C, &item);
    }
    return 1;
}

int vez_core_array_process(vez_Context *C)
{
    vez_SetFuncName(C, "array_process");
    int count = 0;
    vez_Variable callable = vez_MakeNull();
    if (!vez_LoadArgs(C, "a?p<v", &count, &callable))
        return 0;
    const vez_Variable array = C->frameBase[0];
    vez_ArrayData *data = vez_GetArrayData(array.u.o);
    // Each item is replaced by the callable's result for (item, index) through an index write; a
    // callable with no result stores null. The same array is returned.
    for (int32_t i = 0; i < count && i < data->size; ++i) {
        vez_Variable item = data->items[i];
        vez_AddRef(item);
        vez_Variable r = callForOne(C, callable, item, vez_MakeInt(i));
        vez_ReleaseValue(C, &item);
        setQuiet(C, array, vez_MakeInt(i), r);
        vez_ReleaseValue(C, &r);
    }
    vez_PushVariable(C, &array);
    return 1;
}

int vez_core_dict_filter(vez_Context *C)
{
    vez_SetFuncName(C, "dict_filter");
    int isCallable = 0;
    vez_Variable callableArg = vez_MakeNull();
    // The loaded values only check the arguments; filterTable reads the frame directly.
    if (!vez_LoadArgs(C, "?t|p<v", &isCallable, &callableArg))
        return 0;
    return filterTable(C, false);
}

int vez_core_map_filter(vez_Context *C)
{
    vez_SetFuncName(C, "map_filter");
    int isCallable = 0;
    vez_Variable callableArg = vez_MakeNull();
    if (!vez_LoadArgs(C, "?h|p<v", &isCallable, &callableArg))
        return 0;
    return filterTable(C, true);
}

int vez_core_map_process(vez_Context *C)
{
    vez_SetFuncName(C, "map_process");
    vez_Variable callable = vez_MakeNull();
    if (!vez_LoadArgs(C, "?v?p<v", &callable))
        return 0;
    const vez_Variable target = C->frameBase[0];
    {
        // The iterator lives in its own block so it is finished before the container is pushed.
        // Each value is replaced by the callable's result for (value, key), with null when the
        // callable gives none.
        IterWalk walk(C);
        if (!walk.start(target))
            return 0;
        while (walk.next(true, true)) {
            vez_Variable r = callForOne(C, callable, walk.value, walk.key);
            setQuiet(C, target, walk.key, r);
            vez_ReleaseValue(C, &r);
        }
    }
    const vez_Variable first = C->frameBase[0];
    vez_PushVariable(C, &first);
    return 1;
}

int vez_core_dict_size(vez_Context *C)
{
    vez_SetFuncName(C, "dict_size");
    int count = 0;
    if (!vez_LoadArgs(C, "t.", &count))
        return 0;
    pushInt(C, count);
    return 1;
}

int vez_core_map_size(vez_Context *C)
{
    vez_SetFuncName(C, "map_size");
    int count = 0;
    if (!vez_LoadArgs(C, "h.", &count))
        return 0;
    pushInt(C, count);
    return 1;
}

int vez_core_isset(vez_Context *C)
{
    vez_SetFuncName(C, "isset");
    if (!vez_LoadArgs(C, "?v?v."))
        return 0;
    // Only the quiet bit and level are saved, so any other flag raised during the lookup stays set
    // after the restore. Level 300 is the same value as VEZ_ERROR in vez_CoreConstants.
    const uint32_t savedQuiet = C->flags & VEZ_CTX_QUIET;
    const int32_t savedLevel = C->quietLevel;
    C->flags |= VEZ_CTX_QUIET;
    C->quietLevel = 300;
    const vez_Variable container = C->frameBase[0];
    const vez_Variable key = C->frameBase[1];
    vez_Variable out = vez_MakeNull();
    const int r = vez_GetIndex(C, &out, &container, &key, VEZ_ACCESS_INDEX);
    C->quietLevel = savedLevel;
    C->flags = (C->flags & ~VEZ_CTX_QUIET) | savedQuiet;
    // 1 means the value was pushed and is popped, and 0 means it went into out and is released.
    // The value itself is never tested, so any successful lookup gives true, even for a key whose
    // value is null.
    if (r == 1)
        vez_Pop(C, 1);
    else if (r == 0)
        vez_ReleaseValue(C, &out);
    pushBool(C, r >= 0);
    return 1;
}

int vez_core_unset(vez_Context *C)
{
    vez_SetFuncName(C, "unset");
    const vez_Variable target = frameSize(C) > 0 ? C->frameBase[0] : vez_MakeNull();
    // The kind is checked before vez_LoadArgs so the error names "dict / map"; dict and map load
    // the key with different formats. The function gives no result to the script.
    const bool isDict = vez_IsDictVar(target);
    if (!isDict && !vez_IsMapVar(target))
        return vez_ArgError(C, 0, 0, "dict / map", "");
    if (!vez_LoadArgs(C, isDict ? ">?m." : ">?v."))
        return 0;
    vez_VarTableUnset(vez_GetTable(target.u.o), C, C->frameBase[1]);
    return 0;
}

int vez_core_clone(vez_Context *C)
{
    vez_SetFuncName(C, "clone");
    vez_Variable value = vez_MakeNull();
    if (!vez_LoadArgs(C, "?v."))
        return 0;
    // value is read from the frame only after the argument check, and its clone is pushed as the
    // one result.
    value = C->frameBase[0];
    vez_PushClone(C, &value);
    return 1;
}
