// The instruction word of the register machine and its 63 opcodes.
//
//   bits 0-5   op
//   bits 6-13  A   register 0-255
//   bits 14-22 B   register, or constant B & 255 when bit 8 is set
//   bits 23-31 C   same convention
//   bits 6-21  J   signed jump offset from the next instruction
//   bits 6-22  E   unsigned 17-bit number
#pragma once

#include <cstdint>

enum vez_Opcode : uint32_t {
    VEZ_OP_NOP = 0,
    VEZ_OP_PUSH,
    VEZ_OP_INT,
    VEZ_OP_RET1,
    VEZ_OP_RETURN,
    VEZ_OP_JUMP,
    VEZ_OP_JUMP_IF_TRUE,
    VEZ_OP_JUMP_IF_FALSE,
    VEZ_OP_JUMP_IF_NULL,
    VEZ_OP_CALL,
    VEZ_OP_FOR_PREP,          // 10
    VEZ_OP_FOR_LOAD,
    VEZ_OP_FOR_JUMP,
    VEZ_OP_NUM_FOR_PREP,
    VEZ_OP_NUM_FOR_JUMP,
    VEZ_OP_LOADCONST,
    VEZ_OP_GETVAR,
    VEZ_OP_SETVAR,
    VEZ_OP_GETPROP,
    VEZ_OP_SETPROP,
    VEZ_OP_GETINDEX,          // 20
    VEZ_OP_SETINDEX,
    VEZ_OP_ARRPUSH,
    VEZ_OP_CLSRINFO,
    VEZ_OP_MAKECLSR,
    VEZ_OP_GETCLSR,
    VEZ_OP_SETCLSR,
    VEZ_OP_SET,
    VEZ_OP_MCONCAT,
    VEZ_OP_NEGATE,
    VEZ_OP_BOOL_INV,          // 30
    VEZ_OP_INVERT,
    VEZ_OP_INC,
    VEZ_OP_DEC,
    VEZ_OP_ADD,
    VEZ_OP_SUB,
    VEZ_OP_MUL,
    VEZ_OP_DIV,
    VEZ_OP_MOD,
    VEZ_OP_AND,
    VEZ_OP_OR,                // 40
    VEZ_OP_XOR,
    VEZ_OP_LSH,
    VEZ_OP_RSH,
    VEZ_OP_SEQ,
    VEZ_OP_SNEQ,
    VEZ_OP_EQ,
    VEZ_OP_NEQ,
    VEZ_OP_LT,
    VEZ_OP_GTE,
    VEZ_OP_GT,                // 50
    VEZ_OP_LTE,
    VEZ_OP_RAWCMP,
    VEZ_OP_ARRAY,
    VEZ_OP_DICT,
    VEZ_OP_MAP,
    VEZ_OP_CLASS,
    VEZ_OP_NEW,
    VEZ_OP_RSYM,
    VEZ_OP_COTRT,
    VEZ_OP_COTRF,             // 60
    VEZ_OP_COABORT,
    VEZ_OP_YLDJMP,
    VEZ_OP__COUNT,            // 63: illegal
};
static_assert(VEZ_OP__COUNT == 63, "63 opcodes");

// Opcode names in opcode order ("nop" .. "yldjmp").
extern const char *const vez_OpNames[VEZ_OP__COUNT];

// Operand B/C flag: constant instead of register.
constexpr uint32_t VEZ_CONSTANT_BIT = 0x100;

// Decoding.
inline uint32_t vez_InstrOp(uint32_t w) { return w & 63u; }
inline uint32_t vez_InstrA(uint32_t w) { return (w >> 6) & 255u; }
inline uint32_t vez_InstrB(uint32_t w) { return (w >> 14) & 511u; }
inline uint32_t vez_InstrC(uint32_t w) { return w >> 23; }
inline int32_t vez_InstrJ(uint32_t w) { return static_cast<int16_t>(static_cast<uint16_t>(w >> 6)); }
inline uint32_t vez_InstrE(uint32_t w) { return (w >> 6) & 131071u; }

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
