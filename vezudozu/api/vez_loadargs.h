// The argument loader of native functions: one call names, letter by
// letter, what each argument position must hold, converts the arguments
// and stores them through out pointers, and reports a wrong argument with
// one uniform message.
#pragma once

#include <cstdarg>

#include "vezudozu/runtime/vez_value.h"

// Flags handed to an 'x' checker.
enum {
    VEZ_CHECK_STRICT = 0x01,
    VEZ_CHECK_WRITE = 0x02,
    VEZ_CHECK_OPTIONAL = 0x04,
    VEZ_CHECK_SIGNED = 0x08,
    VEZ_CHECK_RANGE = 0x10,
    VEZ_CHECK_CLAMP = 0x20,
};

// An 'x' checker: takes its own out pointers from the list (only with
// VEZ_CHECK_WRITE), returns non-zero to accept, reports its own failures.
typedef int (*vez_ArgChecker)(vez_Context *C, int position, va_list *args, int flags);

// 1 when loading succeeded, 0 when it failed (some failures after '|'
// give 1).
int vez_LoadArgs(vez_Context *C, const char *format, ...);
int vez_LoadArgsExt(vez_Context *C, int start, const char *format, ...);
int vez_LoadArgsExtVA(vez_Context *C, int start, const char *format, va_list args);

// "argument %d - expected %s%s, got %s" (or the 'this' form) at level 200.
int vez_ArgError(vez_Context *C, int position, int method, const char *expected, const char *prefix);

// The core library's object checker: an object, or null / nothing as no
// object unless strict; stores the object record.
int vez_CheckObjectArg(vez_Context *C, int position, va_list *args, int flags);
