// Compiles and runs arbitrary scripts on an engine set up as the game sets
// one up for untrusted code: the game's libraries, the untrusted-code
// setting, the game's memory budget and a bounded number of instructions
// per run. Every run must end, stay
// within the budget's reach and leave no sanitizer report. Standard input
// is empty, so read_stdin never waits.
//
// Until the collector frees reference cycles, memory held by cycles stays
// behind when the engine ends: run with ASAN_OPTIONS=detect_leaks=0.
#include "fuzz_script_limits.h"
#include "engine/script/script_memory_budget.h"
#include <cstdint>
#include <cstdio>

#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/json/vez_json.h"
#include "vezudozu/lib/math/vez_mathlib.h"
#include "vezudozu/lib/re/vez_relib.h"
#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_deadline.h"
#include "vezudozu/vm/vez_trust.h"
#include "vezudozu/vezudozu.h"

namespace {

constexpr int64_t kInstructionBudget = 200000;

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
    vez_SetUntrusted(C, true);
    C->msgFunc = fuzz_script::quietMessages;
    fuzz_script::limitScripts(C);
    vez_SetMemoryBudget(C, OrvikOnline::SCRIPT_MEMORY_BUDGET);
    fuzz_script::startBudget(kInstructionBudget);
    // A few instructions can still take long: a string appended to in a
    // loop is copied whole each time, and under AddressSanitizer 200,000
    // of those copies take seconds. The game stops such scripts by the run
    // deadline; so does this target.
    vez_SetRunDeadline(C, 1000);

    const int base = static_cast<int>(C->top - C->stackBase);
    if (vez_CompileOrLoad(C, reinterpret_cast<const char *>(data), size) == VEZ_SUCCESS)
        vez_XFCall(C, 0, 0);
    vez_Pop(C, static_cast<int>(C->top - C->stackBase) - base);
    vez_DestroyContext(C);
    return 0;
}
