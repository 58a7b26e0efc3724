// The instruction word of the register machine and its 63 opcodes (listed,
// with what each does, in vez_opcode_list.def).
//
//   bits 0-5   op
//   bits 6-13  A   register 0-255
//   bits 14-22 B   register, or constant B & 255 when bit 8 is set
//   bits 23-31 C   same convention
//   bits 6-21  J   signed jump offset from the next instruction
//   bits 6-22  E   unsigned 17-bit number
#pragma once

#include <cstdint>

// The opcodes, in the order of vez_opcode_list.def (which says what each
// does).
enum vez_Opcode : uint32_t {
#define VEZ_OPCODE(NAME, name, handler, operands, form) VEZ_OP_##NAME,
#include "vezudozu/bytecode/vez_opcode_list.def"
#undef VEZ_OPCODE
    VEZ_OP__COUNT,
};
static_assert(VEZ_OP__COUNT == 63, "63 opcodes");
// The op field holds 64 values; the one after the last opcode is illegal.
constexpr uint32_t VEZ_OP_FIELD_VALUES = 64;
constexpr uint32_t VEZ_OP_ILLEGAL = VEZ_OP__COUNT;
static_assert(VEZ_OP_ILLEGAL + 1 == VEZ_OP_FIELD_VALUES, "every op field value is an opcode or illegal");

// Opcode names in opcode order ("nop" .. "yldjmp").
extern const char *const vez_OpNames[VEZ_OP__COUNT];
// Whether the opcode's instruction may jump (its operands are J or JC in
// the opcode list); false for anything out of range.
bool vez_OpcodeJumps(uint32_t op);

// What the C field of an `int` instruction asks for; other values do
// nothing.
enum vez_IntCode : uint32_t {
    VEZ_INT_QUIET_ON = 1,    // one more level of message suppression for the frame
    VEZ_INT_QUIET_OFF = 2,   // one level less
    VEZ_INT_WAIT_RESET = 3,  // the context's wait timer back to 0 (a sync or race block starts)
};

// Operand B/C flag: constant instead of register. Some opcodes use it as
// a flag of their own (vez_opcode_list.def says which).
constexpr uint32_t VEZ_CONSTANT_BIT = 0x100;
// Whether a B or C field names a constant, and the register or constant
// index it names.
inline bool vez_IsConstantOperand(uint32_t x) { return (x & VEZ_CONSTANT_BIT) != 0; }
inline uint32_t vez_OperandIndex(uint32_t x) { return x & 255u; }

// Decoding.
inline uint32_t vez_InstrOp(uint32_t w) { return w & 63u; }
inline uint32_t vez_InstrA(uint32_t w) { return (w >> 6) & 255u; }
inline uint32_t vez_InstrB(uint32_t w) { return (w >> 14) & 511u; }
inline uint32_t vez_InstrC(uint32_t w) { return w >> 23; }
inline int32_t vez_InstrJ(uint32_t w) { return static_cast<int16_t>(static_cast<uint16_t>(w >> 6)); }
inline uint32_t vez_InstrE(uint32_t w) { return (w >> 6) & 131071u; }
// Operand B or C straight from the word: whether it names a constant, and
// the register or constant index (the interpreter's form: each is one
// shift and mask of the word).
inline bool vez_InstrBIsConstant(uint32_t w) { return (w >> 22) & 1u; }
inline uint32_t vez_InstrBIndex(uint32_t w) { return (w >> 14) & 255u; }
inline bool vez_InstrCIsConstant(uint32_t w) { return (w >> 31) != 0; }
inline uint32_t vez_InstrCIndex(uint32_t w) { return (w >> 23) & 255u; }

// Encoding.
inline uint32_t vez_InstrABC(uint32_t op, uint32_t a, uint32_t b, uint32_t c)
{
    return (op & 63u) | ((a & 255u) << 6) | ((b & 511u) << 14) | ((c & 511u) << 23);
}
inline uint32_t vez_InstrJC(uint32_t op, int32_t j, uint32_t c)
{
    return (op & 63u) | (static_cast<uint32_t>(static_cast<uint16_t>(j)) << 6) | ((c & 511u) << 23);
}
inline uint32_t vez_InstrCE(uint32_t op, uint32_t c, uint32_t e)
{
    return (op & 63u) | ((e & 131071u) << 6) | ((c & 511u) << 23);
}
