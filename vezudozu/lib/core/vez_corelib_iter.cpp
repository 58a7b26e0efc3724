// Core functions over iterators: keys, values, properties, concatenation,
// merging and stepping iterators by hand.
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_funcs.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_index.h"

using namespace vez_corelib;

namespace {

// Starts walking argument `index`; false (reported as an argument error)
// when it has no iterator.
bool startWalk(vez_Context *C, IterWalk *walk, int index)
{
    // With no argument, the walk starts on null and is reported as not iterable.
    if (walk->start(argOrNull(C, index)))
        return true;
    vez_ArgError(C, index, 0, "iterable", "");
    return false;
}

// Appends the keys or the values of the walk to the array.
void appendAll(vez_Context *C, IterWalk *walk, vez_Variable array, bool keys)
{
    // Asks the walk for only the part being collected.
    while (walk->next(keys, !keys)) {
        vez_PushVariable(C, keys ? &walk->key : &walk->value);
        // Moves the item just pushed into the array.
        vez_ArrayPush(C, &array, 1);
    }
}

int keysOrValues(vez_Context *C, bool keys)
{
    if (!vez_LoadArgs(C, ">."))
        return 0;
    IterWalk walk(C);
    if (!startWalk(C, &walk, 0))
        return 0;
    vez_Variable result;
    vez_NewArray(C, &result, 0, 0);
    // The stack now owns the array. top[-1] is read again because result no longer holds a
    // reference.
    pushOwned(C, &result);
    appendAll(C, &walk, C->top[-1], keys);
    return 1;
}

bool atLeastTwo(vez_Context *C)
{
    if (frameSize(C) >= 2)
        return true;
    vez_Msg(C, VEZ_WARNING, "function expects at least 2 arguments, got %d", frameSize(C));
    return false;
}

// The result is pushed first, so it is the single value returned. Keys are written quietly, so
// messages from individual writes are suppressed.
int merge(vez_Context *C, bool toMap)
{
    if (!atLeastTwo(C))
        return 0;
    const int argCount = frameSize(C);
    vez_Variable result;
    if (toMap)
        vez_NewMap(C, &result);
    else
        vez_NewDict(C, &result);
    pushOwned(C, &result);
    const vez_Variable target = C->top[-1];
    for (int a = 0; a < argCount; ++a) {
        IterWalk walk(C);
        // When an argument is not iterable, the function stops with 0 results, leaving the partly
        // filled result on the stack.
        if (!startWalk(C, &walk, a))
            return 0;
        while (walk.next(true, true))
            setQuiet(C, target, walk.key, walk.value);
    }
    return 1;
}

} // namespace

int vez_core_get_keys(vez_Context *C)
{
    vez_SetFuncName(C, "get_keys");
    return keysOrValues(C, true);
}

int vez_core_get_values(vez_Context *C)
{
    vez_SetFuncName(C, "get_values");
    return keysOrValues(C, false);
}

int vez_core_get_props(vez_Context *C)
{
    vez_SetFuncName(C, "get_props");
    if (!vez_LoadArgs(C, ">."))
        return 0;
    const vez_Variable value = argOrNull(C, 0);
    vez_PushPropertyNames(C, &value);
    return 1;
}

int vez_core_get_concat(vez_Context *C)
{
    vez_SetFuncName(C, "get_concat");
    if (!atLeastTwo(C))
        return 0;
    const int argCount = frameSize(C);
    vez_Variable result;
    vez_NewArray(C, &result, 0, 0);
    pushOwned(C, &result);
    const vez_Variable array = C->top[-1];
    // Walks the arguments in order, so values are appended argument by argument.
    for (int a = 0; a < argCount; ++a) {
        IterWalk walk(C);
        if (!startWalk(C, &walk, a))
            return 0;
        appendAll(C, &walk, array, false);
    }
    return 1;
}

int vez_core_get_merged(vez_Context *C)
{
    vez_SetFuncName(C, "get_merged");
    return merge(C, false);
}

int vez_core_get_merged_map(vez_Context *C)
{
    vez_SetFuncName(C, "get_merged_map");
    return merge(C, true);
}

int vez_core_get_iterator(vez_Context *C)
{
    vez_SetFuncName(C, "get_iterator");
    if (!vez_LoadArgs(C, "?!v"))
        return 0;
    // Starts as null so it is a valid value before the iterator maker writes to it.
    vez_Variable iter = vez_MakeNull();
    const vez_Variable value = C->frameBase[0];
    vez_MakeIterator(C, &iter, &value);
    pushOwned(C, &iter);
    return 1;
}

int vez_core_iter_advance(vez_Context *C)
{
    vez_SetFuncName(C, "iter_advance");
    if (!vez_LoadArgs(C, "?!v"))
        return 0;
    const vez_Variable iter = C->frameBase[0];
    // Advancing without fetching anything. Only a positive result means an item is current.
    pushBool(C, vez_IterNext(C, nullptr, nullptr, &iter) > 0);
    return 1;
}

int vez_core_iter_getdata(vez_Context *C)
{
    vez_SetFuncName(C, "iter_getdata");
    int wantKey = 0;
    int wantValue = 1;
    if (!vez_LoadArgs(C, "?!v|bb", &wantKey, &wantValue))
        return 0;
    // Asking for neither part returns vez_Msg's value instead of a result.
    if (!wantKey && !wantValue)
        return vez_Msg(C, VEZ_WARNING, "no data requested from iterator");
    const vez_Variable iter = C->frameBase[0];
    vez_Variable key = vez_MakeNull();
    vez_Variable value = vez_MakeNull();
    vez_IterNext(C, wantKey ? &key : nullptr, wantValue ? &value : nullptr, &iter);
    if (wantKey)
        pushOwned(C, &key);
    if (wantValue)
        pushOwned(C, &value);
    // Returns the number of values pushed: 1 or 2.
    return (wantKey ? 1 : 0) + (wantValue ? 1 : 0);
}
