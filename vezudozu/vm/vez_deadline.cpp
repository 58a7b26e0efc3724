// The run-time limit: setting the deadline and the slow path of a check.
#include "vezudozu/vm/vez_deadline.h"

#include <chrono>
#include <string>

#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_msg.h"

namespace {

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The name of the innermost script function on C, for the report.
std::string runningFunctionName(const vez_Context *C)
{
    for (const vez_CallFrame *f = C->lastFrame; f; f = f->prev) {
        if (!f->ip)
            continue;
        if (f->callee && f->callee->type == VT_FUNC) {
            const vez_String *name = f->callee->u.f->name;
            if (name && name->length)
                return "\"" + std::string(vez_StringBytes(name), name->length) + "\"";
        }
        return "an anonymous function";
    }
    return "a script";
}

}  // namespace

void vez_SetRunDeadline(vez_Context *C, uint32_t ms)
{
    vez_SharedState *S = C->shared;
    S->deadlineMs = ms;
    S->deadlineAt = nowNs() + static_cast<int64_t>(ms) * 1000000;
    S->deadlineSet = true;
    S->deadlinePassed = false;
    S->deadlineCountdown = VEZ_DEADLINE_CHECK_INTERVAL;
}

void vez_ClearRunDeadline(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    S->deadlineSet = false;
    S->deadlinePassed = false;
    S->deadlineCountdown = VEZ_DEADLINE_CHECK_INTERVAL;
}

bool vez_RunDeadlinePassed(const vez_Context *C)
{
    return C->shared->deadlinePassed;
}

int32_t vez_CheckRunDeadline(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    if (!S->deadlineSet || (!S->deadlinePassed && nowNs() < S->deadlineAt)) {
        S->deadlineCountdown = VEZ_DEADLINE_CHECK_INTERVAL;
        return VEZ_DEADLINE_CHECK_INTERVAL;
    }
    // Passed: every further check comes here, so all callers unwind.
    S->deadlineCountdown = 1;
    if (!S->deadlinePassed) {
        S->deadlinePassed = true;
        const std::string name = runningFunctionName(C);
        vez_Msg(C, VEZ_ERROR, "script ran for more than %u ms: %s stopped", S->deadlineMs, name.c_str());
    }
    // Stopped even when its messages are filtered or handled elsewhere.
    vez_AbortContext(C);
    return 1;
}
