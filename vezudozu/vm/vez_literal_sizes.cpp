// Sizing dict and map literals: counting the writes that follow a literal,
// and the per-thread record of those counts.
#include "vezudozu/vm/vez_literal_sizes.h"

#include <bitset>

#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/bytecode/vez_opcodes.h"
#include "vezudozu/types/vez_dict.h"

namespace {

// The entries a dict or map literal is about to get, to make its table
// that size at once. A literal compiles to `dict`/`map` followed by one
// index write per entry into its register; the values are worked out in
// between, without jumps. So the writes into the table are counted a few
// instructions ahead (`next` is the instruction after `dict`/`map`), up to
// the first jump or return and never past `end`. Writes through a copy
// count too: a register the table was copied into (`set`), or read back
// from a closure cell it was stored in (`getclsr` after `setclsr`), as when
// a captured variable holds the literal and a method is added to it next.
// A register or cell that is written anew stops being a copy. It only
// sizes the table: a count that is off costs a growth or some room.
int32_t countLiteralWrites(const uint32_t *next, const uint32_t *end, uint32_t reg)
{
    constexpr int LOOK_AHEAD = 24;
    std::bitset<256> holds;     // registers that hold the table
    std::bitset<512> cellHolds; // closure cells that hold it
    holds.set(reg);
    int32_t entries = 0;
    for (int i = 0; i < LOOK_AHEAD && next < end; ++i, ++next) {
        const uint32_t w = *next;
        const uint32_t op = vez_InstrOp(w);
        const uint32_t a = vez_InstrA(w);
        const auto heldOperand = [&](uint32_t x) { return !vez_IsConstantOperand(x) && holds[vez_OperandIndex(x)]; };
        switch (op) {
        case VEZ_OP_SETINDEX:
        case VEZ_OP_SETPROP:
            entries += holds[a];
            break;
        case VEZ_OP_SET:
            holds[a] = heldOperand(vez_InstrB(w));
            break;
        case VEZ_OP_SETCLSR:
            cellHolds[vez_InstrB(w)] = heldOperand(vez_InstrC(w));
            break;
        case VEZ_OP_GETCLSR:
            holds[a] = cellHolds[vez_InstrB(w)];
            break;
        case VEZ_OP_ARRAY:
        case VEZ_OP_DICT:
        case VEZ_OP_MAP:
        case VEZ_OP_LOADCONST:
            holds.reset(vez_InstrC(w) & 255u);
            break;
        case VEZ_OP_CALL: {
            // The results go to B and up; the callee changes no register.
            const uint32_t first = vez_OperandIndex(vez_InstrB(w));
            for (uint32_t r = first; r < first + a && r < 256; ++r)
                holds.reset(r);
            break;
        }
        case VEZ_OP_NEW:
            holds.reset(vez_OperandIndex(vez_InstrB(w)));
            break;
        case VEZ_OP_NOP:
        case VEZ_OP_PUSH:
        case VEZ_OP_INT:
        case VEZ_OP_SETVAR:
        case VEZ_OP_ARRPUSH:
        case VEZ_OP_CLSRINFO:
        case VEZ_OP_RSYM:
            break;  // no register written
        default:
            if (vez_OpcodeJumps(op) || op == VEZ_OP_RET1 || op == VEZ_OP_RETURN || op == VEZ_OP_FOR_LOAD ||
                op >= VEZ_OP__COUNT)
                return entries;
            holds.reset(a);  // the rest write R(A) alone
            break;
        }
    }
    return entries;
}

// The count of each literal is kept by the address of the instruction
// after it (direct-mapped, checked against the address), so a literal made
// in a loop is looked at once.
struct LiteralSize {
    const uint32_t *next;
    int32_t entries;
};
constexpr size_t KEPT_SIZES = 64;
thread_local LiteralSize literalSizes[KEPT_SIZES];

} // namespace

// Both are called from the interpreter loop and kept out of it: inlined
// there they move the hot handlers about (a call benchmark ran 15% slower
// at the same count of instructions).
[[gnu::noinline]] void vez_NewLiteralTable(vez_Context *C, vez_Variable *out, bool map, int32_t entries)
{
    if (map)
        vez_NewMapSized(C, out, entries);
    else
        vez_NewDictSized(C, out, entries);
}

[[gnu::noinline]] int32_t vez_LiteralEntryCount(const uint32_t *next, const vez_CallFrame *f, uint32_t reg)
{
    LiteralSize &known = literalSizes[(reinterpret_cast<uintptr_t>(next) >> 2) % KEPT_SIZES];
    if (known.next == next)
        return known.entries;
    if (!f->callee || f->callee->type != VT_FUNC)
        return 0;
    vez_Function *fn = f->callee->u.f;
    known = {next, countLiteralWrites(next, vez_FuncInstrs(fn) + vez_FuncInstrCount(fn), reg)};
    return known.entries;
}

void vez_ForgetLiteralSizes(const vez_Function *f)
{
    const uint32_t *const first = vez_FuncInstrs(f);
    const uint32_t *const end = first + vez_FuncInstrCount(f);
    for (LiteralSize &known : literalSizes)
        if (known.next >= first && known.next <= end)
            known = {};
}
