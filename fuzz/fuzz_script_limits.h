// What every fuzz target that runs scripts shares: a bounded number of
// instructions per input, counted on every context of the engine (a forked
// context gets the hook too), and script output dropped. Past the budget
// every step aborts the running script calls, so each input ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vezudozu/vezudozu.h"

namespace fuzz_script {

// Instructions left for the current input; set by startBudget.
inline int64_t instructionsLeft = 0;

inline void countSteps(void *user, vez_Context *C, int event)
{
    if (event == VEZ_HOOK_FORK) {
        // The new context is handed as C for this event.
        C->hook = countSteps;
        C->hookUser = user;
    } else if (event == VEZ_HOOK_STEP && --instructionsLeft < 0) {
        vez_AbortContext(C);
    }
}

inline void startBudget(int64_t instructions)
{
    instructionsLeft = instructions;
}

// Messages are dropped; errors abort the script calls as the engine's own
// callback does.
inline void quietMessages(void *, vez_Context *C, int level, const char *)
{
    if (level >= VEZ_ERROR)
        vez_AbortContext(C);
}

inline void dropOutput(void *, vez_Context *, const char *, size_t)
{
}

// Output dropped and the step counter installed on the engine's root
// context (the contexts forked from it later inherit the hook).
inline void limitScripts(vez_Context *root)
{
    root->shared->output = dropOutput;
    root->shared->errOutput = dropOutput;
    root->hook = countSteps;
}

}  // namespace fuzz_script
