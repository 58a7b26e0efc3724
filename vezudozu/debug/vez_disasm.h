// Readable listings of instructions and compiled functions (tests, dumps).
#pragma once

#include <string>

#include "vezudozu/bytecode/vez_function.h"

// One instruction, e.g. "add R1, R2, K3" or "jump -4".
std::string vez_DisasmInstr(uint32_t word);
// Every instruction of the function, one per line: "%4u [line] text".
std::string vez_DisasmFunction(const vez_Function *f);
