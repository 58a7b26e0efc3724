// Instruction listings: operands are written as R<n> (register), K<n>
// (constant) or plain numbers, by the fields each opcode uses.
#include "vezudozu/debug/vez_disasm.h"

#include <cstdio>
#include <initializer_list>

#include "vezudozu/bytecode/vez_opcodes.h"

namespace {

enum Form {
    F_NONE,   // nothing
    F_B,      // operand B
    F_C,      // operand C
    F_CNUM,   // C as a number
    F_A,      // A as a count
    F_J,      // jump
    F_JC,     // jump, operand C
    F_ABC,    // R(A), operand B, operand C
    F_AB,     // R(A), operand B
    F_BC,     // operand B, operand C
    F_AC,     // R(A), operand C
    F_CE,     // R(C), E
    F_CK,     // R(C), K(E)
    F_RC,     // R(C)
    F_CALL,   // A results, callee R(B), last R(C)
    F_FORLOAD, // R(A), key register or -, value register or -
    F_NUMFOR, // jump, loop register h and kind
    F_CLSR,   // R(A), cell B
    F_SETCLSR, // cell B, operand C
    F_MCONCAT, // R(A), B as a count
    F_NEW,     // R(B), R(C)
};

// The form column of the opcode list.
constexpr Form kForms[VEZ_OP__COUNT] = {
#define VEZ_OPCODE(NAME, name, handler, operands, form) F_##form,
#include "vezudozu/bytecode/vez_opcode_list.def"
#undef VEZ_OPCODE
};

std::string operand(uint32_t x)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%u", vez_IsConstantOperand(x) ? 'K' : 'R', vez_OperandIndex(x));
    return buf;
}

std::string reg(uint32_t x)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "R%u", x);
    return buf;
}

// Appends the pieces in order. (Joining with operator+ from a literal
// makes GCC 12 at -O2 report a false overlapping copy.)
void put(std::string &text, std::initializer_list<std::string> pieces)
{
    for (const std::string &piece : pieces)
        text.append(piece);
}

} // namespace

std::string vez_DisasmInstr(uint32_t w)
{
    const uint32_t op = vez_InstrOp(w);
    if (op >= VEZ_OP__COUNT) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "illegal 0x%08X", w);
        return buf;
    }
    const uint32_t a = vez_InstrA(w), b = vez_InstrB(w), c = vez_InstrC(w);
    const std::string j = std::to_string(vez_InstrJ(w));
    std::string text = vez_OpNames[op];
    const std::string num = std::to_string(vez_InstrE(w));
    switch (kForms[op]) {
    case F_NONE: break;
    case F_B: put(text, {" ", operand(b)}); break;
    case F_C: put(text, {" ", operand(c)}); break;
    case F_CNUM: put(text, {" ", std::to_string(c)}); break;
    case F_A: put(text, {" ", std::to_string(a)}); break;
    case F_J: put(text, {" ", j}); break;
    case F_JC: put(text, {" ", j, ", ", operand(c)}); break;
    case F_ABC: put(text, {" ", reg(a), ", ", operand(b), ", ", operand(c)}); break;
    case F_AB: put(text, {" ", reg(a), ", ", operand(b)}); break;
    case F_BC: put(text, {" ", operand(b), ", ", operand(c)}); break;
    case F_AC: put(text, {" ", reg(a), ", ", operand(c)}); break;
    case F_CE: put(text, {" ", reg(c), ", ", num}); break;
    case F_CK: put(text, {" ", reg(c), ", K", num}); break;
    case F_RC: put(text, {" ", reg(c)}); break;
    case F_CALL:
        put(text, {" ", std::to_string(a), ", ", reg(vez_OperandIndex(b)),
                   vez_IsConstantOperand(b) ? " (method)" : "", ", ", reg(c)});
        break;
    case F_FORLOAD:
        put(text, {" ", reg(a), ", ", vez_IsConstantOperand(b) ? std::string("-") : reg(vez_OperandIndex(b)), ", ",
                   vez_IsConstantOperand(c) ? std::string("-") : reg(vez_OperandIndex(c))});
        break;
    case F_NUMFOR:
        put(text, {" ", j, ", ", reg(vez_OperandIndex(c)), vez_IsConstantOperand(c) ? " real" : " int"});
        break;
    case F_CLSR: put(text, {" ", reg(a), ", C", std::to_string(b)}); break;
    case F_SETCLSR: put(text, {" C", std::to_string(b), ", ", operand(c)}); break;
    case F_MCONCAT: put(text, {" ", reg(a), ", ", std::to_string(b)}); break;
    case F_NEW: put(text, {" ", reg(vez_OperandIndex(b)), ", ", reg(vez_OperandIndex(c))}); break;
    }
    return text;
}

std::string vez_DisasmFunction(const vez_Function *f)
{
    std::string out;
    const uint32_t n = vez_FuncInstrCount(f);
    const uint32_t *code = vez_FuncInstrs(const_cast<vez_Function *>(f));
    for (uint32_t i = 0; i < n; ++i) {
        char head[32];
        std::snprintf(head, sizeof head, "%4u [%d] ", i, f->lineTable ? f->lineTable[i] : 0);
        out += head;
        out += vez_DisasmInstr(code[i]);
        out += '\n';
    }
    return out;
}
