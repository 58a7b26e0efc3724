// The run-time limit on scripts: a deadline for everything the engine runs
// until the host clears it, so a script that never ends (an endless loop,
// recursion that grows without bound) cannot freeze the host.
//
// Contract:
// - vez_SetRunDeadline(C, ms) sets the deadline `ms` milliseconds from now
//   (monotonic clock) for every context of C's engine and forgets an
//   earlier expiry; vez_ClearRunDeadline removes it. Without a deadline
//   (the default) scripts run as long as they like.
// - The interpreter checks the deadline only where a script can keep
//   running: on jumps back into a loop and on calls into script code
//   (inline calls and every entry to the interpreter). Each check counts
//   down a counter (the interpreter's own for loops and inline calls, the
//   shared state's for entries); only when it runs out is the clock read
//   (vez_CheckRunDeadline) and the counter refilled, so a check costs one
//   decrement and one branch.
// - Past the deadline the first check reports a level-300 error "script ran
//   for more than N ms" naming the running function, and aborts the running
//   script frames of its context down to the nearest native caller. Every
//   later check until the deadline is set again or cleared aborts again
//   without a report, so the natives and scripts that called it unwind too.
//   The engine goes on.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_value.h"

void vez_SetRunDeadline(vez_Context *C, uint32_t ms);
void vez_ClearRunDeadline(vez_Context *C);

// Whether the deadline set last has passed (found by a check).
bool vez_RunDeadlinePassed(const vez_Context *C);

// The slow path of a check, when a countdown ran out: reads the clock and
// past the deadline reports and aborts as above. Refills the shared
// countdown and returns the checks until the next clock read (1 once the
// deadline has passed, so every later check comes here).
int32_t vez_CheckRunDeadline(vez_Context *C);

// Checks between two clock reads.
constexpr int32_t VEZ_DEADLINE_CHECK_INTERVAL = 1024;
