// The engine's bound on native-to-script nesting.
#include "engine/script/reentry_guard.h"

#include "vezudozu/vm/vez_deadline.h"
#include "vezudozu/vm/vez_stack_room.h"

#include <cstdio>
#include <string>

namespace OrvikOnline {

namespace {

// What a refusal message calls the function: its script name, or a kind.
std::string calleeName(const vez_Variable *callee)
{
    if (!callee)
        return "a script";
    if (callee->type == VT_FUNC) {
        const vez_String *name = callee->u.f->name;
        if (name && name->length)
            return "\"" + std::string(vez_StringBytes(name), name->length) + "\"";
        return "an anonymous function";
    }
    return "a script";
}

}  // namespace

const vez_Variable *scriptCallee(vez_Context *C, int argc, int withThis)
{
    const long below = static_cast<long>(argc) + (withThis ? 1 : 0) + 1;
    if (argc < 0 || C->top - C->stackBase < below)
        return nullptr;
    return C->top - below;
}

bool ScriptReentryGuard::enter(vez_Context *C, const vez_Variable *callee)
{
    if (m_tripped || m_active.size() >= MAX_DEPTH) {
        refuse(callee, Refusal::Depth);
        return false;
    }
    if (!vez_MachineStackRoomLeft()) {
        refuse(callee, Refusal::Stack);
        return false;
    }
    // An outermost run starts the clock for itself and all it nests.
    if (m_active.empty())
        vez_SetRunDeadline(C, m_runLimitMs);
    m_active.push_back(C);
    return true;
}

void ScriptReentryGuard::leave()
{
    if (!m_active.empty()) {
        vez_Context *C = m_active.back();
        m_active.pop_back();
        if (m_active.empty())
            vez_ClearRunDeadline(C);
    }
    // Back in the outermost run: what it starts next is a new chain.
    if (m_active.size() <= 1)
        m_tripped = false;
}

void ScriptReentryGuard::refuse(const vez_Variable *callee, Refusal why)
{
    // A refusal with nothing running cannot happen (the limit needs runs
    // in progress, a trip ends with the outermost one); nothing to stop.
    if (m_active.empty())
        return;
    vez_Context *caller = m_active.back();
    if (!m_tripped) {
        std::printf("SCRIPT CALL REFUSED: nested too deep\n");
        const std::string name = calleeName(callee);
        if (why == Refusal::Depth)
            vez_Msg(caller, VEZ_ERROR, "script calls nested more than %zu deep through the game: %s not called",
                    MAX_DEPTH, name.c_str());
        else
            vez_Msg(caller, VEZ_ERROR,
                    "script calls nested through the game too deep for the machine stack: %s not called", name.c_str());
    }
    m_tripped = true;
    // Stopped even when its messages are filtered or suppressed.
    vez_AbortContext(caller);
}

}  // namespace OrvikOnline
