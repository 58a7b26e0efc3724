// The engine of a fuzz target that runs outside scripts in a level: a bare
// engine, offline, with the game's script interface published, the
// untrusted-code setting on, the game's memory budget (the engine sets
// SCRIPT_MEMORY_BUDGET itself), scripts limited as fuzz_script says, and
// the program's standard output dropped (the engine prints what it reads;
// libFuzzer reports on standard error).
#pragma once

#include "fuzz_script_limits.h"
#include "engine/classes/outside_code.h"
#include "engine/core/bare_engine.h"

#include <cstdio>

namespace fuzz_script {

// Null when standard output cannot be dropped.
inline OrvikOnline::BareEngine *makeScriptEngine()
{
    if (!std::freopen("/dev/null", "w", stdout))
        return nullptr;
    auto *engine = new OrvikOnline::BareEngine();
    engine->setOffline();
    engine->initScripting();
    // Fuzzed scripts are outside code: no files, shell or native modules.
    OrvikOnline::distrustOutsideCode(engine->scriptEngine());
    vez_Context *root = engine->scriptEngine();
    limitScripts(root);
    return engine;
}

}  // namespace fuzz_script
