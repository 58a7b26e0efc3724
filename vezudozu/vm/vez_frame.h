// Entering and leaving call frames, step by step: what vez_EnterFrame and
// vez_LeaveFrame (vez_call.cpp) do, and what the interpreter's inline
// calls and returns (op_call, LEAVE_INLINE_CALL) do in place without the
// hook events and closure binding. Written once here so the two cannot
// drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"

// A frame base (the context's, or the interpreter's copy of it) as a byte
// offset from the stack base (a frame's savedFrameBase), which stays valid
// when the stack moves; and back.
inline int32_t vez_FrameBaseOffset(const vez_Context *C, const vez_Variable *frameBase)
{
    return static_cast<int32_t>((frameBase - C->stackBase) * static_cast<ptrdiff_t>(sizeof(vez_Variable)));
}
inline void vez_RestoreFrameBase(vez_Context *C, int32_t offset)
{
    // The offset is a whole number of slots.
    C->frameBase = reinterpret_cast<vez_Variable *>(reinterpret_cast<char *>(C->stackBase) + offset);
}

// The shared pool of frame records (up to VEZ_FRAME_POOL_MAX), taken from
// and given back without a call. Pooled records are linked through `next`
// alone and nothing reads their other fields (a frame left inline keeps its
// stale closure pointer, the count already dropped), so a record is not
// cleared here: whoever takes one sets every field (vez_EnterFrame, the
// interpreter's inline calls), or takes it cleared (vez_AllocFrame).
inline vez_CallFrame *vez_TakeFrame(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    vez_CallFrame *f = S->framePool;
    if (!f)
        return static_cast<vez_CallFrame *>(vez_Alloc(C, sizeof(vez_CallFrame)));
    S->framePool = f->next;
    S->framePoolCount--;
    return f;
}

// A record from the pool with every field zero.
inline vez_CallFrame *vez_AllocFrame(vez_Context *C)
{
    vez_CallFrame *f = vez_TakeFrame(C);
    std::memset(static_cast<void *>(f), 0, sizeof(vez_CallFrame));
    return f;
}

inline void vez_ReturnFrame(vez_Context *C, vez_CallFrame *f)
{
    vez_SharedState *S = C->shared;
    if (S->framePoolCount >= VEZ_FRAME_POOL_MAX) {
        vez_Free(C, f);
        return;
    }
    f->next = S->framePool;
    S->framePool = f;
    S->framePoolCount++;
}

// A taken record as vez_EnterFrame starts it: no script state, no closure,
// no return point, no flags; the caller then sets the callee and links it.
inline void vez_ClearFrameState(vez_CallFrame *f)
{
    f->ip = nullptr;
    f->constants = nullptr;
    f->cells = nullptr;
    f->closure = nullptr;
    f->returnIp = nullptr;
    f->flags = 0;
    f->argCount = 0;
    f->savedFrameBase = 0;
    f->argBase = 0;
}

// Makes f the context's last frame, after the caller (its last frame so
// far, null for none), one level deeper. f starts with the caller's
// message suppression and no native name; its call fields are set by
// vez_SetFrameCall.
inline void vez_LinkFrame(vez_Context *C, vez_CallFrame *f, vez_CallFrame *caller)
{
    C->depth++;
    f->nativeName = nullptr;
    f->msgSuppress = caller ? caller->msgSuppress : 0;
    f->prev = caller;
    f->next = nullptr;
    if (caller)
        caller->next = f;
    else
        C->firstFrame = f;
    C->lastFrame = f;
}

// The call a frame runs: its flags (VEZ_FRAME_HAS_THIS, VEZ_FRAME_INLINE),
// the argument count, the caller's frame base (vez_FrameBaseOffset) and
// the stack position of the first item after the callee.
inline void vez_SetFrameCall(vez_CallFrame *f, uint8_t flags, int argCount, int32_t savedFrameBase, int32_t argBase)
{
    f->flags = flags;
    f->argCount = static_cast<uint8_t>(argCount);
    f->savedFrameBase = savedFrameBase;
    f->argBase = argBase;
}

// Takes the last frame f off the chain (its caller becomes the last
// frame), one level up. The record itself is left to the caller.
inline void vez_UnlinkFrame(vez_Context *C, vez_CallFrame *f)
{
    C->depth--;
    C->lastFrame = f->prev;
    if (f->prev)
        f->prev->next = nullptr;
    else
        C->firstFrame = nullptr;
}
