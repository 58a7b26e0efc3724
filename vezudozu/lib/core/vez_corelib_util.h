// Small helpers shared by the containers and the core library.
#pragma once

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/lib/core/vez_corelib_deps.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/vm/vez_quiet.h"
#include "vezudozu/runtime/vez_value.h"
#include "vezudozu/types/vez_dict.h"

#include <cstddef>

namespace vez_corelib {

inline int frameSize(const vez_Context *C)
{
    return vez_StackSize(C);
}

// Whether a script may have `count` more items of storage (a count the
// script chose); warns when not.
inline bool mayHoldItems(vez_Context *C, int64_t count)
{
    const uint64_t bytes = uint64_t(count) * sizeof(vez_Variable);
    if (vez_ScriptMayAllocate(C, bytes))
        return true;
    vez_RefuseAllocation(C, bytes);
    return false;
}

// Argument i, or null when the call has fewer arguments (formats that skip
// an argument with '>' do not check that it is there).
inline vez_Variable argOrNull(const vez_Context *C, int i)
{
    return i < frameSize(C) ? C->frameBase[i] : vez_MakeNull();
}

inline void pushInt(vez_Context *C, int64_t i)
{
    const vez_Variable v = vez_MakeInt(i);
    vez_PushVariable(C, &v);
}
inline void pushReal(vez_Context *C, double r)
{
    const vez_Variable v = vez_MakeReal(r);
    vez_PushVariable(C, &v);
}
inline void pushBool(vez_Context *C, bool b)
{
    const vez_Variable v = vez_MakeBool(b);
    vez_PushVariable(C, &v);
}
inline void pushNull(vez_Context *C)
{
    vez_PushNulls(C, 1);
}
// Pushes the value and releases the caller's reference (the stack takes it
// over).
inline void pushOwned(vez_Context *C, vez_Variable *v)
{
    vez_PushVariable(C, v);
    vez_ReleaseValue(C, v);
}

// Index write in quiet mode.
inline int setQuiet(vez_Context *C, vez_Variable container, vez_Variable key, vez_Variable value)
{
    return vez_Quietly(C, [&] { return vez_SetIndex(C, &container, &key, &value, VEZ_ACCESS_INDEX); });
}

// A new dict of named integers, in their order, pushed: 1, or 0 when it
// could not be made.
struct NamedInt {
    const char *key;
    int64_t value;
};
template <size_t N>
int pushIntDict(vez_Context *C, const NamedInt (&fields)[N])
{
    for (const NamedInt &field : fields) {
        vez_PushCString(C, field.key);
        pushInt(C, field.value);
    }
    vez_Variable dict;
    if (!vez_CreateDict(C, &dict, 2 * static_cast<int32_t>(N)))
        return 0;
    pushOwned(C, &dict);
    return 1;
}

// Joins the top n items into one string; reports a short stack.
inline int concatOrReport(vez_Context *C, int n)
{
    if (vez_StringConcat(C, n))
        return 1;
    vez_Msg(C, VEZ_APIERR, "vez_StringConcat: not enough items on stack (need: %d, have: %d)", n, frameSize(C));
    return 0;
}

// Walks an iterable value through its iterator; key and value hold counted
// copies of the current item's parts.
struct IterWalk {
    vez_Context *C;
    vez_Variable iter = vez_MakeNull();
    vez_Variable key = vez_MakeNull();
    vez_Variable value = vez_MakeNull();

    explicit IterWalk(vez_Context *context) : C(context) {}
    IterWalk(const IterWalk &) = delete;
    IterWalk &operator=(const IterWalk &) = delete;
    ~IterWalk()
    {
        vez_ReleaseValue(C, &key);
        vez_ReleaseValue(C, &value);
        vez_ReleaseValue(C, &iter);
    }
    // The iterator of v: false after the iterator maker's message.
    bool start(vez_Variable v) { return vez_MakeIterator(C, &iter, &v) != 0; }
    // Advances and fetches the wanted parts: false at the end or on failure.
    bool next(bool wantKey, bool wantValue)
    {
        vez_ReleaseValue(C, &key);
        vez_ReleaseValue(C, &value);
        if (vez_IterNext(C, nullptr, nullptr, &iter) <= 0)
            return false;
        if (!wantKey && !wantValue)
            return true;
        return vez_IterNext(C, wantKey ? &key : nullptr, wantValue ? &value : nullptr, &iter) != 0;
    }
};

} // namespace vez_corelib

