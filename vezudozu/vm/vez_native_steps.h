// Long native loops under the run deadline and the memory budget.
//
// A native function whose loop runs as long as a script said (a fill to a
// width, a repetition, a sort, a join, a serialization) would hold the
// script run for that long: the interpreter checks the run deadline
// (vez_deadline.h) only between instructions. Such a loop counts its steps
// with a vez_NativeSteps instead.
//
// Contract:
// - mayGoOn(C, n) counts n steps of work (one step: one item handled, one
//   comparison, or VEZ_NATIVE_BYTES_PER_STEP bytes filled or copied). Every
//   VEZ_NATIVE_STEPS_PER_CHECK steps it checks, as the interpreter does, the
//   run deadline: past it the check reports the level-300 error and aborts
//   the script frames that called the native (vez_CheckRunDeadline).
// - mayGoOn is false from the first check that finds the deadline passed or
//   the calling script stopped otherwise (its frames aborted: the memory
//   budget, vez_memory.h); it stays false. The native then ends its loop,
//   lets go of what it made and returns nothing; its script unwinds at its
//   next step, and the engine goes on.
// - fill and copy write large blocks in chunks of VEZ_NATIVE_CHUNK_BYTES with
//   a check after each, so one block cannot hold the run either; false when
//   stopped (the rest of the block is left unwritten).
// - Without a deadline a check costs one test of the calling frame.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_value.h"

constexpr int64_t VEZ_NATIVE_STEPS_PER_CHECK = 4096;
constexpr uint64_t VEZ_NATIVE_BYTES_PER_STEP = 16;
constexpr uint64_t VEZ_NATIVE_CHUNK_BYTES = VEZ_NATIVE_STEPS_PER_CHECK * VEZ_NATIVE_BYTES_PER_STEP;

class vez_NativeSteps {
public:
    bool mayGoOn(vez_Context *C, uint64_t steps = 1)
    {
        m_left -= static_cast<int64_t>(steps);
        return m_left > 0 || check(C);
    }

    bool stopped() const { return m_stopped; }

    bool fill(vez_Context *C, void *dst, unsigned char byte, uint64_t n);
    bool copy(vez_Context *C, void *dst, const void *src, uint64_t n);

private:
    bool check(vez_Context *C);

    int64_t m_left = VEZ_NATIVE_STEPS_PER_CHECK;
    bool m_stopped = false;
};
