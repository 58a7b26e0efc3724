// Statements: expression statements, declarations, blocks, `return`,
// `defer` and the dispatch to loops, functions, classes and trees.
#include "vezudozu/compiler/codegen/vez_bcg_internal.h"

int vez_CompileIf(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n);
int vez_CompileLoop(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n);
int vez_CompileBreak(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n);

namespace {

int compileDeclarations(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *list)
{
    // Entries without an initializer emit nothing; the loop stops at the first assignment that
    // fails.
    for (const vez_SyntaxNode *v = list->child; v; v = v->next)
        if (v->child && !vez_AssignTo(C, code, v, v->child))
            return 0;
    return 1;
}

int compileBlock(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *block)
{
    // The block records the deferred count at its start, so vez_CloseBlock runs only the
    // statements deferred inside it, newest first.
    vez_OpenBlock(C);
    for (const vez_SyntaxNode *s = block->child; s; s = s->next)
        if (!vez_CompileStatement(C, code, s)) {
            // On failure the block entry is popped directly, and its deferred statements are never
            // compiled.
            vez_Bcg(C)->blocks.pop_back();
            return 0;
        }
    return vez_CloseBlock(C, code);
}

// Pending deferred statements run after the values are computed and before
// the function returns.
int compileReturn(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    vez_FuncState *F = vez_Bcg(C);
    const vez_SyntaxNode *values = n->child;
    // One value takes the RET1 path. Zero or several values are pushed one by one and RETURN
    // receives the count, so a bare return emits RETURN 0.
    int count = 0;
    for (const vez_SyntaxNode *v = values; v; v = v->next)
        ++count;
    if (count == 1) {
        int v = VEZ_DEST_ANY;
        if (!vez_CompileExpression(C, code, values, &v))
            return 0;
        // A named local is copied first, so a deferred statement that
        // changes it does not change what is returned.
        if (F->deferCount > 0 && vez_IsLocalReg(C, v)) {
            const int copy = vez_AllocRegisters(C, 1);
            vez_EmitSet(C, code, n, copy, v);
            v = copy;
        }
        // Passing 0 compiles every pending deferred statement of the function, not just this
        // block's; vez_CompileDeferredFrom then restores the list so enclosing blocks still
        // compile them on their own exits.
        if (!vez_CompileDeferredFrom(C, code, 0))
            return 0;
        vez_EmitABC(C, code, n, VEZ_OP_RET1, 0, 0, v);
        return 1;
    }
    if (count > VEZ_MAX_FIELD_A)
        return vez_BcgError(C, n, "Too many return values (max. %d)", VEZ_MAX_FIELD_A);
    // Each value's temporaries are released right after its PUSH, so the registers are reused for
    // the next value.
    const int saved = F->nextReg;
    for (const vez_SyntaxNode *e = values; e; e = e->next) {
        int v = VEZ_DEST_ANY;
        if (!vez_CompileExpression(C, code, e, &v))
            return 0;
        vez_EmitABC(C, code, e, VEZ_OP_PUSH, 0, v, 0);
        vez_ReleaseRegs(C, saved);
    }
    if (!vez_CompileDeferredFrom(C, code, 0))
        return 0;
    vez_EmitABC(C, code, n, VEZ_OP_RETURN, count, 0, 0);
    return 1;
}

int compileDefer(vez_Context *C, const vez_SyntaxNode *n)
{
    vez_FuncState *F = vez_Bcg(C);
    // Overflowing the fixed deferred array stops compiling at once.
    if (F->deferCount >= VEZ_MAX_DEFERRED) {
        C->flags |= VEZ_CTX_COMPILE_ERROR | VEZ_CTX_STOP_AT_ONCE;
        return vez_Msg(C, VEZ_ERROR, "exceeded deferred block limit");
    }
    if (!n->child)
        return VEZ_BCG_INTERNAL(C, n, 1001);
    // Only the node is stored; its code is emitted later, when the block closes or before a
    // return.
    F->deferred[F->deferCount++] = n->child;
    return 1;
}

int compileStatementKind(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    int r = VEZ_DEST_NONE;
    switch (n->kind) {
    case NODE_IDENT:
    case NODE_KEYWORD:
    case NODE_CONST:
    case NODE_ARRAY:
    case NODE_DICT:
    case NODE_MAP:
        // A bare name, constant or literal used as a statement has no effect, so nothing is
        // emitted.
        return 1;
    case NODE_OPERATOR:
    case NODE_POSTFIX:
        // VEZ_DEST_NONE asks for no result register.
        return vez_CompileExpression(C, code, n, &r);
    case NODE_CALL:
    case NODE_NEW:
    case NODE_THREAD:
    case NODE_SUBTHREAD:
        return vez_CompileCall(C, code, n, &r, 0);
    case NODE_INDEX:
    case NODE_MULTI_INDEX_SET:
    case NODE_MULTI_PROP_SET:
        // Unlike operators, these are compiled with VEZ_DEST_ANY, which lets the expression choose
        // a register for its value.
        r = VEZ_DEST_ANY;
        return vez_CompileExpression(C, code, n, &r);
    case NODE_VAR_LIST:
    case NODE_GLOBAL_LIST:
        return compileDeclarations(C, code, n);
    case NODE_EXPR_LIST:
        for (const vez_SyntaxNode *e = n->child; e; e = e->next)
            if (!vez_CompileStatement(C, code, e))
                return 0;
        return 1;
    case NODE_RETURN:
        return compileReturn(C, code, n);
    case NODE_BLOCK:
        return compileBlock(C, code, n);
    case NODE_IF:
        return vez_CompileIf(C, code, n);
    case NODE_WHILE:
    case NODE_DO_WHILE:
    case NODE_FOR:
    case NODE_FOREACH:
    case NODE_NUMERIC_FOR:
    case NODE_NUMERIC_FOR_REAL:
        return vez_CompileLoop(C, code, n);
    case NODE_BREAK:
    case NODE_CONTINUE:
        return vez_CompileBreak(C, code, n);
    case NODE_DEFER:
        return compileDefer(C, n);
    case NODE_FUNCTION:
        return vez_CompileFunctionDecl(C, code, n);
    case NODE_CLASS:
        return vez_CompileClass(C, code, n);
    case NODE_DECLTREE:
        return vez_CompileDecltree(C, code, n);
    default:
        return VEZ_BCG_INTERNAL(C, n, 1001);
    }
}

} // namespace

int vez_CompileStatement(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    if (vez_BcgFailed(C))
        return 0;
    // Registers taken by the statement are released afterwards, so no temporary outlives its
    // statement, while vez_ReleaseRegs still records the high-water mark.
    const int saved = vez_Bcg(C)->nextReg;
    const int ok = compileStatementKind(C, code, n);
    vez_ReleaseRegs(C, saved);
    // A statement that reported success still fails if an error was flagged meanwhile.
    return ok && !vez_BcgFailed(C);
}
