// Opcode names in opcode order, and which opcodes jump.
#include "vezudozu/bytecode/vez_opcodes.h"

const char *const vez_OpNames[VEZ_OP__COUNT] = {
#define VEZ_OPCODE(NAME, name, handler, operands, form) #name,
#include "vezudozu/bytecode/vez_opcode_list.def"
#undef VEZ_OPCODE
};

namespace {

// Operand kinds of the opcode list whose instruction jumps (J, JC).
constexpr bool jumpsBy(const char *operands)
{
    return operands[0] == 'J';
}

constexpr bool kJumps[VEZ_OP__COUNT] = {
#define VEZ_OPCODE(NAME, name, handler, operands, form) jumpsBy(#operands),
#include "vezudozu/bytecode/vez_opcode_list.def"
#undef VEZ_OPCODE
};

}  // namespace

bool vez_OpcodeJumps(uint32_t op)
{
    return op < VEZ_OP__COUNT && kJumps[op];
}
