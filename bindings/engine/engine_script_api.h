// What the engine publishes to scripts besides the object types: integer
// constants and native functions, each as a global of the root context
// and as a serialization symbol with an empty prefix.
#pragma once

#include "vezudozu/vezudozu.h"

#include <cstddef>
#include <cstdint>

namespace OrvikOnline {

struct ScriptConstant {
    const char *name;
    int64_t value;
};

struct ScriptFunction {
    const char *name;
    vez_CFunc function;
};

// The 51 constants: actions, movement flags, tile types, explosion
// pieces, game events and the first message types left to scripts.
extern const ScriptConstant engineScriptConstants[];
extern const size_t engineScriptConstantCount;

// The 17 engine functions, in publishing order.
extern const ScriptFunction engineScriptFunctions[];
extern const size_t engineScriptFunctionCount;

void publishEngineConstants(vez_Context *C);
void publishEngineFunctions(vez_Context *C);

}  // namespace OrvikOnline
