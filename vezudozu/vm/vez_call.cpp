// Call frames and the one routine that calls any callable value. Script
// callees run in the interpreter (inline in the running loop when the
// interpreter itself makes the call); natives get a frame holding exactly
// their arguments, with 'this' just below it.
#include <algorithm>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_frame.h"
#include "vezudozu/types/vez_closure.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/bytecode/vez_opcodes.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// A closure whose function has cells of its own gets new ones on every
// call. When others hold the closure too (a recursive call, another frame
// running it), the frame runs a private copy of it instead, so the new
// cells cannot replace those of a call that is still running.
void bindClosure(vez_Context *C, vez_CallFrame *f, int calleeIdx)
{
    vez_Object *obj = C->stackBase[calleeIdx].u.o;
    obj->refcount++;
    f->closure = obj;
    vez_ClosureData *d = vez_GetClosureData(obj);
    vez_ClosureCell **shared = vez_ClosureCells(d);
    f->cells = shared;
    const bool onlyHolder = obj->refcount <= 2;  // the callee slot and this frame
    vez_AssignValue(C, C->stackBase + calleeIdx, d->function);
    const vez_Variable fn = C->stackBase[calleeIdx];
    if (fn.type != VT_FUNC)
        return;
    const uint32_t total = static_cast<uint32_t>(std::min<uint64_t>(fn.u.f->closureCount, d->count));
    const uint32_t received = std::min<uint32_t>(fn.u.f->inClosureCount, total);
    if (received == total)
        return;
    if (onlyHolder) {
        for (uint32_t i = received; i < total; ++i) {
            vez_ClosureCell *old = shared[i];
            shared[i] = vez_NewClosureCell(C);
            if (old)
                vez_ReleaseClosureCell(C, old);
        }
        return;
    }
    vez_Variable copy;
    vez_ClosureCell **cells = vez_MakeClosure(C, &copy, &fn, total);
    for (uint32_t i = 0; i < received; ++i) {
        cells[i] = shared[i];
        if (cells[i])
            cells[i]->refcount++;
        else
            cells[i] = vez_NewClosureCell(C);
    }
    for (uint32_t i = received; i < total; ++i)
        cells[i] = vez_NewClosureCell(C);
    f->closure = copy.u.o;  // the copy's reference moves to the frame
    f->cells = cells;
    vez_Variable original = vez_MakeObjectVar(obj);
    vez_ReleaseValue(C, &original);
}

// Wraps a script function that uses closure cells into a new closure with
// fresh cells. Those it would have received from a closure are made here;
// its own ones are left empty, as entering the frame (bindClosure) makes
// them anew for every call anyway.
void wrapInClosure(vez_Context *C, int calleeIdx)
{
    vez_Variable fn = C->stackBase[calleeIdx];
    const uint8_t count = fn.u.f->closureCount;
    const uint8_t received = std::min(fn.u.f->inClosureCount, count);
    vez_Variable closure;
    vez_ClosureCell **cells = vez_MakeClosure(C, &closure, &fn, count);
    for (uint8_t i = 0; i < received; ++i)
        cells[i] = vez_NewClosureCell(C);
    vez_Variable old = C->stackBase[calleeIdx];
    C->stackBase[calleeIdx] = closure;
    vez_ReleaseValue(C, &old);
}

void insertAt(vez_Context *C, int absIndex, const vez_Variable &v)
{
    vez_ReserveStack(C, 1);
    vez_Variable *at = C->stackBase + absIndex;
    std::move_backward(at, C->top, C->top + 1);
    vez_AddRef(v);
    *at = v;
    C->top++;
}

// An object with metamethods on is called through its "__call": the object
// becomes 'this' and the old 'this' (or null) the first argument.
void routeThroughCall(vez_Context *C, int calleeIdx, int *argCount, bool *hasThis)
{
    const vez_Variable obj = C->stackBase[calleeIdx];
    vez_Variable key;
    vez_MakeCString(C, &key, "__call");
    vez_Variable fn = vez_MakeNull();
    vez_GetIndexQuiet(C, &obj, &key, &fn, VEZ_ACCESS_INDEX);
    vez_ReleaseValue(C, &key);
    if (!*hasThis)
        insertAt(C, calleeIdx + 1, vez_MakeNull());
    insertAt(C, calleeIdx + 1, obj);
    vez_Variable old = C->stackBase[calleeIdx];
    C->stackBase[calleeIdx] = fn;
    vez_ReleaseValue(C, &old);
    *argCount += 1;
    *hasThis = true;
}

const char *typeNameOf(uint32_t type)
{
    return vez_TypeName(type);
}

// Moves the top n items down to absIndex, releasing what lay between.
void collapseResults(vez_Context *C, int absIndex, int n)
{
    const int top = vez_AbsTop(C);
    const int firstResult = top - n;
    if (firstResult <= absIndex)
        return;
    // No result or one (the usual cases) need no rotation: the one result
    // trades places with the slot it goes to.
    if (n == 1)
        std::swap(C->stackBase[absIndex], C->stackBase[firstResult]);
    else if (n > 1)
        std::rotate(C->stackBase + absIndex, C->stackBase + firstResult, C->stackBase + top);
    vez_PopToAbs(C, absIndex + n);
}

// The result count a native callee returned, checked against what it
// left on the stack; false (with the message) when it is not usable.
bool nativeResultCount(vez_Context *C, int r, bool objectCallee, int *results)
{
    if (r > vez_StackSize(C)) {
        vez_Msg(C, VEZ_ERROR, objectCallee ? "Object returned more variables than there was on the stack"
                                           : "Function returned more variables than there was on the stack");
        return false;
    }
    if (r < 0) {
        vez_Msg(C, VEZ_ERROR, objectCallee ? "The object could not be called" : "The function could not be called");
        return false;
    }
    *results = r;
    return true;
}

// Leaves the callee's frame and leaves its results where the callee was.
vez_CallResult finishCall(vez_Context *C, int calleeIdx, int32_t savedBase, bool ok, int results, int *outCount)
{
    const vez_CallFrame *f = C->lastFrame;
    C->flags &= ~VEZ_CTX_ABORTED;
    if (ok && (f->flags & VEZ_FRAME_ABORTED))
        C->flags |= VEZ_CTX_ABORTED;
    vez_LeaveFrame(C);
    if (!ok)
        results = 0;
    collapseResults(C, calleeIdx, results);
    vez_RestoreFrameBase(C, savedBase);
    if (outCount)
        *outCount = results;
    C->lastResultCount = results;
    return ok ? VEZ_CALL_DONE : VEZ_CALL_FAILED;
}

} // namespace

bool vez_EnterFrame(vez_Context *C, vez_Variable *callee)
{
    if (C->depth >= VEZ_MAX_FRAME_DEPTH) {
        vez_Msg(C, VEZ_ERROR, "max. call stack size reached");
        return false;
    }
    const int calleeIdx = static_cast<int>(callee - C->stackBase);
    vez_CallFrame *f = vez_TakeFrame(C);
    vez_ClearFrameState(f);
    if (callee->type == VT_OBJECT && callee->u.o->iface == &vez_ClosureInterface)
        bindClosure(C, f, calleeIdx);
    f->callee = C->stackBase + calleeIdx;
    if (f->callee->type == VT_FUNC) {
        vez_Function *fn = f->callee->u.f;
        f->ip = vez_FuncInstrs(fn);
        f->constants = vez_FuncConstants(fn);
    }
    vez_LinkFrame(C, f, C->lastFrame);
    vez_HookEvent(C, VEZ_HOOK_ENTER);
    return true;
}

void vez_LeaveFrame(vez_Context *C)
{
    vez_CallFrame *f = C->lastFrame;
    if (!f)
        return;
    vez_HookEvent(C, VEZ_HOOK_LEAVE);
    vez_Object *closure = f->closure;
    f->closure = nullptr;
    vez_UnlinkFrame(C, f);
    vez_ReturnFrame(C, f);
    if (closure) {
        vez_Variable v = vez_MakeObjectVar(closure);
        vez_ReleaseValue(C, &v);
    }
}

vez_CallResult vez_CallValue(vez_Context *C, int argCount, bool hasThis, int *outCount, bool inlineCall)
{
    const int calleeIdx = vez_AbsTop(C) - argCount - hasThis - 1;
    const uint32_t calleeType = C->stackBase[calleeIdx].type;
    if (calleeType == VT_FUNC && C->stackBase[calleeIdx].u.f->closureCount > 0)
        wrapInClosure(C, calleeIdx);
    else if (calleeType == VT_OBJECT && C->stackBase[calleeIdx].u.o->metaEnabled)
        routeThroughCall(C, calleeIdx, &argCount, &hasThis);

    const int32_t savedBase = vez_FrameBaseOffset(C, C->frameBase);
    if (!vez_EnterFrame(C, C->stackBase + calleeIdx)) {
        vez_PopToAbs(C, calleeIdx);
        vez_RestoreFrameBase(C, savedBase);
        if (outCount)
            *outCount = 0;
        C->lastResultCount = 0;
        return VEZ_CALL_FAILED;
    }
    vez_CallFrame *f = C->lastFrame;
    vez_SetFrameCall(f, hasThis ? VEZ_FRAME_HAS_THIS : 0, argCount, savedBase, calleeIdx + 1);

    bool ok = true;
    int results = 0;
    bool objectCallee = false;
    const vez_Variable callee = C->stackBase[calleeIdx];
    switch (callee.type) {
    case VT_FUNC: {
        vez_Function *fn = callee.u.f;
        if (fn->usesThis && !hasThis) {
            insertAt(C, calleeIdx + 1, vez_MakeNull());
            f->flags |= VEZ_FRAME_HAS_THIS;
        }
        vez_ReserveStack(C, VEZ_REGISTER_ROOM);
        C->frameBase = C->top - (argCount + fn->usesThis);
        if (argCount > fn->argCount) {
            // Surplus arguments go below the frame (and below 'this'): the
            // first surplus one directly below, the last one lowest.
            const int surplus = argCount - fn->argCount;
            vez_Variable *args = C->stackBase + calleeIdx + 1;
            std::rotate(args, C->top - surplus, C->top);
            std::reverse(args, args + surplus);
            C->frameBase += surplus;
            vez_PushNulls(C, fn->tempCount);
        } else {
            vez_PushNulls(C, fn->tempCount + fn->argCount - argCount);
        }
        if (inlineCall) {
            C->lastFrame->flags |= VEZ_FRAME_INLINE;
            return VEZ_CALL_INLINE;
        }
        int r;
        {
            const vez_FreshIndexCount fresh(C->shared);
            r = vez_Interpret(C);
        }
        if (r & VEZ_PAUSED_RESULT) {
            if (outCount)
                *outCount = r & (VEZ_PAUSED_RESULT - 1);
            C->lastResultCount = r & (VEZ_PAUSED_RESULT - 1);
            return VEZ_CALL_DONE;
        }
        results = r;
        break;
    }
    case VT_CFUNC:
    case VT_DFUNC:
    case VT_OBJECT: {
        C->frameBase = C->top - argCount;
        int r;
        if (callee.type == VT_CFUNC) {
            r = callee.u.cf(C);
        } else if (callee.type == VT_DFUNC) {
            r = callee.u.df->fn(C, callee.u.df);
        } else {
            objectCallee = true;
            const vez_ObjInterface *iface = callee.u.o->iface;
            r = iface && iface->call ? iface->call(C, callee.u.o) : VEZ_ENOTSUP;
        }
        ok = nativeResultCount(C, r, objectCallee, &results);
        break;
    }
    default:
        if (!f->nativeName && f->prev)
            f->nativeName = f->prev->nativeName;
        vez_Msg(C, VEZ_ERROR, "Variable of type '%s' cannot be called", typeNameOf(callee.type));
        ok = false;
        break;
    }

    return finishCall(C, calleeIdx, savedBase, ok, results, outCount);
}

vez_CallResult vez_CallNative(vez_Context *C, int argCount, bool hasThis, int *outCount)
{
    const int calleeIdx = vez_AbsTop(C) - argCount - hasThis - 1;
    if (C->stackBase[calleeIdx].type != VT_CFUNC || C->depth >= VEZ_MAX_FRAME_DEPTH)
        return vez_CallValue(C, argCount, hasThis, outCount, false);
    const int32_t savedBase = vez_FrameBaseOffset(C, C->frameBase);
    // vez_EnterFrame for a native callee (the depth was checked), in place:
    // nothing to bind and no script state.
    vez_CallFrame *f = vez_TakeFrame(C);
    vez_ClearFrameState(f);
    f->callee = C->stackBase + calleeIdx;
    vez_LinkFrame(C, f, C->lastFrame);
    vez_HookEvent(C, VEZ_HOOK_ENTER);
    vez_SetFrameCall(f, hasThis ? VEZ_FRAME_HAS_THIS : 0, argCount, savedBase, calleeIdx + 1);
    C->frameBase = C->top - argCount;
    int results = 0;
    const bool ok = nativeResultCount(C, f->callee->u.cf(C), false, &results);
    return finishCall(C, calleeIdx, savedBase, ok, results, outCount);
}

void vez_StoreCallResults(vez_Context *C, uint32_t callWord, int n)
{
    const int want = static_cast<int>(vez_InstrA(callWord));
    const int reg = static_cast<int>(vez_InstrB(callWord) & 255u);
    if (n == 1 && want == 1) {
        // The usual case: the result moves off the top into its register,
        // then what the register held is released.
        vez_Variable *top = --C->top;
        vez_Variable old = C->frameBase[reg];
        C->frameBase[reg] = *top;
        *top = vez_MakeNull();
        vez_ReleaseValue(C, &old);
        return;
    }
    if (n > want)
        vez_Pop(C, n - want);
    else if (n < want)
        vez_PushNulls(C, want - n);
    // Swap each result into its register; the displaced values are then
    // popped (and released) from the top.
    vez_Variable *results = C->top - want;
    for (int i = 0; i < want; ++i)
        std::swap(C->frameBase[reg + i], results[i]);
    vez_Pop(C, want);
}


void vez_FinishInlineCall(vez_Context *C, int n)
{
    vez_CallFrame *f = C->lastFrame;
    const int calleeIdx = f->argBase - 1;
    const int32_t savedBase = f->savedFrameBase;
    vez_LeaveFrame(C);
    collapseResults(C, calleeIdx, n);
    vez_RestoreFrameBase(C, savedBase);
    C->lastResultCount = n;
    vez_CallFrame *caller = C->lastFrame;
    if (!caller || !caller->ip)
        return;
    if (const uint32_t word = vez_PendingCall(caller))
        vez_StoreCallResults(C, word, n);
    else
        vez_Pop(C, n);
}

int vez_ResumeContextCore(vez_Context *C, int n, uint32_t *outCount)
{
    vez_CallFrame *f = C->lastFrame;
    if (!f || !(f->flags & VEZ_FRAME_PAUSED))
        return 0;
    if (n < 0 || n > vez_StackSize(C))
        n = n < 0 ? 0 : vez_StackSize(C);
    C->flags &= ~VEZ_CTX_PAUSED;
    if (C->firstFrame->flags & VEZ_FRAME_ABORTED) {
        const int calleeIdx = C->firstFrame->argBase - 1;
        const int32_t savedBase = C->firstFrame->savedFrameBase;
        while (C->lastFrame)
            vez_LeaveFrame(C);
        vez_PopToAbs(C, calleeIdx);
        vez_RestoreFrameBase(C, savedBase);
        C->flags |= VEZ_CTX_ABORTED;
        C->lastResultCount = 0;
        if (outCount)
            *outCount = 0;
        return 1;
    }
    const uint32_t word = f->ip ? f->ip[-1] : 0;
    if (vez_InstrOp(word) == VEZ_OP_CALL) {
        vez_StoreCallResults(C, word, n);
    } else {
        vez_Pop(C, n);
        if (vez_InstrOp(word) == VEZ_OP_YLDJMP)
            f->ip += vez_InstrJ(word);
    }
    f->flags &= ~VEZ_FRAME_PAUSED;
    vez_HookEvent(C, VEZ_HOOK_RESUME);
    int r;
    {
        const vez_FreshIndexCount fresh(C->shared);
        r = vez_Interpret(C);
    }
    int results = r & (VEZ_PAUSED_RESULT - 1);
    if (!(r & VEZ_PAUSED_RESULT)) {
        C->flags &= ~VEZ_CTX_ABORTED;
        if (C->lastFrame && (C->lastFrame->flags & VEZ_FRAME_ABORTED))
            C->flags |= VEZ_CTX_ABORTED;
        vez_FinishInlineCall(C, results);
        if (C->lastFrame && C->lastFrame->ip)
            results = 0;  // stored into the calling script frame
    }
    if (outCount)
        *outCount = static_cast<uint32_t>(results);
    return 1;
}

int vez_ResumeContext(vez_Context *C, int n, int wanted)
{
    uint32_t count = 0;
    if (!vez_ResumeContextCore(C, n, &count))
        return 0;
    const int diff = wanted - static_cast<int>(count);
    if (diff < 0) {
        const int size = vez_StackSize(C) + diff;
        if (size < 0)
            vez_Msg(C, VEZ_APIERR, "vez_ResumeContext: resulting size (%d) cannot be negative (diff = %d)", size, diff);
        else
            vez_Pop(C, -diff);
    } else {
        vez_PushNulls(C, diff);
    }
    if (!C->lastFrame)
        vez_ContextCallsDone(C);
    return 1;
}
