// An engine with only its own hooks: run() does nothing and changes of the
// server table go unanswered. For programs that drive the engine's parts
// directly, without a client around them (tests, benchmarks, fuzz targets).
#pragma once

#include "engine/core/orvik_engine.h"

namespace OrvikOnline {

class BareEngine : public OrvikEngine {
public:
    using OrvikEngine::OrvikEngine;

    int run(int, char **) override { return 0; }
    void onServerTableChanged(const vez_Variable &, const vez_Variable &) override {}
};

}  // namespace OrvikOnline
