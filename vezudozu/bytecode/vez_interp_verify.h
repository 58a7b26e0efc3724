// Checks compiled functions from outside sources (byte-code files sent by
// a server) before they run: every constant operand, constant load, jump
// target and closure word list must lie inside the function, and the code
// must end with the `return` that aborting a frame relies on. Registers
// need no check: the interpreter keeps room for every register field.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// 1 when the function and every function among its constants is sound;
// otherwise 0 after a level-300 message naming the first fault.
int vez_VerifyFunction(vez_Context *C, vez_Function *f);
