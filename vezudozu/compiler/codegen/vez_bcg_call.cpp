// Calls: the `if`, `sync` and `race` pseudo-functions, plain and method
// calls, thread calls and `new`.
#include "vezudozu/compiler/codegen/vez_bcg_internal.h"

namespace {

// if(cond, a, b): only one of a and b is evaluated.
int compileIfCall(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, const vez_SyntaxNode *args,
                  int *operand, int wanted)
{
    if (vez_ChildCount(args) != 3)
        return vez_BcgError(C, n, "'if' pseudo-function requires exactly 3 arguments");
    // The pseudo-function yields a single value in r, so it cannot feed several outputs.
    if (wanted > 1)
        return vez_BcgError(C, n, "'if' pseudo-function cannot be used as input for expression writes with multiple outputs");
    const vez_SyntaxNode *cond = args->child;
    // r is taken before saved is read, so releasing to saved frees the temporaries of the
    // condition and both branches but keeps the result.
    const int r = vez_AllocRegisters(C, 1);
    const int saved = vez_Bcg(C)->nextReg;
    int Q = VEZ_DEST_ANY, X = VEZ_DEST_ANY, Y = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, cond, &Q))
        return 0;
    // The layout is condition, p1, first branch and set, p2, second branch and set. p1 becomes a
    // jump-if-false on Q to p2 + 1, the start of the second branch, and p2 becomes a jump to the
    // end.
    const uint32_t p1 = vez_EmitPlaceholder(C, code, n);
    if (!vez_CompileExpression(C, code, cond->next, &X))
        return 0;
    vez_EmitSet(C, code, n, r, X);
    const uint32_t p2 = vez_EmitPlaceholder(C, code, n);
    if (!vez_CompileExpression(C, code, cond->next->next, &Y))
        return 0;
    vez_EmitSet(C, code, n, r, Y);
    // A patch fails when the distance does not fit the jump field.
    if (!vez_PatchJump(code, p1, VEZ_OP_JUMP_IF_FALSE, p2 + 1, static_cast<uint32_t>(Q)) ||
        !vez_PatchJump(code, p2, VEZ_OP_JUMP, vez_CodeSize(code)))
        return vez_BcgError(C, n, "Max. jump limit exceeded @ if(); reduce size of expression");
    vez_ReleaseRegs(C, saved);
    *operand = r;
    return 1;
}

// sync(...) waits until every argument is done, race(...) until one is
// (aborting the others); the outermost block yields and re-tests.
int compileSyncCall(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, const vez_SyntaxNode *args,
                    int *operand, int wanted, bool race)
{
    const char *what = race ? "race" : "sync";
    const int count = vez_ChildCount(args);
    if (count < 1 || count > 255)
        return vez_BcgError(C, n, "'%s' pseudo-function requires [1;255] arguments", what);
    if (wanted > 1)
        return vez_BcgError(C, n, "'%s' pseudo-function cannot be used as input for expression writes with multiple outputs",
                            what);
    vez_FuncState *F = vez_Bcg(C);
    // Only the outermost sync or race resets the wait timer and, further down, yields back to
    // start. Nested ones run inside its loop.
    if (++F->syncDepth == 1)
        vez_EmitInstr(C, code, n, vez_InstrABC(VEZ_OP_INT, 0, 0, VEZ_INT_WAIT_RESET));
    const uint32_t start = vez_JumpTargetHere(code);
    const int r = vez_AllocRegisters(C, 1);
    const int saved = F->nextReg;
    // r starts true for sync and false for race. Each argument's value is then given, together
    // with r, to COTRF or COTRT.
    const int flag = vez_BoolConst(C, code, n, !race);
    if (flag < 0)
        return 0;
    vez_EmitSet(C, code, n, r, flag);
    for (const vez_SyntaxNode *a = args->child; a; a = a->next) {
        int v = VEZ_DEST_ANY;
        if (!vez_CompileExpression(C, code, a, &v))
            return 0;
        vez_EmitABC(C, code, a, race ? VEZ_OP_COTRT : VEZ_OP_COTRF, r, v, 0);
        // Releasing after each argument keeps up to 255 arguments from each holding a register.
        vez_ReleaseRegs(C, saved);
    }
    bool fits = true;
    // Both jumps go back to start and take r as their C operand.
    if (race)
        fits = vez_EmitJumpTo(C, code, n, VEZ_OP_COABORT, start, static_cast<uint32_t>(r));
    if (F->syncDepth == 1 && fits)
        fits = vez_EmitJumpTo(C, code, n, VEZ_OP_YLDJMP, start, static_cast<uint32_t>(r));
    --F->syncDepth;
    if (!fits)
        return vez_BcgError(C, n, "Max. jump limit exceeded @ %s; reduce size of expression", what);
    *operand = r;
    return 1;
}

// The second child is the member key for the member token, or the function itself for the not
// token.
bool isMethodCallee(const vez_SyntaxNode *callee)
{
    if (callee->kind != NODE_OPERATOR || vez_ChildCount(callee) != 2)
        return false;
    const int op = vez_NodeOp(callee);
    return op == VEZ_TOK_MEMBER || op == VEZ_TOK_NOT;
}

} // namespace

int vez_CompileCall(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *call, int *operand, int wanted)
{
    const vez_SyntaxNode *callee = call->child;
    const vez_SyntaxNode *args = callee ? callee->next : nullptr;
    if (!callee)
        return VEZ_BCG_INTERNAL(C, call, 1002);
    if (callee->kind == NODE_KEYWORD && call->kind == NODE_CALL) {
        const uint8_t *t = vez_BcgTok(callee);
        if (vez_TokIs(t, "if"))
            return compileIfCall(C, code, call, args, operand, wanted);
        if (vez_TokIs(t, "sync") || vez_TokIs(t, "race"))
            return compileSyncCall(C, code, call, args, operand, wanted, vez_TokIs(t, "race"));
    }

    const bool thread = call->kind == NODE_THREAD || call->kind == NODE_SUBTHREAD;
    const bool method = isMethodCallee(callee);
    const int n = vez_ChildCount(args);
    // The registers from F hold the function, then 'this' for methods, then the arguments; thread
    // calls put the creator function first. A thread call o.m(a) uses F for the creator, F+1 for
    // the function, F+2 for this and F+3 for a, so 1 + 1 + 1 + 1 = 4 slots.
    const int slots = 1 + (method || thread ? 1 : 0) + (thread ? 1 : 0) + n;
    // At least wanted registers are taken, so all results fit from F up: wanted 4 with 2 slots
    // still takes 4.
    const int F = vez_AllocRegisters(C, wanted > slots ? wanted : slots);
    int fnSlot = F, thisSlot = F + 1;
    if (thread) {
        const char *creator = call->kind == NODE_THREAD ? "thread_create" : "subthread_create";
        const int name = vez_StringConst(C, code, call, creator, std::strlen(creator));
        if (name < 0)
            return 0;
        vez_EmitABC(C, code, call, VEZ_OP_GETVAR, F, name, 0);
        fnSlot = F + 1;
        thisSlot = F + 2;
    }
    if (method) {
        const vez_SyntaxNode *object = callee->child;
        if (!vez_CompileInto(C, code, object, thisSlot))
            return 0;
        if (vez_NodeOp(callee) == VEZ_TOK_MEMBER) {
            const int saved = vez_Bcg(C)->nextReg;
            int key = VEZ_DEST_ANY;
            // A plain identifier after the member token becomes a name constant. Any other key is
            // compiled, and its temporaries are released after the lookup.
            if (object->next->kind == NODE_IDENT)
                key = vez_NameConst(C, code, object->next);
            else if (!vez_CompileExpression(C, code, object->next, &key))
                return 0;
            if (key < 0)
                return 0;
            vez_EmitABC(C, code, callee, VEZ_OP_GETPROP, fnSlot, thisSlot, key);
            vez_ReleaseRegs(C, saved);
        } else if (!vez_CompileInto(C, code, object->next, fnSlot)) {
            return 0;
        }
    } else {
        if (thread) {
            // A thread call of a plain function still passes null as 'this'.
            const int nullIndex = vez_AddConst(C, code, vez_MakeNull());
            vez_EmitCE(C, code, call, VEZ_OP_LOADCONST, thisSlot, nullIndex);
        }
        if (!vez_CompileInto(C, code, callee, fnSlot))
            return 0;
    }
    int reg = (thread || method) ? thisSlot + 1 : fnSlot + 1;
    for (const vez_SyntaxNode *a = args ? args->child : nullptr; a; a = a->next, ++reg)
        if (!vez_CompileInto(C, code, a, reg))
            return 0;
    const int last = F + slots - 1;
    if (call->kind == NODE_NEW)
        vez_EmitABC(C, code, call, VEZ_OP_NEW, 0, F, last);
    else
        vez_EmitABC(C, code, call, VEZ_OP_CALL, wanted, F | (method && !thread ? 0x100 : 0), last);
    // This keeps F to F + wanted - 1 for the results and frees the rest.
    vez_ReleaseRegs(C, F + wanted);
    *operand = F;
    return 1;
}
