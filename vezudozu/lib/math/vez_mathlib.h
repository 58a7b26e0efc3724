// The script library "math": real-valued mathematics for scripts (abs,
// floor, ceil, round, pow, sqrt, exp, log, the circular functions and their
// inverses, degree conversion) and the constants M_PI and M_E.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// Sets M_PI and M_E as globals, then every math function as a global and
// as a symbol under its own name. Loading again registers them again.
void vez_LoadMathLibrary(vez_Context *C);
