// Function bodies and function literals: pre-passes, register layout,
// hoisting, default parameter values, the closure prologue and closures.
#include <string>

#include "vezudozu/compiler/codegen/vez_bcg_internal.h"

namespace {

// Hidden registers after a numeric-for index: start, end and step.
const char *const kNumForNames[3] = {"(num.for init)", "(num.for end)", "(num.for step)"};
// This name is given to the hidden index register when a parameter is itself a numeric-for index.
const char *const kNumForIndex = "(num.for index)";

vez_VarName hiddenName(const char *name)
{
    return vez_VarName{name, static_cast<uint16_t>(std::strlen(name)), 0};
}

// The three hidden registers go right after each numeric-for index. The
// parameters must keep the registers the caller fills, so a parameter used
// as an index gets a hidden block of four at the end instead.
void insertNumForLocals(vez_FuncState *F, size_t params)
{
    // The list grows while it is scanned. Example with one parameter: locals [a, i, b], where i is
    // a for index, become [a, i, init, end, step, b]. If a were the index instead, its loopBlock
    // would be 3 and four hidden names would be appended after b.
    for (size_t i = 0; i < F->locals.size(); ++i) {
        if (!F->locals[i].numFor)
            continue;
        if (i < params) {
            // loopBlock records where the appended block of four names starts.
            F->locals[i].loopBlock = static_cast<int16_t>(F->locals.size());
            F->locals.push_back(hiddenName(kNumForIndex));
            for (int k = 0; k < 3; ++k)
                F->locals.push_back(hiddenName(kNumForNames[k]));
            continue;
        }
        for (int k = 0; k < 3; ++k)
            F->locals.insert(F->locals.begin() + static_cast<long>(i) + 1 + k, hiddenName(kNumForNames[k]));
        // This skips the three names just inserted; with the loop's ++i, the next name checked is
        // the one that followed the index.
        i += 3;
    }
}

// Child 1 is the uses list and child 3 the name. Only a plain identifier name qualifies, not a
// method or dotted name, and only when the uses list is absent or empty.
bool isHoistable(const vez_SyntaxNode *s)
{
    if (s->kind != NODE_FUNCTION)
        return false;
    const vez_SyntaxNode *uses = vez_ChildAt(s, 1);
    const vez_SyntaxNode *name = vez_ChildAt(s, 3);
    return name && name->kind == NODE_IDENT && (!uses || !uses->child);
}

// Moves plain named declarations without captures (all but the first
// statement) to the front, one after the other in source order.
void hoist(vez_SyntaxNode *block)
{
    vez_SyntaxNode *first = block->child;
    if (!first)
        return;
    vez_SyntaxNode *prev = first;
    vez_SyntaxNode *s = first->next;
    while (s) {
        vez_SyntaxNode *following = s->next;
        // A hoisted node is unlinked after prev and relinked as the new head of the block. prev
        // stays where it was, so the scan continues through following.
        if (isHoistable(s)) {
            prev->next = following;
            s->next = block->child;
            block->child = s;
        } else {
            prev = s;
        }
        s = following;
    }
}

// A parameter with a default value gets it when the caller passed nothing
// for it or null.
int compileDefaults(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *args)
{
    for (const vez_SyntaxNode *a = args ? args->child : nullptr; a; a = a->next) {
        // Only parameter nodes with a child carry a default expression.
        if (!a->child)
            continue;
        const int saved = vez_Bcg(C)->nextReg;
        int value = VEZ_DEST_ANY;
        if (!vez_CompileIdentRead(C, code, a, &value))
            return 0;
        // The layout is: read the parameter, an if-null jump, an unconditional jump, then the
        // default code and its write. Example: ifNull at 10, skip at 11, default code at 12 to 14.
        // A null value jumps to 12; any other value reaches 11 and jumps to 15.
        const uint32_t ifNull = vez_EmitPlaceholder(C, code, a);
        const uint32_t skip = vez_EmitPlaceholder(C, code, a);
        int def = VEZ_DEST_ANY;
        if (!vez_CompileExpression(C, code, a->child, &def) || !vez_CompileIdentWrite(C, code, a, def))
            return 0;
        // Either patch fails only when the distance does not fit a jump word.
        if (!vez_PatchJump(code, ifNull, VEZ_OP_JUMP_IF_NULL, skip + 1, static_cast<uint32_t>(value)) ||
            !vez_PatchJump(code, skip, VEZ_OP_JUMP, vez_CodeSize(code)))
            return vez_BcgError(C, a, "Max. jump limit exceeded @ default value; reduce size of expression");
        vez_ReleaseRegs(C, saved);
    }
    return 1;
}

// `setclsr` for every argument that inner functions capture, then the
// body, then the final `return`; all prologue and epilogue lines are 0.
void finishCode(vez_Context *C, vez_FuncState *F)
{
    vez_FuncCode *code = &F->code;
    std::vector<uint32_t> prologue;
    // A prologue is needed only when this function creates cells of its own beyond those received
    // through its uses list. Only parameter registers are checked, because they are filled by the
    // caller before any body code runs.
    if (F->closureCount > F->inClosureCount) {
        const int params = code->argCount + code->usesThis;
        for (int r = 0; r < params && r < static_cast<int>(F->locals.size()); ++r) {
            const vez_VarName &v = F->locals[static_cast<size_t>(r)];
            const int cell = vez_FindName(F->closures, v.name, v.length);
            if (cell >= 0)
                prologue.push_back(vez_InstrABC(VEZ_OP_SETCLSR, 0, static_cast<uint32_t>(cell), static_cast<uint32_t>(r)));
        }
    }
    if (!prologue.empty()) {
        const uint64_t oldWords = code->code.size;
        const uint64_t oldLines = code->lines.size;
        // Code is stored as 4 bytes per instruction and lines as 2 bytes per instruction. For two
        // captured parameters, that is 8 code bytes and 4 line bytes.
        const uint64_t addWords = 4 * prologue.size();
        const uint64_t addLines = 2 * prologue.size();
        // Room is reserved first, so the memmove shifts the existing body up within the buffer
        // before the prologue is copied to its front.
        vez_MemBufReserve(&code->code, C, oldWords + addWords);
        vez_MemBufReserve(&code->lines, C, oldLines + addLines);
        if (oldWords)
            std::memmove(code->code.data + addWords, code->code.data, oldWords);
        if (oldLines)
            std::memmove(code->lines.data + addLines, code->lines.data, oldLines);
        std::memcpy(code->code.data, prologue.data(), addWords);
        std::memset(code->lines.data, 0, addLines);
        code->code.size += addWords;
        code->lines.size += addLines;
    }
    const uint32_t ret = vez_InstrABC(VEZ_OP_RETURN, 0, 0, 0);
    const uint16_t line0 = 0;
    vez_MemBufAppend(&code->code, C, &ret, sizeof ret);
    vez_MemBufAppend(&code->lines, C, &line0, sizeof line0);
}

} // namespace

// The order of steps matters. Closure pre-passes run over the body and the default expressions,
// then variable pre-passes run over the defaults and the body, so every local is known before
// registers are laid out. Next the hidden for locals are placed and one register is allocated per
// local, so temporaries start after the named locals. Only then come hoisting, the defaults and
// the body. argCount is 0 for "<main>".
int vez_CompileFunctionBody(vez_Context *C, vez_FuncCode *code, vez_SyntaxNode *body, int argCount)
{
    vez_FuncState *F = vez_Bcg(C);
    code->argCount = static_cast<uint8_t>(argCount);
    vez_OpenBlock(C);

    vez_ClosurePrepass(C, body);
    for (const vez_SyntaxNode *a = F->argList ? F->argList->child : nullptr; a; a = a->next)
        if (a->child)
            vez_ClosurePrepass(C, a->child);
    for (const vez_SyntaxNode *a = F->argList ? F->argList->child : nullptr; a; a = a->next)
        if (a->child && !vez_VariablePrepass(C, a->child, false))
            return 0;
    if (!vez_VariablePrepass(C, body, true))
        return 0;
    insertNumForLocals(F, static_cast<size_t>(argCount) + code->usesThis);
    // Locals sit in registers 0 to n-1, parameters first. vez_IsLocalReg relies on this layout
    // when it compares a register against locals.size().
    vez_AllocRegisters(C, static_cast<int>(F->locals.size()));
    if (vez_BcgFailed(C))
        return 0;

    if (body->kind == NODE_BLOCK)
        hoist(body);
    if (!compileDefaults(C, code, F->argList))
        return 0;
    if (!vez_CompileStatement(C, code, body))
        return 0;
    // The block opened on entry is closed by hand: its start is popped and the statements deferred
    // since then are compiled and dropped, before the closing return.
    const int bodyBlock = F->blocks.back();
    F->blocks.pop_back();
    if (!vez_RunAndDropDeferred(C, code, bodyBlock))
        return 0;

    vez_ReleaseRegs(C, 0);
    // Register numbers must fit field A (maximum 255), and operands of 256 and above denote
    // constants.
    if (F->highReg >= 256) {
        C->flags |= VEZ_CTX_COMPILE_ERROR;
        vez_Msg(C, VEZ_ERROR, "[line %d] Max. register count exceeded", F->line);
        return 0;
    }
    if (F->closureCount >= 256) {
        C->flags |= VEZ_CTX_COMPILE_ERROR;
        vez_Msg(C, VEZ_ERROR, "[line %d] Max. closure count exceeded", F->line);
        return 0;
    }
    finishCode(C, F);
    // tempCount counts every register beyond the parameters and this, named locals included. For
    // example, 2 arguments, this and highReg 7 give 4.
    code->tempCount = static_cast<uint8_t>(F->highReg - code->argCount - code->usesThis);
    code->closureCount = static_cast<uint8_t>(F->closureCount);
    code->inClosureCount = static_cast<uint8_t>(F->inClosureCount);
    return vez_BcgFailed(C) ? 0 : 1;
}

namespace {

// "name", "a.b", "Class.method" or "" for an anonymous function.
std::string dottedName(const vez_SyntaxNode *name)
{
    // Only name and keyword tokens give text; any other part is empty. A method name is joined
    // with its child's text, and a dotted operator with its first two children, one level deep.
    if (!name)
        return std::string();
    auto text = [](const vez_SyntaxNode *n) {
        const uint8_t *t = vez_BcgTok(n);
        return vez_TokKind(t) == 'N' || vez_TokKind(t) == 'K' ? std::string(vez_TokName(t), vez_TokNameLen(t))
                                                              : std::string();
    };
    if (name->kind == NODE_IDENT)
        return text(name);
    if (name->kind == NODE_METHOD_NAME)
        return text(name) + "." + text(name->child);
    if (name->kind == NODE_OPERATOR)
        return text(vez_ChildAt(name, 0)) + "." + text(vez_ChildAt(name, 1));
    return std::string();
}

// The captured names come first in the new function's cells, so inClosureCount equals the number
// of uses and any later cells are the function's own. Parameters become the first locals; the size
// check comes before each add, so at most 255 are accepted. argList is kept for the pre-passes and
// compileDefaults.
int declareParameters(vez_Context *C, vez_FuncState *G, const vez_SyntaxNode *fn)
{
    const vez_SyntaxNode *uses = vez_ChildAt(fn, 1);
    for (const vez_SyntaxNode *u = uses ? uses->child : nullptr; u; u = u->next) {
        const uint8_t *t = vez_BcgTok(u);
        if (vez_FindName(G->closures, t) >= 0)
            return vez_BcgError(C, u, "Cannot redeclare used variables with the same name");
        vez_AddName(G->closures, vez_TokName(t), vez_TokNameLen(t));
    }
    G->inClosureCount = G->closureCount = static_cast<int32_t>(G->closures.size());
    const vez_SyntaxNode *args = vez_ChildAt(fn, 0);
    for (const vez_SyntaxNode *a = args ? args->child : nullptr; a; a = a->next) {
        const uint8_t *t = vez_BcgTok(a);
        if (G->locals.size() >= 255)
            return vez_BcgError(C, a, "Argument count exceeded (max. 255 arguments)");
        if (vez_FindName(G->locals, t) >= 0)
            return vez_BcgError(C, a, "Cannot redeclare arguments with the same name");
        vez_AddName(G->locals, vez_TokName(t), vez_TokNameLen(t));
    }
    G->argList = args;
    return 1;
}

} // namespace

int vez_CompileFunction(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *fn, int *operand)
{
    vez_FuncState *outer = vez_Bcg(C);
    const vez_SyntaxNode *uses = vez_ChildAt(fn, 1);
    // Captured names also become cells of the enclosing function. vez_AddName skips names already
    // there, and the outer count is raised before the inner function is compiled.
    for (const vez_SyntaxNode *u = uses ? uses->child : nullptr; u; u = u->next) {
        const uint8_t *t = vez_BcgTok(u);
        vez_AddName(outer->closures, vez_TokName(t), vez_TokNameLen(t));
    }
    outer->closureCount = static_cast<int32_t>(outer->closures.size());

    vez_FuncState *G = vez_NewFuncState(C);
    G->isFunction = 1;
    G->line = vez_NodeLine(fn);
    // The compiler pointer is set back to outer on both the success and the failure path.
    C->compiler = G;
    int ok = declareParameters(C, G, fn);
    const int argCount = static_cast<int>(G->locals.size());
    vez_SyntaxNode *body = const_cast<vez_SyntaxNode *>(vez_ChildAt(fn, 2));
    if (ok && !body)
        ok = VEZ_BCG_INTERNAL(C, fn, 1002);
    if (ok)
        ok = vez_CompileFunctionBody(C, &G->code, body, argCount);
    C->compiler = outer;
    if (!ok) {
        C->flags |= VEZ_CTX_COMPILE_ERROR;
        vez_FreeFuncState(C, G);
        return 0;
    }

    const std::string name = dottedName(vez_ChildAt(fn, 3));
    vez_Function *f = vez_MakeFunction(C, G, name.data(), static_cast<uint32_t>(name.size()), vez_NodeLine(fn));
    vez_FreeFuncState(C, G);
    const int fnOperand = vez_ConstOperand(C, code, fn, vez_AddFunctionConst(C, code, f));
    if (fnOperand < 0)
        return 0;
    const int nUses = vez_ChildCount(uses);
    // Without captures, the function constant itself is the operand.
    if (nUses == 0) {
        *operand = fnOperand;
        return 1;
    }
    // makeclsr is followed by clsrinfo words, each packing three outer cell indices, with the last
    // word padded with 0. Four uses give (c0, c1, c2) and then (c3, 0, 0).
    const int d = vez_AllocRegisters(C, 1);
    vez_EmitABC(C, code, fn, VEZ_OP_MAKECLSR, d, fnOperand, nUses);
    uint32_t cells[3] = {0, 0, 0};
    int k = 0;
    for (const vez_SyntaxNode *u = uses->child; u; u = u->next) {
        cells[k++] = static_cast<uint32_t>(vez_FindName(outer->closures, vez_BcgTok(u)));
        if (k == 3 || !u->next) {
            vez_EmitInstr(C, code, fn, vez_InstrABC(VEZ_OP_CLSRINFO, cells[0], cells[1], cells[2]));
            cells[0] = cells[1] = cells[2] = 0;
            k = 0;
        }
    }
    *operand = d;
    return 1;
}

int vez_CompileFunctionDecl(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *fn)
{
    const int saved = vez_Bcg(C)->nextReg;
    int f = VEZ_DEST_ANY;
    if (!vez_CompileFunction(C, code, fn, &f))
        return 0;
    const vez_SyntaxNode *name = vez_ChildAt(fn, 3);
    // An anonymous declaration has nothing to bind, so its value is discarded and its registers
    // are released.
    if (!name) {
        vez_ReleaseRegs(C, saved);
        return 1;
    }
    if (!vez_CompileWrite(C, code, name, f))
        return 0;
    // At top level (outside any function literal), or for a method name, the function is also
    // registered under its dotted name with rsym.
    if (!vez_Bcg(C)->isFunction || name->kind == NODE_METHOD_NAME) {
        const std::string full = dottedName(name);
        const int key = vez_StringConst(C, code, fn, full.data(), full.size());
        if (key < 0)
            return 0;
        vez_EmitABC(C, code, fn, VEZ_OP_RSYM, 0, key, f);
    }
    vez_ReleaseRegs(C, saved);
    return 1;
}
