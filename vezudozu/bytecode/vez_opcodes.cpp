// Opcode names in opcode order.
#include "vezudozu/bytecode/vez_opcodes.h"

const char *const vez_OpNames[VEZ_OP__COUNT] = {
#define VEZ_OPCODE(NAME, name, handler, operands, form) #name,
#include "vezudozu/bytecode/vez_opcode_list.def"
#undef VEZ_OPCODE
};
