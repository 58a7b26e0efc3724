// Compiles and runs arbitrary scripts on an engine set up as the game sets
// one up for untrusted code: the game's libraries, the untrusted-code
// setting, a small memory budget and a bounded number of instructions per
// run. Every run must end, stay
// within the budget's reach and leave no sanitizer report. Standard input
// is empty, so read_stdin never waits.
//
// Until the collector frees reference cycles, memory held by cycles stays
// behind when the engine ends: run with ASAN_OPTIONS=detect_leaks=0.
#include <cstdint>
#include <cstdio>

#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/json/vez_json.h"
#include "vezudozu/lib/math/vez_mathlib.h"
#include "vezudozu/lib/re/vez_relib.h"
#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_trust.h"
#include "vezudozu/vezudozu.h"

namespace {

constexpr uint64_t kMemoryBudget = 32u << 20;
constexpr int64_t kInstructionBudget = 200000;

// Instructions left for this run, shared by every context of the engine.
int64_t instructionsLeft;

// Counts steps on every context (a fork gets the hook too). Past the
// budget, every step aborts the running script calls.
void countSteps(void *user, vez_Context *C, int event)
{
    if (event == VEZ_HOOK_FORK) {
        // The new context is handed as C for this event.
        C->hook = countSteps;
    vez_SetUntrusted(C, true);
        C->hookUser = user;
    } else if (event == VEZ_HOOK_STEP && --instructionsLeft < 0) {
        vez_AbortContext(C);
    }
}

// Messages are dropped; errors abort the script calls as the engine's own
// callback does.
void quietMessages(void *, vez_Context *C, int level, const char *)
{
    if (level >= VEZ_ERROR)
        vez_AbortContext(C);
}

void dropOutput(void *, vez_Context *, const char *, size_t) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!std::freopen("/dev/null", "r", stdin))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vez_Context *C = vez_NewEngine();
    vez_LoadJsonFunctions(C);
    vez_LoadStringLibrary(C);
    vez_LoadFmtLibrary(C);
    vez_LoadReLibrary(C);
    vez_LoadMathLibrary(C);
    C->msgFunc = quietMessages;
    C->shared->output = dropOutput;
    C->shared->errOutput = dropOutput;
    C->hook = countSteps;
    vez_SetMemoryBudget(C, C->shared->memBytes + kMemoryBudget);
    instructionsLeft = kInstructionBudget;

    const int base = static_cast<int>(C->top - C->stackBase);
    if (vez_CompileOrLoad(C, reinterpret_cast<const char *>(data), size) == VEZ_SUCCESS)
        vez_XFCall(C, 0, 0);
    vez_Pop(C, static_cast<int>(C->top - C->stackBase) - base);
    vez_DestroyContext(C);
    return 0;
}
