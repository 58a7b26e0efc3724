// The engine of a fuzz target that runs outside scripts in a level: a bare
// engine, offline, with the game's script interface published, the
// untrusted-code setting on, and scripts limited as fuzz_script says.
#pragma once

#include "fuzz_script_limits.h"
#include "engine/classes/outside_code.h"
#include "engine/core/bare_engine.h"

namespace fuzz_script {

inline OrvikOnline::BareEngine *makeScriptEngine()
{
    auto *engine = new OrvikOnline::BareEngine();
    engine->setOffline();
    engine->initScripting();
    // Fuzzed scripts are outside code: no files, shell or native modules.
    OrvikOnline::distrustOutsideCode(engine->scriptEngine());
    limitScripts(engine->scriptEngine());
    return engine;
}

}  // namespace fuzz_script
