// The engine's pool of script contexts, its calls into scripts, the
// running list of paused contexts and the game events.
#include "engine/core/orvik_engine.h"

#include <utility>

namespace OrvikOnline {

vez_Context *OrvikEngine::takeScriptContext()
{
    if (!m_contextPool.empty()) {
        vez_Context *C = m_contextPool.front().release();
        m_contextPool.pop_front();
        return C;
    }
    vez_Context *C = vez_ForkContext(m_scriptEngine.get());
    C->refcount = 1;
    C->flags = 0;
    return C;
}

void OrvikEngine::returnScriptContext(vez_Context *C)
{
    // The root holds the global environment and lives as long as the
    // engine: it is never pooled or released here.
    if (!C || C == m_scriptEngine.get())
        return;
    ScriptContextRef context(C);
    vez_ReleaseValue(C, &C->rootThisCaller);
    // Only a context with no call left on it is reused, and it goes back as
    // a new fork would be: empty stack (results nobody reads would
    // otherwise pile up over the reuses) and no state flags.
    if (C->lastFrame || m_contextPool.size() >= CONTEXT_POOL_LIMIT)
        return;
    vez_PopToAbs(C, 0);
    C->frameBase = C->stackBase;
    C->flags = 0;
    m_contextPool.push_back(std::move(context));
}

bool OrvikEngine::finishCall(vez_Context *C, int results)
{
    if (C->flags & VEZ_CTX_PAUSED)
        m_runningContexts.emplace_back(C);
    else
        returnScriptContext(C);
    return results > 0;
}

bool OrvikEngine::callNested(vez_Context *C, int argc, int withThis)
{
    // A refused call leaves its function and arguments on C, which goes
    // back to the pool emptied.
    ScriptRun run(m_scriptReentry, C, scriptCallee(C, argc, withThis));
    if (!run.admitted()) {
        returnScriptContext(C);
        return false;
    }
    return finishCall(C, vez_XFCall(C, argc, withThis));
}

bool OrvikEngine::callScript(vez_Context *C, int argc)
{
    vez_ReleaseValue(C, &C->rootThisCaller);
    return callNested(C, argc, 0);
}

bool OrvikEngine::callScriptWithThis(const vez_Variable &thisValue, bool clientSide, vez_Context *C, int argc)
{
    vez_AssignValue(C, &C->rootThisCaller, thisValue);
    C->scriptSide = clientSide ? 1 : 0;
    return callNested(C, argc, 1);
}

void OrvikEngine::resumeScriptContexts()
{
    // Contexts that pause during this pass (calls made by the resumed
    // scripts) join the list behind it and wait for the next frame.
    std::vector<ScriptContextRef> running = std::exchange(m_runningContexts, {});
    std::vector<ScriptContextRef> stillPaused;
    for (ScriptContextRef &context : running) {
        vez_Context *C = context.get();
        // Resumed from inside a script (a native that ticks the engine), a
        // refused resume leaves the context paused for the next pass.
        ScriptRun run(m_scriptReentry, C);
        if (run.admitted())
            vez_ResumeContext(C, 0, 0);
        if (C->flags & VEZ_CTX_PAUSED)
            stillPaused.push_back(std::move(context));
        else
            returnScriptContext(context.release());
    }
    for (ScriptContextRef &context : m_runningContexts)
        stillPaused.push_back(std::move(context));
    m_runningContexts = std::move(stillPaused);
}

bool OrvikEngine::fireGameEvent(int32_t id, int32_t argc, const vez_Variable *argv)
{
    auto it = m_gameEventHandlers.find(id);
    if (it == m_gameEventHandlers.end() || it->second.get().type != VT_FUNC)
        return false;
    vez_Context *C = takeScriptContext();
    if (!C)
        return false;
    C->scriptSide = 1;
    vez_PushVariable(C, &it->second.get());
    for (int32_t i = 0; i < argc; ++i)
        vez_PushVariable(C, &argv[i]);
    callScript(C, argc);
    return true;
}

ScriptValue OrvikEngine::setGameEventHandler(int32_t id, const vez_Variable &handler)
{
    ScriptValue previous;
    auto it = m_gameEventHandlers.find(id);
    if (it != m_gameEventHandlers.end()) {
        previous = std::move(it->second);
        m_gameEventHandlers.erase(it);
    }
    if (handler.type != VT_NULL)
        m_gameEventHandlers.emplace(id, ScriptValue(m_scriptEngine.get(), handler));
    return previous;
}

int OrvikEngine::runScriptFile(const std::string &path)
{
    vez_Context *C = takeScriptContext();
    vez_ReleaseValue(C, &C->rootThisCaller);
    C->scriptSide = 0;
    ScriptRun run(m_scriptReentry, C);
    const int status = run.admitted() ? vez_ExecScriptFile(C, path.c_str()) : VEZ_EINPROC;
    finishCall(C, 0);
    return status;
}

} // namespace OrvikOnline
