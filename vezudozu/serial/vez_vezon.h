// VEZON: the readable text form of serialized values (serialization mode 3).
//
// Plain values are literals (null, true, false, %lld integers, %g reals,
// double-quoted strings with \" \\ \n \r \t \xHH escapes), arrays are
// [a,b], dicts {key=value}, maps map{[key]=value}; any other object is a
// call of its creation function, name(arg, arg), as its serialize callback
// records it, and a registered symbol is sym_get("name"). Infinite and
// undefined reals are written inf, -inf and nan.
//
// The reader takes untrusted text: it runs no script code of its own, calls
// only the creation functions registered for serialized data (and maps
// sym_get names through the symbol table), nests at most
// VEZ_SERIALIZE_MAX_DEPTH constructs deep, refuses numbers that do not fit
// their type, and leaves nothing behind when it fails.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_value.h"

// Longest bare key or call name the reader accepts.
constexpr int VEZ_VEZON_MAX_NAME = 255;

// Writes the value as VEZON text, joining a running mode-3 serialization
// or starting one. Starting one pushes the text as a string, or null when
// it failed; `indent` (indentLength bytes, null for none) is repeated once
// per nesting level on new lines.
void vez_SerializeMode3(vez_Context *C, const vez_Variable *v, const char *indent, int indentLength);
// vez_SerializeObject in mode 3: records the current object as a call of
// `name` with the last argCount values written.
void vez_SerializeObjectMode3(vez_Context *C, int argCount, const char *name);

// Reads one value from the text and leaves it on the stack: null on
// success, else the position of the first error (the end of the text when
// the text ended inside a construct). On failure the items it pushed are
// still on the stack for the caller to drop.
const uint8_t *vez_UnserializeMode3(vez_Context *C, const uint8_t *start, const uint8_t *end);

// Attaches mode 3 to the serializer and registers the script functions
// vezon_encode and vezon_decode (globals and symbols).
void vez_LoadVezonLibrary(vez_Context *C);
