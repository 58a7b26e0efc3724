// Generator states, the constant table and turning a finished state into a
// function record with its line table and debug-variable block.
#include <cmath>

#include "vezudozu/compiler/codegen/vez_bcg_internal.h"
#include "vezudozu/runtime/vez_string.h"

vez_FuncState *vez_NewFuncState(vez_Context *C)
{
    (void)C;
    auto *F = new vez_FuncState();
    // Starts as a non-function state; highReg of -1 marks that vez_ReleaseRegs has not yet
    // recorded any high-water mark, and line -1 means no line is set.
    F->isFunction = 0;
    F->nextReg = 0;
    F->highReg = -1;
    // _G takes global slot 0 of every new state, which is why buildDebugVars starts the globals
    // list at index 1.
    vez_AddName(F->globals, "_G", 2);
    F->inClosureCount = 0;
    F->closureCount = 0;
    F->syncDepth = 0;
    F->loopDepth = 0;
    F->deferCount = 0;
    F->code = vez_FuncCode{};
    F->argList = nullptr;
    F->line = -1;
    return F;
}

void vez_FreeFuncState(vez_Context *C, vez_FuncState *F)
{
    if (!F)
        return;
    // Releases every constant still in the table; after vez_MakeFunction the table size is 0, so
    // references moved into the record are not released here.
    auto *consts = reinterpret_cast<vez_Variable *>(F->code.consts.data);
    const size_t n = F->code.consts.size / sizeof(vez_Variable);
    for (size_t i = 0; i < n; ++i)
        vez_ReleaseValue(C, &consts[i]);
    vez_MemBufFree(&F->code.consts, C);
    vez_MemBufFree(&F->code.code, C);
    vez_MemBufFree(&F->code.lines, C);
    delete F;
}

// ---- constants ----------------------------------------------------------

namespace {

// Decides whether an existing slot can be reused: the types must match first, then only the
// payload field for that type is compared, so unused union bytes never matter.
bool sameConstant(const vez_Variable &a, const vez_Variable &b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case VT_NULL: return true;
    case VT_BOOL: return a.u.b == b.u.b;
    case VT_INT: return a.u.i == b.u.i;
    case VT_REAL: return a.u.r == b.u.r;  // NaN is never reused
    case VT_STRING: return a.u.s == b.u.s;  // interned: one record per text
    case VT_PTR: return a.u.p == b.u.p;
    default: return false;  // functions are never shared
    }
}

size_t constCount(const vez_FuncCode *code) { return code->consts.size / sizeof(vez_Variable); }

// Payload bits of a reusable constant (-0.0 keys as 0.0, which it equals).
uint64_t constKey(const vez_Variable &v)
{
    // The key only picks a bucket; vez_AddConst still checks each candidate with sameConstant, so
    // two different values that share a key merely share a bucket.
    uint64_t bits = v.u.bits;
    if (v.type == VT_REAL && v.u.r == 0.0)
        bits = 0;
    else if (v.type == VT_BOOL)
        bits = static_cast<uint64_t>(v.u.b);
    else if (v.type == VT_NULL)
        bits = 0;
    // Mixing in the type keeps equal payload bits of different types apart in the key; a collision
    // only costs an extra sameConstant check.
    return (bits * 0x9E3779B97F4A7C15ull) ^ v.type;
}

} // namespace

int vez_AddConst(vez_Context *C, vez_FuncCode *code, vez_Variable value)
{
    // The value's reference is consumed on both paths: a duplicate is released and the existing
    // index returned, otherwise the value is stored. For example, with 3 constants and no match
    // the value becomes index 3.
    auto *consts = reinterpret_cast<vez_Variable *>(code->consts.data);
    const size_t n = constCount(code);
    std::vector<int> &same = code->constIndex[constKey(value)];
    for (int i : same) {
        if (sameConstant(consts[i], value)) {
            vez_ReleaseValue(C, &value);
            return i;
        }
    }
    // The new index goes into the bucket before the append, since n is the slot the append is
    // about to fill.
    same.push_back(static_cast<int>(n));
    vez_MemBufAppend(&code->consts, C, &value, sizeof value);
    return static_cast<int>(n);
}

// Function constants skip constIndex and always take a fresh slot, matching sameConstant, which
// never treats two functions as equal.
int vez_AddFunctionConst(vez_Context *C, vez_FuncCode *code, vez_Function *f)
{
    vez_Variable v;
    v.type = VT_FUNC;
    // Clearing the whole payload first leaves no stray bytes beside the pointer.
    v.u.bits = 0;
    v.u.f = f;
    const size_t n = constCount(code);
    vez_MemBufAppend(&code->consts, C, &v, sizeof v);
    return static_cast<int>(n);
}

int vez_ConstOperand(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int index)
{
    // Indices 0 to 255 are encoded in the operand itself as 256 + index (index 5 gives 261), so
    // any operand of 256 or more names a constant. Indices up to 65535 are loaded into a fresh
    // register with LOADCONST, and that register is returned instead.
    if (index < 256)
        return 0x100 + index;
    if (index > 65535) {
        vez_BcgFatal(C, n, "Maximum number of constants exceeded");
        return -1;
    }
    const int r = vez_AllocRegisters(C, 1);
    vez_EmitCE(C, code, n, VEZ_OP_LOADCONST, r, index);
    return r;
}

int vez_StringConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, const char *bytes,
                    size_t length)
{
    vez_Variable v;
    // The string is built into v, then vez_AddConst either keeps it or releases it when an equal
    // interned string is already in the table.
    vez_MakeString(C, &v, bytes, static_cast<uint32_t>(length));
    return vez_ConstOperand(C, code, n, vez_AddConst(C, code, v));
}

int vez_IntConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int64_t value)
{
    return vez_ConstOperand(C, code, n, vez_AddConst(C, code, vez_MakeInt(value)));
}

int vez_RealConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, double value)
{
    return vez_ConstOperand(C, code, n, vez_AddConst(C, code, vez_MakeReal(value)));
}

int vez_NullConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    return vez_ConstOperand(C, code, n, vez_AddConst(C, code, vez_MakeNull()));
}

int vez_BoolConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, bool value)
{
    return vez_ConstOperand(C, code, n, vez_AddConst(C, code, vez_MakeBool(value)));
}

// ---- the record ---------------------------------------------------------

namespace {

void appendRaw(vez_Context *C, vez_MemBuf *buf, const void *bytes, size_t n)
{
    vez_MemBufAppend(buf, C, bytes, n);
}

void appendEntries(vez_Context *C, vez_MemBuf *buf, const std::vector<vez_VarName> &names, int kind,
                   uint32_t end, size_t skip)
{
    for (size_t i = skip; i < names.size(); ++i) {
        // Each entry is a 4-byte start instruction (always 0), a 4-byte end instruction, a 2-byte
        // slot, a 1-byte length, then the name bytes with no terminator.
        const uint32_t first = 0;
        int16_t slot = 0;
        // Locals get slot i+1 (local 0 is 1), globals keep 0, and closures get -(i+1) (closure 0
        // is -1).
        if (kind == 0)
            slot = static_cast<int16_t>(i + 1);
        else if (kind == 2)
            slot = static_cast<int16_t>(-static_cast<int>(i) - 1);
        // Names over 255 bytes are cut to 255 so the length fits its single byte.
        const uint8_t length = static_cast<uint8_t>(names[i].length > 255 ? 255 : names[i].length);
        appendRaw(C, buf, &first, 4);
        appendRaw(C, buf, &end, 4);
        appendRaw(C, buf, &slot, 2);
        appendRaw(C, buf, &length, 1);
        appendRaw(C, buf, names[i].name, length);
    }
}

// Locals, globals (without "_G") and closures, behind a 32-bit total size.
void *buildDebugVars(vez_Context *C, const vez_FuncState *F, uint32_t instrCount)
{
    vez_MemBuf buf{};
    const uint32_t placeholder = 0;
    // The size is not known yet, so 4 zero bytes are reserved and overwritten once all entries are
    // appended; the total includes these 4 bytes.
    appendRaw(C, &buf, &placeholder, 4);
    appendEntries(C, &buf, F->locals, 0, instrCount, 0);
    // Skip 1 drops global 0, the _G entry that vez_NewFuncState adds.
    appendEntries(C, &buf, F->globals, 1, instrCount, 1);
    appendEntries(C, &buf, F->closures, 2, instrCount, 0);
    const uint32_t total = static_cast<uint32_t>(buf.size);
    std::memcpy(buf.data, &total, 4);
    return buf.data;  // allocated through the engine: freed with vez_Free
}

} // namespace

vez_Function *vez_MakeFunction(vez_Context *C, vez_FuncState *F, const char *name, uint32_t nameLength,
                               int line)
{
    vez_FuncCode *code = &F->code;
    const uint32_t nConsts = static_cast<uint32_t>(constCount(code));
    const uint32_t nInstr = vez_CodeSize(code);
    vez_Function *f = vez_AllocFunction(C, nConsts, nInstr);
    // The constants' references move into the record.
    if (nConsts)
        std::memcpy(static_cast<void *>(vez_FuncConstants(f)), code->consts.data, 16u * nConsts);
    // Zeroing the size keeps vez_FreeFuncState from releasing the references that were just copied
    // into the record.
    code->consts.size = 0;
    if (nInstr) {
        std::memcpy(vez_FuncInstrs(f), code->code.data, 4u * nInstr);
        // The line table runs parallel to the code, one 16-bit line per 4-byte instruction, so
        // both copies use the same count.
        std::memcpy(f->lineTable, code->lines.data, 2u * nInstr);
    }
    f->usesThis = code->usesThis;
    f->argCount = code->argCount;
    f->tempCount = code->tempCount;
    f->closureCount = code->closureCount;
    f->inClosureCount = code->inClosureCount;
    f->line = static_cast<int16_t>(line);

    vez_Variable v;
    f->name = vez_MakeString(C, &v, name, nameLength);
    const char *file = vez_GetFileName(C);
    // A missing file name becomes an empty string.
    f->fileName = vez_MakeCString(C, &v, file ? file : "");
    // Every debug-variable entry's range ends at nInstr, the function's instruction count.
    f->debugVars = buildDebugVars(C, F, nInstr);
    return f;
}
