// Static checks of compiled functions before untrusted code runs.
#include "vezudozu/bytecode/vez_interp_verify.h"

#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/bytecode/vez_opcodes.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// Operands that may name a constant (by their constant bit), per opcode.
enum : uint8_t { USE_B = 1, USE_C = 2, JUMPS = 4 };

uint8_t operandUse(uint32_t op)
{
    switch (op) {
    case VEZ_OP_PUSH:
    case VEZ_OP_FOR_PREP:
    case VEZ_OP_GETVAR:
    case VEZ_OP_SET:
    case VEZ_OP_NEGATE:
    case VEZ_OP_BOOL_INV:
    case VEZ_OP_INVERT:
    case VEZ_OP_INC:
    case VEZ_OP_DEC:
    case VEZ_OP_COTRT:
    case VEZ_OP_COTRF:
    case VEZ_OP_MAKECLSR:
        return USE_B;
    case VEZ_OP_RET1:
    case VEZ_OP_ARRPUSH:
    case VEZ_OP_SETCLSR:
        return USE_C;
    case VEZ_OP_JUMP:
        return JUMPS;
    case VEZ_OP_JUMP_IF_TRUE:
    case VEZ_OP_JUMP_IF_FALSE:
    case VEZ_OP_JUMP_IF_NULL:
    case VEZ_OP_FOR_JUMP:
    case VEZ_OP_COABORT:
    case VEZ_OP_YLDJMP:
        return JUMPS | USE_C;
    case VEZ_OP_NUM_FOR_PREP:
    case VEZ_OP_NUM_FOR_JUMP:
        return JUMPS;
    case VEZ_OP_SETVAR:
    case VEZ_OP_GETPROP:
    case VEZ_OP_SETPROP:
    case VEZ_OP_GETINDEX:
    case VEZ_OP_SETINDEX:
    case VEZ_OP_RSYM:
    case VEZ_OP_RAWCMP:
        return USE_B | USE_C;
    case VEZ_OP_CLASS:
        return USE_B | USE_C;
    default:
        if (op >= VEZ_OP_ADD && op <= VEZ_OP_LTE)
            return USE_B | USE_C;
        return 0;
    }
}

const char *nameOf(const vez_Function *f)
{
    return f->name && f->name->length ? vez_StringBytes(f->name) : "<anonymous>";
}

int fail(vez_Context *C, const vez_Function *f, const char *what, uint32_t at)
{
    vez_Msg(C, VEZ_ERROR, "invalid byte code in function '%s': %s at instruction %u", nameOf(f), what, at);
    return 0;
}

int verify(vez_Context *C, vez_Function *f, int depth)
{
    if (depth > 64)
        return fail(C, f, "functions nested too deeply", 0);
    const uint32_t n = vez_FuncInstrCount(f);
    const uint32_t constants = vez_FuncConstCount(f);
    const uint32_t *code = vez_FuncInstrs(f);
    if (n == 0 || code[n - 1] != vez_InstrABC(VEZ_OP_RETURN, 0, 0, 0))
        return fail(C, f, "code does not end with a return", n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t w = code[i];
        const uint32_t op = vez_InstrOp(w);
        const uint8_t use = operandUse(op);
        const uint32_t b = vez_InstrB(w), c = vez_InstrC(w);
        // The class instruction's C names no parent when it equals A.
        const bool cIsConstant = (c & 256u) && !(op == VEZ_OP_CLASS && c == vez_InstrA(w));
        if (((use & USE_B) && (b & 256u) && (b & 255u) >= constants) ||
            ((use & USE_C) && cIsConstant && (c & 255u) >= constants))
            return fail(C, f, "constant operand out of range", i);
        if (op == VEZ_OP_LOADCONST && vez_InstrE(w) >= constants)
            return fail(C, f, "constant index out of range", i);
        if (use & JUMPS) {
            const int64_t target = static_cast<int64_t>(i) + 1 + vez_InstrJ(w);
            if (target < 0 || target >= n)
                return fail(C, f, "jump out of the code", i);
        }
        if (op == VEZ_OP_MAKECLSR && i + (c + 2) / 3 >= n)
            return fail(C, f, "closure cell list out of the code", i);
    }
    vez_Variable *k = vez_FuncConstants(f);
    for (uint32_t i = 0; i < constants; ++i)
        if (k[i].type == VT_FUNC && !verify(C, k[i].u.f, depth + 1))
            return 0;
    return 1;
}

} // namespace

int vez_VerifyFunction(vez_Context *C, vez_Function *f)
{
    return f ? verify(C, f, 0) : 0;
}
