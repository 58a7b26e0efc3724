// Running native callbacks (interface callbacks, getters, setters) on a
// frame of their own at the stack top, and calling metamethods.
#pragma once

#include <utility>

#include "vezudozu/vm/vez_call.h"

struct vez_FrameCallResult {
    int result;   // the callback's result
    bool kept;    // its top item was kept on the stack top
};

// Pushes the n items, moves the frame base to them and runs fn(). With
// `keep`, when fn succeeded (result >= 0) and pushed something, its top item
// is kept at the old top; everything else it left is removed and the frame
// base restored.
template <typename Fn>
vez_FrameCallResult vez_RunInFrame(vez_Context *C, const vez_Variable *items, int n, bool keep, Fn fn)
{
    const int savedBase = static_cast<int>(C->frameBase - C->stackBase);
    const int startTop = vez_AbsTop(C);
    for (int i = 0; i < n; ++i)
        vez_PushVariable(C, &items[i]);
    C->frameBase = C->stackBase + startTop;
    vez_FrameCallResult out{fn(), false};
    const int top = vez_AbsTop(C);
    if (keep && out.result >= 0 && (top > startTop + n || (out.result > 0 && top > startTop))) {
        std::swap(C->stackBase[startTop], C->stackBase[top - 1]);
        vez_PopToAbs(C, startTop + 1);
        out.kept = true;
    } else {
        vez_PopToAbs(C, startTop);
    }
    C->frameBase = C->stackBase + savedBase;
    return out;
}

// What calling a metamethod came to.
enum vez_MetaCall : int {
    VEZ_META_ABSENT = 0,  // no such metamethod: nothing was called
    VEZ_META_CALLED,      // called; *resultCount results on the stack top
    // The call failed (the call depth limit, say) or was aborted: the
    // failure is reported, and an operator that would try another way (the
    // other operand's metamethod) must stop instead, or a metamethod that
    // recurses into its own operator retries at every level.
    VEZ_META_FAILED,
};

// Calls the metamethod `name` of the object (metamethods enabled and the
// metaobject chain has it) with the object as 'this' and the arguments.
vez_MetaCall vez_CallMetamethod(vez_Context *C, const vez_Variable *obj, const char *name,
                                const vez_Variable *args, int argCount, int *resultCount);

// Whether a message of this level would be dropped right now.
bool vez_MsgDropped(const vez_Context *C, int level);
