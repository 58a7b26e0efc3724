// Names: where a variable lives (local register, closure cell or global)
// and the pre-passes that decide it before a body is compiled.
#include "vezudozu/compiler/codegen/vez_bcg_internal.h"

namespace {

// The instruction just emitted stored register r into the closure cell and
// no jump lands after it: r still holds the cell's value, so reading the
// cell into r again is not needed.
bool cellAlreadyIn(vez_FuncCode *code, int cell, int r)
{
    const uint32_t size = vez_CodeSize(code);
    // lastJumpTarget at or past the current size means a jump lands here, so the previous
    // instruction may not have run and the cell must be read again. Empty code has nothing to
    // reuse.
    if (size == 0 || code->lastJumpTarget >= static_cast<int64_t>(size))
        return false;
    const uint32_t w = vez_CodeWords(code)[size - 1];
    // Matches SETCLSR with B as the cell and C as the same register. After storing register 4 into
    // cell 2, a read of that cell into register 4 emits nothing.
    return vez_InstrOp(w) == VEZ_OP_SETCLSR && vez_InstrB(w) == static_cast<uint32_t>(cell) &&
           vez_InstrC(w) == static_cast<uint32_t>(r);
}

} // namespace

int vez_CompileIdentRead(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    vez_FuncState *F = vez_Bcg(C);
    const uint8_t *t = vez_BcgTok(n);
    // Keywords: null, true and false become constants.
    if (vez_TokKind(t) == 'K') {
        if (vez_TokIs(t, "null"))
            *operand = vez_NullConst(C, code, n);
        else if (vez_TokIs(t, "true"))
            *operand = vez_BoolConst(C, code, n, true);
        else if (vez_TokIs(t, "false"))
            *operand = vez_BoolConst(C, code, n, false);
        else if (vez_TokIs(t, "this")) {
            // this is local register 0, reserved by the pre-pass inserting it at the front of the
            // locals; reading it without that reservation is an internal error.
            if (!code->usesThis)
                return VEZ_BCG_INTERNAL(C, n, 1021);
            *operand = 0;
        } else
            return vez_BcgError(C, n, "Cannot read from specified keyword");
        // The constant helpers give a negative operand on failure.
        return *operand >= 0;
    }
    if (vez_TokKind(t) != 'N')
        return VEZ_BCG_INTERNAL(C, n, 1002);
    // __LINE__ becomes a constant holding the token's line, checked before any variable of that
    // name.
    if (vez_TokIs(t, "__LINE__")) {
        *operand = vez_IntConst(C, code, n, vez_TokLine(t));
        return *operand >= 0;
    }
    // Lookup order: closure cell, then local, then global by name.
    const int cell = vez_FindName(F->closures, t);
    if (cell >= 0) {
        // The cell is read into the requested register, or into a new one.
        const int r = vez_DestOrNew(C, *operand);
        if (!cellAlreadyIn(code, cell, r))
            vez_EmitABC(C, code, n, VEZ_OP_GETCLSR, r, cell, 0);
        *operand = r;
        return 1;
    }
    // Inside a function, a name declared global overrides a local of the same name; at top level
    // the local list wins.
    const bool global = F->isFunction && vez_FindName(F->globals, t) >= 0;
    const int local = vez_FindName(F->locals, t);
    if (!global && local >= 0) {
        *operand = local;
        return 1;
    }
    const int name = vez_NameConst(C, code, n);
    if (name < 0)
        return 0;
    // Anything else is read by name at run time with GETVAR.
    const int r = vez_DestOrNew(C, *operand);
    vez_EmitABC(C, code, n, VEZ_OP_GETVAR, r, name, 0);
    *operand = r;
    return 1;
}

int vez_CompileIdentWrite(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int value)
{
    vez_FuncState *F = vez_Bcg(C);
    const uint8_t *t = vez_BcgTok(n);
    if (vez_TokKind(t) != 'N')
        return vez_BcgError(C, n, "Cannot write to reserved keywords");
    const int cell = vez_FindName(F->closures, t);
    if (cell >= 0) {
        // Writes go to the cell directly, because no register holds the variable.
        vez_EmitABC(C, code, n, VEZ_OP_SETCLSR, 0, cell, value);
        return 1;
    }
    const bool global = F->isFunction && vez_FindName(F->globals, t) >= 0;
    const int local = vez_FindName(F->locals, t);
    if (!global && local >= 0) {
        // A local is a register, so the write is a copy into it.
        vez_EmitSet(C, code, n, local, value);
        return 1;
    }
    // Every name that the function assigns was made a local by the
    // pre-pass; what is left (an increment of a name that is only read
    // otherwise) goes where the read came from: the global.
    const int name = vez_NameConst(C, code, n);
    if (name < 0)
        return 0;
    vez_EmitABC(C, code, n, VEZ_OP_SETVAR, 0, name, value);
    return 1;
}

// ---- pre-passes ---------------------------------------------------------

void vez_ClosurePrepass(vez_Context *C, const vez_SyntaxNode *n)
{
    vez_FuncState *F = vez_Bcg(C);
    // A nested function lists the outer names it uses as child 1; they become this state's closure
    // cells.
    if (n->kind == NODE_FUNCTION) {
        const vez_SyntaxNode *uses = vez_ChildAt(n, 1);
        for (const vez_SyntaxNode *u = uses ? uses->child : nullptr; u; u = u->next) {
            const uint8_t *t = vez_BcgTok(u);
            vez_AddName(F->closures, vez_TokName(t), vez_TokNameLen(t));
        }
        // closureCount follows the list's size after each function is seen.
        F->closureCount = static_cast<int32_t>(F->closures.size());
        return;  // the nested body has its own pre-pass
    }
    // Other nodes are searched through all their children for nested functions.
    for (const vez_SyntaxNode *c = n->child; c; c = c->next)
        vez_ClosurePrepass(C, c);
}

namespace {

bool isLocalCandidate(vez_FuncState *F, const uint8_t *t)
{
    // A name that is already global or a closure cell keeps that storage; an assignment does not
    // make it local.
    return vez_FindName(F->globals, t) < 0 && vez_FindName(F->closures, t) < 0;
}

void addLocal(vez_FuncState *F, const uint8_t *t, uint8_t numFor = 0)
{
    // The flag is also set directly on entry i, not only passed to AddName.
    const int i = vez_AddName(F->locals, vez_TokName(t), vez_TokNameLen(t), numFor);
    if (numFor)
        F->locals[static_cast<size_t>(i)].numFor = 1;
}

// `var`, multi-assignment targets, foreach keys and numeric-for indices.
int declareLocal(vez_Context *C, const vez_SyntaxNode *n, const char *what, uint8_t numFor = 0)
{
    vez_FuncState *F = vez_Bcg(C);
    const uint8_t *t = vez_BcgTok(n);
    if (vez_TokKind(t) != 'N')
        return 1;  // reported when the statement is compiled
    // A local may not reuse a name the pre-pass already made global; what adds the reason to the
    // message.
    if (vez_FindName(F->globals, t) >= 0)
        return vez_BcgError(C, n, "Variable storage redefined%s: global -> local", what);
    addLocal(F, t, numFor);
    return 1;
}

int declareGlobal(vez_Context *C, const vez_SyntaxNode *n)
{
    vez_FuncState *F = vez_Bcg(C);
    const uint8_t *t = vez_BcgTok(n);
    if (vez_TokKind(t) != 'N')
        return 1;
    // Tree order matters. `x = 1; global x` fails, while `global x; x = 1` keeps x global, because
    // the assignment then sees x as global and skips it.
    if (vez_FindName(F->locals, t) >= 0)
        return vez_BcgError(C, n, "Variable storage redefined: local -> global");
    if (vez_FindName(F->closures, t) >= 0)
        return vez_BcgError(C, n, "Variable storage redefined: closure -> global");
    vez_AddName(F->globals, vez_TokName(t), vez_TokNameLen(t));
    return 1;
}

bool isAssignment(const vez_SyntaxNode *n)
{
    if (n->kind != NODE_OPERATOR)
        return false;
    const int op = vez_NodeOp(n);
    // Relies on the token enumeration placing the compound assignments through plain SET in one
    // contiguous range.
    return op >= VEZ_TOK_ADDEQ && op <= VEZ_TOK_SET;
}

int visit(vez_Context *C, const vez_SyntaxNode *n, bool statement);

int visitList(vez_Context *C, const vez_SyntaxNode *n, bool statements)
{
    int ok = 1;
    // &= keeps visiting after a failure, so every error in the list is reported.
    for (; n; n = n->next)
        ok &= visit(C, n, statements);
    return ok;
}

// Which children of a statement node are statements themselves.
bool childIsStatement(uint32_t parentKind, int index)
{
    // Indices follow the child layouts the loop compiler reads: if condition at 0, while/do body
    // at 1, for and foreach body at 3, numeric for body at 2.
    switch (parentKind) {
    case NODE_BLOCK: return true;
    case NODE_IF: return index >= 1;
    case NODE_WHILE:
    case NODE_DO_WHILE: return index == 1;
    case NODE_FOR:
    case NODE_FOREACH: return index == 3;
    case NODE_NUMERIC_FOR:
    case NODE_NUMERIC_FOR_REAL: return index == 2;
    case NODE_DEFER: return true;
    default: return false;
    }
}

int visit(vez_Context *C, const vez_SyntaxNode *n, bool statement)
{
    vez_FuncState *F = vez_Bcg(C);
    int ok = 1;
    switch (n->kind) {
    case NODE_KEYWORD:
        // The first `this` seen goes to the front of the locals, shifting every local found so far
        // up by one. This is why `this` reads as register 0.
        if (vez_TokIs(vez_BcgTok(n), "this") && !F->code.usesThis) {
            F->locals.insert(F->locals.begin(), vez_VarName{"this", 4, 0});
            F->code.usesThis = 1;
        }
        return 1;
    case NODE_FUNCTION: {
        const vez_SyntaxNode *name = vez_ChildAt(n, 3);
        // Only a named function in statement position declares its name: global at top level, and
        // inside a function local unless already global or a cell.
        if (statement && name && name->kind == NODE_IDENT) {
            const uint8_t *t = vez_BcgTok(name);
            if (!F->isFunction)
                vez_AddName(F->globals, vez_TokName(t), vez_TokNameLen(t));
            else if (isLocalCandidate(F, t))
                addLocal(F, t);
        }
        return 1;  // its body is compiled with a state of its own
    }
    case NODE_VAR_LIST:
        // Each declared name is added, then its initializer children are searched as expressions.
        for (const vez_SyntaxNode *v = n->child; v; v = v->next) {
            ok &= declareLocal(C, v, "");
            ok &= visitList(C, v->child, false);
        }
        return ok;
    case NODE_GLOBAL_LIST:
        for (const vez_SyntaxNode *v = n->child; v; v = v->next) {
            ok &= declareGlobal(C, v);
            ok &= visitList(C, v->child, false);
        }
        return ok;
    case NODE_CLASS:
    case NODE_DECLTREE:
        // The first child is the class or tree name, declared global.
        ok &= declareGlobal(C, n->child);
        // A tree's items are compiled into its constructor, not here.
        if (n->kind == NODE_CLASS)
            ok &= visitList(C, n->child ? n->child->next : nullptr, false);
        return ok;
    case NODE_FOREACH: {
        const vez_SyntaxNode *key = vez_ChildAt(n, 0);
        const vez_SyntaxNode *value = vez_ChildAt(n, 1);
        if (key && key->kind == NODE_IDENT)
            ok &= declareLocal(C, key, " (foreach key variable cannot be global)");
        // A value variable that is already global stays global without error, unlike the key.
        if (value && value->kind == NODE_IDENT && vez_FindName(F->globals, vez_BcgTok(value)) < 0)
            addLocal(F, vez_BcgTok(value));
        break;
    }
    case NODE_NUMERIC_FOR:
    case NODE_NUMERIC_FOR_REAL:
        // The index becomes a local flagged for numeric for, and addLocal keeps the flag on its
        // entry.
        ok &= declareLocal(C, n->child, " (numeric for index variable cannot be global)", 1);
        break;
    default:
        // A name target of any assignment becomes local unless it is global or a cell. A list
        // target counts only for plain `=`: `a, b = f()` declares a and b, and errors if either is
        // global.
        if (isAssignment(n) && n->child) {
            const vez_SyntaxNode *target = n->child;
            if (target->kind == NODE_IDENT && vez_TokKind(vez_BcgTok(target)) == 'N') {
                if (isLocalCandidate(F, vez_BcgTok(target)))
                    addLocal(F, vez_BcgTok(target));
            } else if (target->kind == NODE_EXPR_LIST && vez_NodeOp(n) == VEZ_TOK_SET) {
                for (const vez_SyntaxNode *x = target->child; x; x = x->next)
                    if (x->kind == NODE_IDENT)
                        ok &= declareLocal(C, x, "");
            }
        }
        break;
    }
    // Cases that break rather than return continue into the children, each flagged as a statement
    // by its position.
    int index = 0;
    for (const vez_SyntaxNode *c = n->child; c; c = c->next, ++index)
        ok &= visit(C, c, childIsStatement(n->kind, index));
    return ok;
}

} // namespace

int vez_VariablePrepass(vez_Context *C, const vez_SyntaxNode *n, bool statement)
{
    // statement tells whether n itself sits in statement position, which decides whether a
    // function node declares its name.
    return visit(C, n, statement);
}
