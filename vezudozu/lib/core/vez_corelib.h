// The core library: the constants, native functions and types every engine
// carries, the global-variable access with the special names _G, _R, _T
// and _F, and symbol registration.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vezudozu/runtime/vez_value.h"

// One record of a constant table: published as a global integer.
struct vez_ConstantDef {
    const char *name;
    int64_t value;
};
// One record of a function table: published as a global native function.
struct vez_FunctionDef {
    const char *name;
    vez_CFunc fn;
};

// The 16 core constants and the core functions (ended by a record with a
// null name); the loader publishes at most 16 and 112 of them.
extern const vez_ConstantDef vez_CoreConstants[17];
extern const vez_FunctionDef vez_CoreFunctions[];

// The default include path published as VEZ_PATH.
extern const char vez_DefaultIncludePath[];

// Loads the core library into the (root) context: the "_G" symbol, the
// constants, the functions and their symbols, the global `array` (kept by
// the shared state as the array metaobject), VEZ_PATH and the six types.
void vez_LoadCoreLibrary(vez_Context *C);

// Makes the registry `_R` with its maps `_SYM` ("$sym") and `_INC`
// ("$inc") and the root context's environment map.
void vez_CreateRegistries(vez_Context *C);
// Engine teardown: releases `_INC`, `_SYM` and `_R`, in that order.
void vez_ReleaseRegistries(vez_Context *C);

// Reads a global (the special names included): 1 with a counted copy in
// *out (released first), 0 otherwise.
int vez_GetGlobal(vez_Context *C, vez_Variable *out, const vez_Variable *key);
// Writes a global: 1 on success, 0 otherwise.
int vez_SetGlobal(vez_Context *C, const vez_Variable *key, const vez_Variable *value);

// Registers value under prefix + name in `_SYM`, both ways. A null prefix
// or name counts as empty.
void vez_RegisterSymbol(vez_Context *C, const char *prefix, const char *name, const vez_Variable *value);

// A script library's loader tables: each constant published as a global
// integer, each function as a global and as a symbol under its own name.
void vez_PublishConstants(vez_Context *C, const vez_ConstantDef *defs, size_t count);
void vez_PublishFunctions(vez_Context *C, const vez_FunctionDef *defs, size_t count);
