// Static checks of compiled functions before untrusted code runs.
#include "vezudozu/bytecode/vez_interp_verify.h"

#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/bytecode/vez_opcodes.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// What each opcode's fields must satisfy (the operands column of the
// opcode list): B and C operands that may name a constant, a jump, an E
// that indexes the constants.
enum : uint8_t { USE_B = 1, USE_C = 2, JUMPS = 4, CONSTANT_E = 8 };
enum : uint8_t {
    OPERANDS_NONE = 0,
    OPERANDS_B = USE_B,
    OPERANDS_C = USE_C,
    OPERANDS_BC = USE_B | USE_C,
    OPERANDS_J = JUMPS,
    OPERANDS_JC = JUMPS | USE_C,
    OPERANDS_KE = CONSTANT_E,
};

constexpr uint8_t kOperandUse[VEZ_OP__COUNT] = {
#define VEZ_OPCODE(NAME, name, handler, operands, form) OPERANDS_##operands,
#include "vezudozu/bytecode/vez_opcode_list.def"
#undef VEZ_OPCODE
};

uint8_t operandUse(uint32_t op)
{
    // Op field value 63 is no opcode, so it gets no operand checks here.
    return op < VEZ_OP__COUNT ? kOperandUse[op] : uint8_t{OPERANDS_NONE};
}

const char *nameOf(const vez_Function *f)
{
    return f->name && f->name->length ? vez_StringBytes(f->name) : "<anonymous>";
}

// Always 0, so a check can return its result directly.
int fail(vez_Context *C, const vez_Function *f, const char *what, uint32_t at)
{
    vez_Msg(C, VEZ_ERROR, "invalid byte code in function '%s': %s at instruction %u", nameOf(f), what, at);
    return 0;
}

int verify(vez_Context *C, vez_Function *f, int depth)
{
    // Recursion follows function constants, so this bound caps the stack depth for nested
    // definitions.
    if (depth > 64)
        return fail(C, f, "functions nested too deeply", 0);
    const uint32_t n = vez_FuncInstrCount(f);
    const uint32_t constants = vez_FuncConstCount(f);
    const uint32_t *code = vez_FuncInstrs(f);
    // The last word must be exactly return with A, B and C zero. Empty code fails too and is
    // reported at instruction 0.
    if (n == 0 || code[n - 1] != vez_InstrABC(VEZ_OP_RETURN, 0, 0, 0))
        return fail(C, f, "code does not end with a return", n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t w = code[i];
        const uint32_t op = vez_InstrOp(w);
        const uint8_t use = operandUse(op);
        const uint32_t b = vez_InstrB(w), c = vez_InstrC(w);
        // The class instruction's C names no parent when it equals A.
        const bool cIsConstant = vez_IsConstantOperand(c) && !(op == VEZ_OP_CLASS && c == vez_InstrA(w));
        // Only the low 8 bits index a constant: with 4 constants, C = 0x105 names constant 5 and
        // fails.
        if (((use & USE_B) && vez_IsConstantOperand(b) && vez_OperandIndex(b) >= constants) ||
            ((use & USE_C) && cIsConstant && vez_OperandIndex(c) >= constants))
            return fail(C, f, "constant operand out of range", i);
        if ((use & CONSTANT_E) && vez_InstrE(w) >= constants)
            return fail(C, f, "constant index out of range", i);
        if (use & JUMPS) {
            // The target is computed in 64 bits so a backward jump cannot wrap: at i = 2, J = -5
            // gives target -2, which fails.
            const int64_t target = static_cast<int64_t>(i) + 1 + vez_InstrJ(w);
            if (target < 0 || target >= n)
                return fail(C, f, "jump out of the code", i);
        }
        // The (c + 2) / 3 words after the instruction hold its cell list: C = 7 needs 3 of them,
        // so i + 3 must stay below n.
        if (op == VEZ_OP_MAKECLSR && i + (c + 2) / 3 >= n)
            return fail(C, f, "closure cell list out of the code", i);
    }
    // Nested functions are checked only after this one's code passes, one level deeper.
    vez_Variable *k = vez_FuncConstants(f);
    for (uint32_t i = 0; i < constants; ++i)
        if (k[i].type == VT_FUNC && !verify(C, k[i].u.f, depth + 1))
            return 0;
    return 1;
}

} // namespace

int vez_VerifyFunction(vez_Context *C, vez_Function *f)
{
    // A null function fails without a message.
    return f ? verify(C, f, 0) : 0;
}
