// JSON for scripts: json_decode turns JSON text into script values (objects
// into dicts or clones of a prototype, arrays into arrays) and json_encode
// writes a value as compact JSON text. The game registers both as globals.
#pragma once

#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/runtime/vez_value.h"

// Deepest nesting of arrays and objects that decoding and encoding accept.
// Deeper values could only come from hostile text or a runaway script, and
// every recursive walk over them (encoding, destruction, the collector)
// would use the machine stack in proportion.
constexpr int VEZ_JSON_MAX_DEPTH = 1000;

// json_decode(text, prototype = null): the value, or nothing when the text
// is not accepted.
int vez_json_decode(vez_Context *C);
// json_encode(value): the JSON text, or nothing when the value cannot be
// written.
int vez_json_encode(vez_Context *C);

// json_decode and json_encode, in registration order.
extern const vez_FunctionDef vez_JsonFunctions[2];

// Registers both functions as globals and as symbols (empty prefix).
void vez_LoadJsonFunctions(vez_Context *C);
