// An engine with only its own hooks: run() does nothing, changes of the
// server table go unanswered and the local player is whatever the program
// puts in `localPlayer` (none by default). For programs that drive the
// engine's parts directly, without a client around them (tests, benchmarks,
// fuzz targets).
#pragma once

#include "engine/core/orvik_engine.h"

namespace OrvikOnline {

class BareEngine : public OrvikEngine {
public:
    using OrvikEngine::OrvikEngine;

    int run(int, char **) override { return 0; }
    void onServerTableChanged(const vez_Variable &, const vez_Variable &) override {}
    AbstractLevelEntity *getLocalPlayer() override { return localPlayer; }

    AbstractLevelEntity *localPlayer = nullptr;
};

}  // namespace OrvikOnline
