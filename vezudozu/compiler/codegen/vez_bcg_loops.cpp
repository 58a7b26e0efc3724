// `if`, the loops and `break` / `continue` with their levels. Each loop
// body runs its deferred statements before the loop's continuation.
#include "vezudozu/compiler/codegen/vez_bcg_internal.h"

int vez_CompileIf(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n);
int vez_CompileLoop(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n);
int vez_CompileBreak(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n);

namespace {

// The condition's operand; its temporaries are free again afterwards (the
// jump that reads it follows at once).
int condition(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *q)
{
    // Registers taken beyond this mark belong to the expression and are handed back below. *q may
    // still name one of them, so the caller must emit the jump that reads *q before anything
    // allocates again.
    const int saved = vez_Bcg(C)->nextReg;
    *q = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, n, q))
        return 0;
    vez_ReleaseRegs(C, saved);
    return 1;
}

// The body with its own deferred statements, then the pending continues.
int loopBody(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *body)
{
    vez_FuncState *F = vez_Bcg(C);
    // Records how many deferred statements were active before this body opened. vez_CompileBreak
    // reads this entry to emit the deferred statements registered from that count on, from this
    // body and any inner ones.
    F->loops.push_back(F->deferCount);
    vez_OpenBlock(C);
    // A missing body compiles to nothing and counts as success.
    int ok = !body || vez_CompileStatement(C, code, body);
    // On failure the block is dropped without closing it, which keeps the block stack balanced
    // without emitting its closing code.
    if (ok)
        ok = vez_CloseBlock(C, code);
    else
        F->blocks.pop_back();
    F->loops.pop_back();
    // Continues are resolved to the current end of code, after the body's closing code. They reach
    // whatever the caller emits next: the back jump, the step of a for, or the condition of a
    // do/while.
    return ok && vez_PatchLoopJumps(C, code, VEZ_JUMP_CONTINUE);
}

int endLoop(vez_Context *C, vez_FuncCode *code)
{
    vez_FuncState *F = vez_Bcg(C);
    // Breaks are resolved to the end of code, just past the loop's back jump, while loopDepth
    // still counts this loop; vez_CompileBreak records each jump with the depth of the loop it
    // leaves.
    const int ok = vez_PatchLoopJumps(C, code, VEZ_JUMP_BREAK);
    --F->loopDepth;
    return ok;
}

int tooFar(vez_Context *C, const vez_SyntaxNode *n, const char *what)
{
    // Reached when a back jump or a patched forward jump cannot encode its distance; what names
    // the construct in the message.
    return vez_BcgError(C, n, "Max. jump limit exceeded @ %s; reduce size of loop", what);
}

int compileWhile(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    // Layout: start: condition, JUMP_IF_FALSE exit, body, JUMP start, exit. The depth is raised
    // before the body so that breaks inside it count this loop.
    ++vez_Bcg(C)->loopDepth;
    const uint32_t start = vez_JumpTargetHere(code);
    int q;
    if (!condition(C, code, n->child, &q))
        return 0;
    // Reserves the exit jump, whose target is only known once the back jump has been emitted.
    const uint32_t exit = vez_EmitPlaceholder(C, code, n);
    if (!loopBody(C, code, n->child->next))
        return 0;
    // The exit is patched to the code size after the back jump, so a false condition skips that
    // jump and leaves the loop.
    if (!vez_EmitJumpTo(C, code, n, VEZ_OP_JUMP, start) ||
        !vez_PatchJump(code, exit, VEZ_OP_JUMP_IF_FALSE, vez_CodeSize(code), static_cast<uint32_t>(q)))
        return tooFar(C, n, "while");
    return endLoop(C, code);
}

int compileDoWhile(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    // Layout: start: body, condition, JUMP_IF_TRUE start. loopBody patches continues before the
    // condition is compiled, so they land on the condition.
    ++vez_Bcg(C)->loopDepth;
    const uint32_t start = vez_JumpTargetHere(code);
    if (!loopBody(C, code, n->child->next))
        return 0;
    int q;
    if (!condition(C, code, n->child, &q))
        return 0;
    if (!vez_EmitJumpTo(C, code, n, VEZ_OP_JUMP_IF_TRUE, start, static_cast<uint32_t>(q)))
        return tooFar(C, n, "do/while");
    return endLoop(C, code);
}

int compileFor(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    // Children sit at fixed positions: init, condition list, step, body; any of them except the
    // condition list may be absent.
    const vez_SyntaxNode *init = vez_ChildAt(n, 0);
    const vez_SyntaxNode *cond = vez_ChildAt(n, 1);
    const vez_SyntaxNode *step = vez_ChildAt(n, 2);
    const vez_SyntaxNode *body = vez_ChildAt(n, 3);
    // The condition must be an expression list node even when it is empty.
    if (!cond || cond->kind != NODE_EXPR_LIST)
        return VEZ_BCG_INTERNAL(C, n, 1004);
    ++vez_Bcg(C)->loopDepth;
    // The init runs once, before the loop start.
    if (init && !vez_CompileStatement(C, code, init))
        return 0;
    const uint32_t start = vez_JumpTargetHere(code);
    int q = -1;
    // Each comma-separated condition is evaluated in turn and its temporaries freed; only the last
    // one's operand in q decides the exit. With `a, b` as condition, a runs for its effect and b
    // is tested.
    for (const vez_SyntaxNode *e = cond->child; e; e = e->next)
        if (!condition(C, code, e, &q))
            return 0;
    const bool hasCondition = cond->child != nullptr;
    // An empty list, as in `for (;;)`, emits no exit jump; exit stays 0 unused and the loop ends
    // only through break.
    const uint32_t exit = hasCondition ? vez_EmitPlaceholder(C, code, n) : 0;
    if (!loopBody(C, code, body))
        return 0;
    // The step follows the body and comes after continues are patched, so a continue runs the step
    // before the back jump.
    if (step && !vez_CompileStatement(C, code, step))
        return 0;
    if (!vez_EmitJumpTo(C, code, n, VEZ_OP_JUMP, start) ||
        (hasCondition &&
         !vez_PatchJump(code, exit, VEZ_OP_JUMP_IF_FALSE, vez_CodeSize(code), static_cast<uint32_t>(q))))
        return tooFar(C, n, "for");
    return endLoop(C, code);
}

int compileForeach(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    const vez_SyntaxNode *key = vez_ChildAt(n, 0);
    const vez_SyntaxNode *value = vez_ChildAt(n, 1);
    const vez_SyntaxNode *list = vez_ChildAt(n, 2);
    const vez_SyntaxNode *body = vez_ChildAt(n, 3);
    // Key and value count only when they are plain identifiers.
    const bool hasKey = key && key->kind == NODE_IDENT;
    const bool hasValue = value && value->kind == NODE_IDENT;
    int w = VEZ_DEST_ANY;
    if (!list || !vez_CompileExpression(C, code, list, &w))
        return 0;
    // t holds the iteration state. A key or value slot that is not wanted gets the operand 0x1FF
    // instead of a register.
    const int t = vez_AllocRegisters(C, 1);
    const int u = hasKey ? vez_AllocRegisters(C, 1) : 0x1FF;
    const int v = hasValue ? vez_AllocRegisters(C, 1) : 0x1FF;
    ++vez_Bcg(C)->loopDepth;
    // Prepares iteration of the list operand w into t, once, before the loop start.
    vez_EmitABC(C, code, n, VEZ_OP_FOR_PREP, t, w, 0);
    const uint32_t start = vez_JumpTargetHere(code);
    // Placeholder at start, patched below to FOR_JUMP on t with the loop exit as target; the back
    // jump returns here each round.
    vez_EmitPlaceholder(C, code, n);
    // Loads the current key and value into u and v, then stores them into the named variables,
    // which may be cells or globals as well as locals.
    vez_EmitABC(C, code, n, VEZ_OP_FOR_LOAD, t, u, v);
    if ((hasKey && !vez_CompileIdentWrite(C, code, key, u)) || (hasValue && !vez_CompileIdentWrite(C, code, value, v)))
        return 0;
    if (!loopBody(C, code, body))
        return 0;
    // FOR_JUMP's target is the code size after the back jump, which is the loop exit where breaks
    // are also patched.
    if (!vez_EmitJumpTo(C, code, n, VEZ_OP_JUMP, start) ||
        !vez_PatchJump(code, start, VEZ_OP_FOR_JUMP, vez_CodeSize(code), static_cast<uint32_t>(t)))
        return tooFar(C, n, "foreach");
    return endLoop(C, code);
}

int compileNumericFor(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    vez_FuncState *F = vez_Bcg(C);
    const bool real = n->kind == NODE_NUMERIC_FOR_REAL;
    const vez_SyntaxNode *index = vez_ChildAt(n, 0);
    const vez_SyntaxNode *values = vez_ChildAt(n, 1);
    const vez_SyntaxNode *body = vez_ChildAt(n, 2);
    // The index must already be a local, since the pre-pass declares it with the numeric-for flag;
    // not finding it is an internal error.
    const int var = index ? vez_FindName(F->locals, vez_BcgTok(index)) : -1;
    const int count = vez_ChildCount(values);
    if (var < 0 || count < 1 || count > 3)
        return VEZ_BCG_INTERNAL(C, n, 1001);
    const int block = F->locals[static_cast<size_t>(var)].loopBlock;
    // h is the base of the loop's registers: the local's loopBlock when it has one, else the
    // index's own register. The values go to h+1, h+2 and h+3.
    const int h = block >= 0 ? block : var;
    ++F->loopDepth;
    const vez_SyntaxNode *v0 = values->child;
    // Two or three values fill h+1, h+2 and, if present, h+3 in order.
    if (count >= 2) {
        if (!vez_CompileInto(C, code, v0, h + 1) || !vez_CompileInto(C, code, v0->next, h + 2))
            return 0;
        if (count == 3 && !vez_CompileInto(C, code, v0->next->next, h + 3))
            return 0;
    } else {
        // A single value goes to h+2, and h+1 gets zero of the loop's number kind. One value 10
        // gives h+1 = 0, h+2 = 10, h+3 = 1.
        const int zero = real ? vez_RealConst(C, code, n, 0.0) : vez_IntConst(C, code, n, 0);
        vez_EmitSet(C, code, n, h + 1, zero);
        if (!vez_CompileInto(C, code, v0, h + 2))
            return 0;
    }
    // A missing third value defaults to one, real or integer to match the loop.
    if (count < 3) {
        const int one = real ? vez_RealConst(C, code, n, 1.0) : vez_IntConst(C, code, n, 1);
        vez_EmitSet(C, code, n, h + 3, one);
    }
    // The prep placeholder runs once and is patched at the end to NUM_FOR_PREP, which targets the
    // loop exit.
    const uint32_t prep = vez_EmitPlaceholder(C, code, n);
    // The back jump returns here, past the prep, so the prep is not repeated.
    const uint32_t bodyStart = vez_JumpTargetHere(code);
    // A parameter index and a captured index live elsewhere than the loop
    // counter: give them each round's value.
    if (block >= 0)
        vez_EmitSet(C, code, n, var, h);
    // If the index is captured by a nested function, its cell receives h's value at the start of
    // each round.
    const int cell = vez_FindName(F->closures, vez_BcgTok(index));
    if (cell >= 0)
        vez_EmitABC(C, code, n, VEZ_OP_SETCLSR, 0, cell, h);
    if (!loopBody(C, code, body))
        return 0;
    // Packs the base register with a flag bit for real loops: base 5 gives 5, or 0x105 for a real
    // loop. The same operand goes to both the jump and the prep.
    const uint32_t kind = static_cast<uint32_t>(h) | (real ? 0x100u : 0u);
    if (!vez_EmitJumpTo(C, code, n, VEZ_OP_NUM_FOR_JUMP, bodyStart, kind) ||
        !vez_PatchJump(code, prep, VEZ_OP_NUM_FOR_PREP, vez_CodeSize(code), kind))
        return tooFar(C, n, "numeric for");
    return endLoop(C, code);
}

} // namespace

int vez_CompileIf(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    // Children form a sibling chain: condition, then-statement, optional else-statement.
    const vez_SyntaxNode *cond = n->child;
    const vez_SyntaxNode *then = cond ? cond->next : nullptr;
    const vez_SyntaxNode *otherwise = then ? then->next : nullptr;
    int q;
    if (!cond || !condition(C, code, cond, &q))
        return vez_BcgFailed(C) ? 0 : VEZ_BCG_INTERNAL(C, n, 1001);
    // Reserved jump that skips the then branch when the condition is false.
    const uint32_t skipThen = vez_EmitPlaceholder(C, code, n);
    if (then && !vez_CompileStatement(C, code, then))
        return 0;
    bool fits = true;
    if (otherwise) {
        // The then branch ends in a jump over the else. skipThen is patched only after that jump
        // exists, so a false condition lands past it, on the else code.
        const uint32_t skipElse = vez_EmitPlaceholder(C, code, n);
        fits = vez_PatchJump(code, skipThen, VEZ_OP_JUMP_IF_FALSE, vez_CodeSize(code), static_cast<uint32_t>(q));
        if (!vez_CompileStatement(C, code, otherwise))
            return 0;
        // Both patches are attempted before the single error reported below.
        fits = fits && vez_PatchJump(code, skipElse, VEZ_OP_JUMP, vez_CodeSize(code));
    } else {
        fits = vez_PatchJump(code, skipThen, VEZ_OP_JUMP_IF_FALSE, vez_CodeSize(code), static_cast<uint32_t>(q));
    }
    if (!fits)
        return vez_BcgError(C, n, "Max. jump limit exceeded @ if/else; reduce size of construct");
    return 1;
}

int vez_CompileLoop(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    switch (n->kind) {
    case NODE_WHILE: return compileWhile(C, code, n);
    case NODE_DO_WHILE: return compileDoWhile(C, code, n);
    case NODE_FOR: return compileFor(C, code, n);
    case NODE_FOREACH: return compileForeach(C, code, n);
    // Any other kind is compiled as a numeric for, and compileNumericFor tells real from integer
    // by the kind.
    default: return compileNumericFor(C, code, n);
    }
}

int vez_CompileBreak(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    vez_FuncState *F = vez_Bcg(C);
    const bool isBreak = n->kind == NODE_BREAK;
    const uint8_t *next = vez_TokNext(vez_BcgTok(n));
    // An integer literal token after the keyword gives the level; otherwise it is 1, the innermost
    // loop.
    const int64_t level = vez_TokKind(next) == 'I' ? vez_TokInt(next) : 1;
    if (F->loopDepth == 0)
        return vez_BcgError(C, n, isBreak ? "Attempted to break while not in a loop"
                                          : "Attempted to continue while not in a loop");
    if (level < 1 || level > F->loopDepth)
        return vez_BcgError(C, n, isBreak ? "Break level too high" : "Continue level too high");
    // Depth numbers loops from 1 at the outermost: at depth 3, level 1 targets loop 3 and level 2
    // targets loop 2.
    const int target = F->loopDepth - static_cast<int>(level) + 1;
    // Emits the deferred statements registered since the target loop's body opened, covering that
    // loop and every loop inside it, before jumping out.
    if (!vez_CompileDeferredFrom(C, code, F->loops[static_cast<size_t>(target - 1)]))
        return 0;
    // The jump is recorded with its target depth, kind and line, and is patched when that loop's
    // body or loop ends.
    const uint32_t at = vez_EmitPlaceholder(C, code, n);
    F->loopJumps.push_back(vez_LoopJump{at, static_cast<uint16_t>(target),
                                        static_cast<uint8_t>(isBreak ? VEZ_JUMP_BREAK : VEZ_JUMP_CONTINUE),
                                        vez_NodeLine(n)});
    return 1;
}
