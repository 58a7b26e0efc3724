// Conversions of script values: truth, integer, real and string forms.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_value.h"

// Type names used in messages: "null", "bool", "int", "real", "string",
// "function", "C function", "object", "ptr", "thread", "C function w/ data";
// "<bad typeid>" for anything else.
const char *vez_TypeName(uint32_t type);

// Truth value; objects ask their "__tobool" metamethod or convert callback.
bool vez_ToBool(vez_Context *C, const vez_Variable *v);
// Integer and real values without side effects (objects give 0).
int64_t vez_ToInt(vez_Context *C, const vez_Variable *v);
double vez_ToReal(vez_Context *C, const vez_Variable *v);
// The string form in *out (a counted VT_STRING; *out is overwritten).
void vez_ToString(vez_Context *C, vez_Variable *out, const vez_Variable *v);
// Replaces the stack item by its string form unless it is a string.
void vez_ToStringInPlace(vez_Context *C, int index);

// Integer value of a non-object without a context (the same rules).
int64_t vez_PlainIntValue(const vez_Variable *v);

// A real narrowed to single precision; values beyond its range become
// infinities (a plain conversion of those is undefined).
float vez_RealToFloat(double r);
