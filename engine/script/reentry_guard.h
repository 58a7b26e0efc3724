// How deep native code may call back into scripts.
//
// Events, triggers, game events, fireLevelObjectEvent and signs run a
// script on a fresh context from inside a native function that another
// script called. The script language bounds the depth of calls on one
// context only, so two NPCs whose handlers trigger each other, or a handler
// that fires its own event, would nest contexts until the C stack overflows.
// The engine counts these nested script runs across all its contexts (one
// counter per engine) and refuses a run past MAX_DEPTH, or one that would
// start with less than a quarter of the thread's machine stack left
// (vez_stack_room.h).
//
// MAX_DEPTH is at least the script engine's own call depth
// (VEZ_MAX_FRAME_DEPTH): a chain of triggers between NPCs may go as deep
// as a chain of calls in one script. Each nested run takes about 13 KB of
// machine stack in a debug build with AddressSanitizer and about 2 KB in a
// release build (a trigger between two NPCs, measured), so MAX_DEPTH runs
// take about 3.4 MB of the main thread's 8 MB there: the quarter kept free
// is left untouched with room to spare. On a thread with a smaller stack
// the stack test ends the chain first.
//
// Invariants:
// - active() lists the contexts with a guarded run in progress, outermost
//   first; depth() is its size and never exceeds MAX_DEPTH.
// - After a refusal the guard is tripped until only the outermost run is
//   left: every nested run asked for meanwhile is refused too, so scripts
//   of the chain that call again once their nested call came back (a loop
//   of triggers, a native firing several handlers) start no new chain: a
//   chain runs at most MAX_DEPTH scripts, every further call in it is
//   refused at once.
// - Each refusal stops the script on the context whose native asked for
//   the run; the first of a trip also reports: the line "SCRIPT CALL
//   REFUSED: nested too deep" on standard output and, at level 300 on that
//   context, an error naming the function it would have called and why
//   (the depth, or the machine stack). The other runs go on; the client
//   goes on.
// - The outermost run also bounds time: entering it sets the script
//   engine's run deadline (vez_deadline.h) runLimitMs() from then, leaving
//   it clears the deadline; nested runs keep the outer one. A script still
//   running past it is stopped with an error and the client goes on. A
//   paused context resumed by a frame is an outermost run of its own.
#pragma once

#include "vezudozu/vezudozu.h"
#include "vezudozu/vm/vez_context.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvikOnline {

class ScriptReentryGuard {
public:
    // Nested script runs one outermost run may hold, itself included.
    static constexpr size_t MAX_DEPTH = 256;
    static_assert(MAX_DEPTH >= size_t(VEZ_MAX_FRAME_DEPTH));
    // How long an outermost run may take, nested runs included.
    static constexpr uint32_t RUN_LIMIT_MS = 2000;

    // Whether a run on C may start now. On true the caller must call
    // leave() when the run ends (ScriptRun does both). On false the
    // refusal has been reported; `callee` (may be null) names what would
    // have run.
    bool enter(vez_Context *C, const vez_Variable *callee);
    void leave();

    size_t depth() const { return m_active.size(); }
    bool tripped() const { return m_tripped; }
    const std::vector<vez_Context *> &active() const { return m_active; }

    // The time limit of outermost runs that start from now on.
    void setRunLimitMs(uint32_t ms) { m_runLimitMs = ms; }
    uint32_t runLimitMs() const { return m_runLimitMs; }

private:
    enum class Refusal { Depth, Stack };
    void refuse(const vez_Variable *callee, Refusal why);

    std::vector<vez_Context *> m_active;
    bool m_tripped = false;
    uint32_t m_runLimitMs = RUN_LIMIT_MS;
};

// One guarded run, for its scope: admitted() says whether it may start.
class ScriptRun {
public:
    ScriptRun(ScriptReentryGuard &guard, vez_Context *C, const vez_Variable *callee = nullptr)
        : m_guard(guard), m_admitted(guard.enter(C, callee))
    {
    }
    ~ScriptRun()
    {
        if (m_admitted)
            m_guard.leave();
    }
    ScriptRun(const ScriptRun &) = delete;
    ScriptRun &operator=(const ScriptRun &) = delete;

    bool admitted() const { return m_admitted; }

private:
    ScriptReentryGuard &m_guard;
    bool m_admitted;
};

// The value vez_XFCall would call with argc arguments (and a this value
// when withThis) on C's stack, or null when the stack is too short.
const vez_Variable *scriptCallee(vez_Context *C, int argc, int withThis);

}  // namespace OrvikOnline
