// Native interface: quiet reads and writes of members, globals and the
// registries, and calls of script values from native code.
#include <cstring>

#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/vm/vez_operators.h"
#include "vezudozu/vm/vez_quiet.h"
#include "vezudozu/runtime/vez_string.h"

int vez_GetIndexQuiet(vez_Context *C, const vez_Variable *obj, const vez_Variable *key, vez_Variable *out,
                      int isProperty)
{
    const vez_Variable container = *obj, k = *key;
    vez_Variable value;
    // vez_GetIndex runs quietly. A result of 1 leaves the value on the stack and it is popped into
    // value. A negative result gives null and a return of 0.
    const int r = vez_Quietly(C, [&] { return vez_GetIndex(C, &value, &container, &k, isProperty); });
    if (r == 1)
        vez_PopVariable(C, &value);
    else if (r < 0)
        value = vez_MakeNull();
    *out = value;
    return r >= 0 ? 1 : 0;
}

int vez_PushPropertyByName(vez_Context *C, const vez_Variable *obj, const char *name)
{
    const vez_Variable container = *obj;
    vez_Variable key;
    // The name becomes a temporary string key that is released after the read. The value, null on
    // a failed read, is pushed either way, and the success flag is returned.
    vez_MakeCString(C, &key, name);
    vez_Variable value;
    const int ok = vez_GetIndexQuiet(C, &container, &key, &value, VEZ_ACCESS_PROPERTY);
    vez_ReleaseValue(C, &key);
    // Reserves one slot before writing through top.
    vez_ReserveStack(C, 1);
    *C->top++ = value;
    return ok;
}

int vez_SetPropertyByName(vez_Context *C, const vez_Variable *obj, const char *name, const vez_Variable *value)
{
    const vez_Variable container = *obj, v = *value;
    vez_Variable key;
    vez_MakeCString(C, &key, name);
    const int r = vez_Quietly(C, [&] { return vez_SetIndex(C, &container, &key, &v, VEZ_ACCESS_PROPERTY); });
    vez_ReleaseValue(C, &key);
    // Only a negative quiet result counts as failure.
    return r >= 0 ? 1 : 0;
}

int vez_PushIndexInt(vez_Context *C, const vez_Variable *obj, int64_t index)
{
    const vez_Variable container = *obj;
    const vez_Variable key = vez_MakeInt(index);
    vez_Variable value;
    const int ok = vez_GetIndexQuiet(C, &container, &key, &value, VEZ_ACCESS_INDEX);
    vez_ReserveStack(C, 1);
    *C->top++ = value;
    return ok;
}

int vez_GetGlobalByName(vez_Context *C, const char *name, vez_Variable *out)
{
    vez_Variable key;
    vez_MakeCString(C, &key, name);
    *out = vez_MakeNull();
    const int r = vez_Quietly(C, [&] { return vez_GetGlobal(C, out, &key); });
    vez_ReleaseValue(C, &key);
    return r ? 1 : 0;
}

void vez_SetGlobalByName(vez_Context *C, const char *name, const vez_Variable *value)
{
    // Without an environment object the call does nothing. Globals are written into the
    // environment as an index.
    if (!C->env)
        return;
    const vez_Variable v = *value;
    const vez_Variable env = vez_MakeObjectVar(C->env);
    vez_Variable key;
    vez_MakeCString(C, &key, name);
    vez_Quietly(C, [&] { return vez_SetIndex(C, &env, &key, &v, VEZ_ACCESS_INDEX); });
    vez_ReleaseValue(C, &key);
}

void vez_Registry(vez_Context *C, vez_Variable *out, int kind)
{
    vez_SharedState *S = C->shared;
    switch (kind) {
    // Copies the shared state's slot into *out. Any other kind reports an API error and yields
    // null.
    case 0:
        *out = S->registry;
        return;
    case 1:
        *out = S->symbols;
        return;
    case 2:
        *out = S->includes;
        return;
    default:
        vez_Msg(C, VEZ_APIERR, "vez_Registry: invalid subtype (%d)", kind);
        *out = vez_MakeNull();
        return;
    }
}

int vez_PushIncludePath(vez_Context *C)
{
    vez_Variable path = vez_MakeNull();
    // The path is pushed even when missing, as null, so exactly one item is always added.
    const int found = vez_Quietly(C, [&] { return vez_GetGlobalByName(C, "VEZ_PATH", &path); });
    vez_ReserveStack(C, 1);
    *C->top++ = path;
    return found;
}

int vez_XFCall(vez_Context *C, int argCount, int withThis)
{
    // Normalized to 0 or 1 so it can be added into the item count.
    withThis = withThis ? 1 : 0;
    if (argCount < 0) {
        vez_Msg(C, VEZ_APIERR, "vez_XFCall: negative argument count (%d)", argCount);
        return 0;
    }
    // The callable plus its arguments plus 'this'. For example, 2 arguments with 'this' need 4
    // items.
    const int need = argCount + 1 + withThis;
    if (vez_StackSize(C) < need) {
        vez_Msg(C, VEZ_APIERR, "vez_XFCall: not enough items in stack (need: %d, got: %d)", need, vez_StackSize(C));
        return 0;
    }
    int results = 0;
    vez_CallValue(C, argCount, withThis != 0, &results, false);
    // Gives 0 instead of the result count when no frame is left and vez_ContextCallsDone reports
    // true.
    if (!C->lastFrame && vez_ContextCallsDone(C))
        return 0;
    return results;
}

int vez_CallGlobalByName(vez_Context *C, const char *name, uint32_t argCount)
{
    vez_Variable fn = vez_MakeNull();
    // A missing global returns 0 and pushes nothing. Every other path leaves exactly one new item.
    const int found = vez_Quietly(C, [&] { return vez_GetGlobalByName(C, name, &fn); });
    if (!found) {
        vez_ReleaseValue(C, &fn);
        return 0;
    }
    // Counts above INT_MAX become negative here and take the error path.
    const int n = static_cast<int>(argCount);
    if (n < 0 || vez_StackSize(C) < n) {
        vez_ReleaseValue(C, &fn);
        if (n < 0)
            vez_Msg(C, VEZ_APIERR, "vez_XFCall: negative argument count (%d)", n);
        else
            vez_Msg(C, VEZ_APIERR, "vez_XFCall: not enough items in stack (need: %d, got: %d)", n + 1,
                    vez_StackSize(C));
        vez_PushNulls(C, 1);
        return 1;
    }
    // Puts the function below the n arguments. With n=2, "... a b" becomes "... fn a b".
    vez_InsertVariable(C, -n - 1, &fn);
    vez_ReleaseValue(C, &fn);
    const int results = vez_XFCall(C, n, 0);
    // Trims to one result: extras are popped and a missing result is replaced by null.
    if (results > 1)
        vez_Pop(C, results - 1);
    else if (results < 1)
        vez_PushNulls(C, 1);
    return 1;
}

void vez_IterPushKeyValue(vez_Context *C, const vez_Variable *iterator, int wantKey, int wantValue)
{
    if (!wantKey && !wantValue)
        return;
    const vez_Variable it = *iterator;
    // Slots are pushed as null first, key before value. vez_IterNext then fills them at their
    // absolute positions, for example first and first+1 when both are wanted.
    const int first = vez_AbsTop(C);
    vez_PushNulls(C, (wantKey ? 1 : 0) + (wantValue ? 1 : 0));
    vez_Variable *key = wantKey ? C->stackBase + first : nullptr;
    vez_Variable *value = wantValue ? C->stackBase + first + (wantKey ? 1 : 0) : nullptr;
    vez_IterNext(C, key, value, &it);
}
