// What the coroutine, thread and protected-call files share.
#pragma once

#include "vezudozu/vm/vez_context.h"

namespace vez_coro {

// Counts contexts running nested on this machine thread's stack. enter()
// refuses (after the error message, on C) when the limit is reached.
class NestingGuard {
public:
    explicit NestingGuard(vez_Context *C);
    ~NestingGuard();
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// A counted VT_THREAD value of the context (the caller owns the reference).
vez_Variable threadRef(vez_Context *T);

// A new context for a coroutine or thread, forked from `from`.
vez_Context *forkForThread(vez_Context *from);

// Whether the context waits in a yield (its last frame is paused).
inline bool isPaused(const vez_Context *T)
{
    return T->lastFrame && (T->lastFrame->flags & VEZ_FRAME_PAUSED);
}

// Aborts the context's script frames; a paused context is unwound at once,
// so an aborted coroutine or thread holds nothing any more. 1 when frames
// were aborted.
int abortThread(vez_Context *T);

} // namespace vez_coro
