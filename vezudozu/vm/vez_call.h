// The execution core of a context: the value stack, call frames, the one
// routine that calls any callable value, the byte-code interpreter, pausing
// and resuming, and the `class` and `new` instructions.
//
// Stack indices count from the frame base when non-negative and from the
// top when negative (-1 = top item).
#pragma once

#include <cstdint>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/bytecode/vez_opcodes.h"

// The interpreter reports a pause by adding this to its result count.
constexpr int VEZ_PAUSED_RESULT = 0x1000;
// Registers are addressed by 8- and 9-bit fields: a script call keeps this
// many slots of room above its frame, so no instruction reaches past the
// stack whatever byte code it comes from.
constexpr int VEZ_REGISTER_ROOM = 512;

// Items of the current frame.
inline int vez_StackSize(const vez_Context *C)
{
    return static_cast<int>(C->top - C->frameBase);
}

// Grows the stack to hold at least n items (n + twice the old capacity),
// moving the frame base, the top and every frame's callee slot.
void vez_GrowStack(vez_Context *C, int n);
// Makes room for `count` more items above the top.
inline void vez_ReserveStack(vez_Context *C, int count)
{
    if ((C->top - C->stackBase) + count > C->stackCapacity)
        vez_GrowStack(C, static_cast<int>(C->top - C->stackBase) + count);
}

// Pushes copies (one new reference each).
void vez_PushVariable(vez_Context *C, const vez_Variable *v);
void vez_PushTwo(vez_Context *C, const vez_Variable *a, const vez_Variable *b);
void vez_PushNulls(vez_Context *C, int n);
// Pops and releases.
void vez_PopOne(vez_Context *C);
void vez_PopTwo(vez_Context *C);
void vez_Pop(vez_Context *C, int n);
// Removes the items first..last (stack indices, inclusive), moving the
// items above them down.
void vez_RemoveStackRange(vez_Context *C, int first, int last);
// Stores a copy of the variable at the index (the old item is released).
void vez_SetStackItem(vez_Context *C, int index, const vez_Variable *v);

// Absolute positions (from the stack base), stable across growth.
inline int vez_AbsTop(const vez_Context *C)
{
    return static_cast<int>(C->top - C->stackBase);
}
// Pops the top item (the stack must not be empty); plain values need no
// release.
inline void vez_PopTop(vez_Context *C)
{
    vez_Variable *p = --C->top;
    vez_Variable v;
    v.type = p->type;
    v.u.bits = p->u.bits;
    *p = vez_MakeNull();
    if (vez_IsCountedType(v.type))
        vez_ReleaseValue(C, &v);
}
// Releases items until the top is at the absolute position. The stack may
// move while a destructor runs, so it is read again every time.
inline void vez_PopToAbs(vez_Context *C, int absTop)
{
    while (C->top - C->stackBase > absTop)
        vez_PopTop(C);
}

// Enters a frame for the callee slot: false (after the message) at the
// depth limit.
bool vez_EnterFrame(vez_Context *C, vez_Variable *callee);
void vez_LeaveFrame(vez_Context *C);

// What a call of a value came to.
enum vez_CallResult {
    VEZ_CALL_FAILED,  // the call failed (after its message): no results
    VEZ_CALL_DONE,    // the call was made: its *outCount results are on the
                      // stack top in place of the callee (or it paused)
    VEZ_CALL_INLINE,  // a script callee's frame is entered and waits for the
                      // interpreter to run it in its own loop
};

// Calls the value below the top argCount items (and below 'this' when
// hasThis is set). A call at the depth limit fails like any other: callee,
// 'this' and arguments are removed, no results. VEZ_CALL_INLINE only for a
// script callee when inlineCall is set.
vez_CallResult vez_CallValue(vez_Context *C, int argCount, bool hasThis, int *outCount, bool inlineCall);
// vez_CallValue for a native function callee (VT_CFUNC), with the same
// results, messages and hook events, without the preparations other
// callees need. Anything else, or a call at the depth limit, goes through
// vez_CallValue.
vez_CallResult vez_CallNative(vez_Context *C, int argCount, bool hasThis, int *outCount);

// Runs the last frame of the context: the number of results, plus
// VEZ_PAUSED_RESULT when the context paused.
int vez_Interpret(vez_Context *C);

// Leaves the last (script) frame whose n results are on the top and, when
// its caller is a script frame, stores them as that caller's call results.
void vez_FinishInlineCall(vez_Context *C, int n);

// Adjusts the top n call results to the A of the call instruction and
// moves them into its registers R(B) onwards of the current frame.
void vez_StoreCallResults(vez_Context *C, uint32_t callWord, int n);

// The call instruction a script frame waits in (the word before its
// instruction pointer), or 0 when it does not wait in one. An aborted
// frame sits on its final return, not after a call.
inline uint32_t vez_PendingCall(const vez_CallFrame *f)
{
    if (!f || !f->ip || !f->callee || f->callee->type != VT_FUNC)
        return 0;
    if (f->ip <= vez_FuncInstrs(f->callee->u.f))
        return 0;
    const uint32_t word = f->ip[-1];
    return vez_InstrOp(word) == VEZ_OP_CALL ? word : 0;
}

// Resumes a paused context with the top n values as the results of the
// paused call: 1 when it was resumed (*outCount results on the top), 0 when
// it was not paused.
int vez_ResumeContextCore(vez_Context *C, int n, uint32_t *outCount);
// The same, leaving exactly `wanted` values where the results were.
int vez_ResumeContext(vez_Context *C, int n, int wanted);

// The `class` instruction: a class dict named by *name inheriting from the
// global named by *parentName (null for none), stored in register reg.
void vez_MakeClass(vez_Context *C, int reg, const vez_Variable *name, const vez_Variable *parentName);
// The `new` instruction over registers first..last.
void vez_NewInstance(vez_Context *C, int first, int last);
// Calls the value below the top argCount items with 'this' and drops its
// results.
void vez_CallDiscard(vez_Context *C, int argCount);

// The "apply" of functions: f.apply(this, [args]).
int sys_apply(vez_Context *C);
