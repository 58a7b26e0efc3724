// Operators: short-circuit forms, assignments, increments, message
// suppression, property reads, concatenation and the arithmetic table.
#include "vezudozu/compiler/codegen/vez_bcg_internal.h"


namespace {

bool valueUsed(int dest) { return dest != VEZ_DEST_NONE; }

// The target read again as the expression's value.
int readBack(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *target, int *operand)
{
    int r = *operand == VEZ_DEST_NONE ? VEZ_DEST_ANY : *operand;
    if (!vez_CompileExpression(C, code, target, &r))
        return 0;
    *operand = r;
    return 1;
}

const char *operatorText(int op)
{
    switch (op) {
    case VEZ_TOK_LAND: return "&&";
    case VEZ_TOK_LOR: return "||";
    case VEZ_TOK_NULLCOAL: return "??";
    case VEZ_TOK_LANDEQ: return "&&=";
    case VEZ_TOK_LOREQ: return "||=";
    case VEZ_TOK_NULLEQ: return "?\?=";
    default: return "?";
    }
}

uint32_t shortCircuitJump(int op)
{
    switch (op) {
    case VEZ_TOK_LAND:
    case VEZ_TOK_LANDEQ: return VEZ_OP_JUMP_IF_TRUE;
    case VEZ_TOK_LOR:
    case VEZ_TOK_LOREQ: return VEZ_OP_JUMP_IF_FALSE;
    default: return VEZ_OP_JUMP_IF_NULL;
    }
}

// &&, ||, ?? (into a new register) and &&=, ||=, ??= (into the target).
int compileShortCircuit(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand, bool assign)
{
    const int op = vez_NodeOp(n);
    const vez_SyntaxNode *left = n->child;
    const vez_SyntaxNode *right = left ? left->next : nullptr;
    if (!right)
        return vez_BcgError(C, n, "Invalid expression");
    const int r = assign ? -1 : vez_AllocRegisters(C, 1);
    const int saved = vez_Bcg(C)->nextReg;
    int L = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, left, &L))
        return 0;
    const uint32_t p1 = vez_EmitPlaceholder(C, code, n);
    if (!assign)
        vez_EmitSet(C, code, n, r, L);
    else if (!vez_CompileWrite(C, code, left, L))
        return 0;
    const uint32_t p2 = vez_EmitPlaceholder(C, code, n);
    int M = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, right, &M))
        return 0;
    if (assign) {
        if (!vez_CompileWrite(C, code, left, M))
            return 0;
    } else {
        vez_EmitSet(C, code, n, r, M);
    }
    if (!vez_PatchJump(code, p1, shortCircuitJump(op), p2 + 1, static_cast<uint32_t>(L)) ||
        !vez_PatchJump(code, p2, VEZ_OP_JUMP, vez_CodeSize(code)))
        return vez_BcgError(C, n, "Max. jump limit exceeded @ %s; reduce size of expression", operatorText(op));
    vez_ReleaseRegs(C, saved);
    if (assign)
        return valueUsed(*operand) ? readBack(C, code, left, operand) : 1;
    *operand = r;
    return 1;
}

bool isCallKind(const vez_SyntaxNode *n)
{
    return n->kind == NODE_CALL || n->kind == NODE_NEW || n->kind == NODE_THREAD || n->kind == NODE_SUBTHREAD;
}

// The register a write to this target lands in when it is a named local.
int localTargetReg(vez_Context *C, const vez_SyntaxNode *target)
{
    if (target->kind != NODE_IDENT && target->kind != NODE_NAME)
        return -1;
    vez_FuncState *F = vez_Bcg(C);
    const uint8_t *t = vez_BcgTok(target);
    if (vez_TokKind(t) != 'N' || vez_TokIs(t, "__LINE__") || vez_FindName(F->closures, t) >= 0)
        return -1;
    if (F->isFunction && vez_FindName(F->globals, t) >= 0)
        return -1;
    return vez_FindName(F->locals, t);
}

int compileAssign(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    const vez_SyntaxNode *target = n->child;
    const vez_SyntaxNode *value = target ? target->next : nullptr;
    if (!value)
        return vez_BcgError(C, n, "Invalid expression");
    if (target->kind == NODE_EXPR_LIST) {
        if (!isCallKind(value))
            return vez_BcgError(C, n, "Expression writes only allowed with function call reads");
        const int wanted = vez_ChildCount(target);
        int first = VEZ_DEST_ANY;
        if (!vez_CompileCall(C, code, value, &first, wanted))
            return 0;
        int i = 0;
        for (const vez_SyntaxNode *t = target->child; t; t = t->next, ++i)
            if (!vez_CompileWrite(C, code, t, first + i))
                return 0;
        if (*operand >= 0)
            vez_EmitSet(C, code, n, *operand, first);
        *operand = valueUsed(*operand) && *operand >= 0 ? *operand : first;
        return 1;
    }
    if (!vez_AssignTo(C, code, target, value))
        return 0;
    return valueUsed(*operand) ? readBack(C, code, target, operand) : 1;
}

uint32_t arithmeticOp(int op)
{
    switch (op) {
    case VEZ_TOK_ADD: case VEZ_TOK_ADDEQ: return VEZ_OP_ADD;
    case VEZ_TOK_SUB: case VEZ_TOK_SUBEQ: return VEZ_OP_SUB;
    case VEZ_TOK_MUL: case VEZ_TOK_MULEQ: return VEZ_OP_MUL;
    case VEZ_TOK_DIV: case VEZ_TOK_DIVEQ: return VEZ_OP_DIV;
    case VEZ_TOK_MOD: case VEZ_TOK_MODEQ: return VEZ_OP_MOD;
    case VEZ_TOK_AND: case VEZ_TOK_ANDEQ: return VEZ_OP_AND;
    case VEZ_TOK_OR: case VEZ_TOK_OREQ: return VEZ_OP_OR;
    case VEZ_TOK_XOR: case VEZ_TOK_XOREQ: return VEZ_OP_XOR;
    case VEZ_TOK_LSH: case VEZ_TOK_LSHEQ: return VEZ_OP_LSH;
    case VEZ_TOK_RSH: case VEZ_TOK_RSHEQ: return VEZ_OP_RSH;
    case VEZ_TOK_SEQ: return VEZ_OP_SEQ;
    case VEZ_TOK_SNEQ: return VEZ_OP_SNEQ;
    case VEZ_TOK_EQ: return VEZ_OP_EQ;
    case VEZ_TOK_NEQ: return VEZ_OP_NEQ;
    case VEZ_TOK_LT: return VEZ_OP_LT;
    case VEZ_TOK_GTE: return VEZ_OP_GTE;
    case VEZ_TOK_GT: return VEZ_OP_GT;
    case VEZ_TOK_LTE: return VEZ_OP_LTE;
    case VEZ_TOK_RAWCMP: return VEZ_OP_RAWCMP;
    default: return VEZ_OP__COUNT;
    }
}

// += ... >>=: operate, write the result back, read the target again. A
// named local is operated on in place (add x, x, M): both operands are read
// before the instruction writes it, so nothing needs copying back.
int compileCompound(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    const vez_SyntaxNode *target = n->child;
    if (!target || !target->next || target->next->next)
        return VEZ_BCG_INTERNAL(C, n, 1012);
    const int saved = vez_Bcg(C)->nextReg;
    const int local = localTargetReg(C, target);
    const int r = local >= 0 ? local : vez_AllocRegisters(C, 1);
    int L = VEZ_DEST_ANY, M = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, target, &L) || !vez_CompileExpression(C, code, target->next, &M))
        return 0;
    vez_EmitABC(C, code, n, arithmeticOp(vez_NodeOp(n)), r, L, M);
    if (!vez_CompileWrite(C, code, target, r))
        return 0;
    vez_ReleaseRegs(C, saved);
    return readBack(C, code, target, operand);
}

// Pushes every operand and joins them: $ and .., and $= / ..= (whose
// first operand is the target). Every operand is pushed before `mconcat`
// writes its register, so the result goes straight into the wanted
// register, and for $= / ..= into the target when it is a named local.
// Any other target takes a new register: writing it may still read the
// wanted one (o = (o.s $= t) reads o to store the property).
int compileConcat(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand, bool assign)
{
    const int count = vez_ChildCount(n);
    if (count < 2)
        return assign ? VEZ_BCG_INTERNAL(C, n, 1012) : vez_BcgError(C, n, "Invalid expression");
    int r;
    if (!assign)
        r = vez_DestOrNew(C, *operand);
    else if ((r = localTargetReg(C, n->child)) < 0)
        r = vez_AllocRegisters(C, 1);
    // One `mconcat` joins at most VEZ_MAX_FIELD_BC values; a longer join
    // goes in parts, each part starting with the text joined so far. The
    // parts go to a register of their own: operands still to come may read
    // the result's register.
    const int partial = count > VEZ_MAX_FIELD_BC ? vez_AllocRegisters(C, 1) : r;
    const int saved = vez_Bcg(C)->nextReg;
    int pushed = 0;
    for (const vez_SyntaxNode *e = n->child; e; e = e->next) {
        if (pushed == VEZ_MAX_FIELD_BC) {
            vez_EmitABC(C, code, n, VEZ_OP_MCONCAT, partial, pushed, 0);
            vez_EmitABC(C, code, n, VEZ_OP_PUSH, 0, partial, 0);
            pushed = 1;
        }
        int v = VEZ_DEST_ANY;
        if (!vez_CompileExpression(C, code, e, &v))
            return 0;
        vez_EmitABC(C, code, e, VEZ_OP_PUSH, 0, v, 0);
        vez_ReleaseRegs(C, saved);
        ++pushed;
    }
    vez_EmitABC(C, code, n, VEZ_OP_MCONCAT, r, pushed, 0);
    if (assign && !vez_CompileWrite(C, code, n->child, r))
        return 0;
    *operand = r;
    return 1;
}

// ++ and -- in either position.
int compileIncDec(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand, bool postfix)
{
    const vez_SyntaxNode *target = n->child;
    if (!target || target->next)
        return vez_BcgError(C, n, "Invalid expression");
    int L = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, target, &L))
        return 0;
    int r = L;
    if (postfix && valueUsed(*operand)) {
        r = vez_AllocRegisters(C, 1);
        vez_EmitSet(C, code, n, r, L);
    }
    if (L < 256)
        vez_EmitABC(C, code, n, vez_NodeOp(n) == VEZ_TOK_INC ? VEZ_OP_INC : VEZ_OP_DEC, L, L, 0);
    if (!vez_CompileWrite(C, code, target, L))
        return 0;
    *operand = r;
    return 1;
}

// @expr: messages of the operand are suppressed; nothing when the operand
// emits nothing.
int compileSuppress(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    const vez_SyntaxNode *inner = n->child;
    if (!inner || inner->next)
        return vez_BcgError(C, n, "Invalid expression");
    const uint32_t start = vez_CodeSize(code);
    vez_EmitInstr(C, code, n, vez_InstrABC(VEZ_OP_INT, 0, 0, VEZ_INT_QUIET_ON));
    if (valueUsed(*operand)) {
        if (!vez_CompileExpression(C, code, inner, operand))
            return 0;
    } else if (!vez_CompileStatement(C, code, inner)) {
        return 0;
    }
    if (vez_CodeSize(code) == start + 1)
        vez_DropLastInstr(code);
    else
        vez_EmitInstr(C, code, n, vez_InstrABC(VEZ_OP_INT, 0, 0, VEZ_INT_QUIET_OFF));
    return 1;
}

int propertyKey(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *right, int *key)
{
    if (right->kind == NODE_IDENT) {
        *key = vez_NameConst(C, code, right);
        return *key >= 0;
    }
    *key = VEZ_DEST_ANY;
    return vez_CompileExpression(C, code, right, key);
}

int compileProperty(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    const vez_SyntaxNode *object = n->child;
    if (!object || !object->next)
        return vez_BcgError(C, n, "Invalid expression");
    // The object and key are read before `getprop` writes its result, so
    // the result goes straight into the wanted register.
    const int r = vez_DestOrNew(C, *operand);
    const int saved = vez_Bcg(C)->nextReg;
    int O = VEZ_DEST_ANY, key = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, object, &O) || !propertyKey(C, code, object->next, &key))
        return 0;
    vez_EmitABC(C, code, n, VEZ_OP_GETPROP, r, O, key);
    vez_ReleaseRegs(C, saved);  // the operands are consumed
    *operand = r;
    return 1;
}

// Every other operator, by the table of prefix and binary forms.
int compileArithmetic(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    const int op = vez_NodeOp(n);
    const int count = vez_ChildCount(n);
    uint32_t instr = VEZ_OP__COUNT;
    if (count == 1) {
        switch (op) {
        case VEZ_TOK_ADD: case VEZ_TOK_QMARK: instr = VEZ_OP_SET; break;
        case VEZ_TOK_SUB: instr = VEZ_OP_NEGATE; break;
        case VEZ_TOK_NOT: instr = VEZ_OP_BOOL_INV; break;
        case VEZ_TOK_INV: instr = VEZ_OP_INVERT; break;
        default: break;
        }
    } else if (count == 2) {
        instr = op == VEZ_TOK_QMARK ? static_cast<uint32_t>(VEZ_OP_SET) : arithmeticOp(op);
        if (op >= VEZ_TOK_ADDEQ && op <= VEZ_TOK_RSHEQ)
            instr = VEZ_OP__COUNT;
    }
    if (instr == VEZ_OP__COUNT)
        return vez_BcgError(C, n, "Invalid expression");
    // One instruction that reads its operands before writing its result:
    // the result goes straight into the wanted register.
    const int r = vez_DestOrNew(C, *operand);
    const int saved = vez_Bcg(C)->nextReg;
    int L = VEZ_DEST_ANY, M = 0;
    if (!vez_CompileExpression(C, code, n->child, &L))
        return 0;
    if (count == 2) {
        // A binary '?' evaluates both sides and keeps the left one.
        int right = VEZ_DEST_ANY;
        if (!vez_CompileExpression(C, code, n->child->next, &right))
            return 0;
        if (instr != VEZ_OP_SET)
            M = right;
    }
    if (instr == VEZ_OP_SET)
        vez_EmitSet(C, code, n, r, L);
    else
        vez_EmitABC(C, code, n, instr, r, L, M);
    vez_ReleaseRegs(C, saved);  // the operands are consumed
    *operand = r;
    return 1;
}

} // namespace

int vez_CompileOperator(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    const int op = vez_NodeOp(n);
    if (n->kind == NODE_POSTFIX)
        return compileIncDec(C, code, n, operand, true);
    if (!n->child)
        return vez_BcgError(C, n, "Invalid expression");
    switch (op) {
    case VEZ_TOK_LAND:
    case VEZ_TOK_LOR:
    case VEZ_TOK_NULLCOAL:
        return compileShortCircuit(C, code, n, operand, false);
    case VEZ_TOK_LANDEQ:
    case VEZ_TOK_LOREQ:
    case VEZ_TOK_NULLEQ:
        return compileShortCircuit(C, code, n, operand, true);
    case VEZ_TOK_SET:
        return compileAssign(C, code, n, operand);
    case VEZ_TOK_CATEQ:
        return compileConcat(C, code, n, operand, true);
    case VEZ_TOK_CAT:
        return compileConcat(C, code, n, operand, false);
    case VEZ_TOK_INC:
    case VEZ_TOK_DEC:
        return compileIncDec(C, code, n, operand, false);
    case VEZ_TOK_ERRSUP:
        return compileSuppress(C, code, n, operand);
    case VEZ_TOK_MEMBER:
        return compileProperty(C, code, n, operand);
    default:
        if (op >= VEZ_TOK_ADDEQ && op <= VEZ_TOK_RSHEQ)
            return compileCompound(C, code, n, operand);
        return compileArithmetic(C, code, n, operand);
    }
}

// Compiles `value` and stores it in `target`: straight into the register
// of a named local, else through vez_CompileWrite.
int vez_AssignTo(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *target, const vez_SyntaxNode *value)
{
    const int saved = vez_Bcg(C)->nextReg;
    const int local = localTargetReg(C, target);
    int v = local >= 0 ? local : VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, value, &v) || !vez_CompileWrite(C, code, target, v))
        return 0;
    vez_ReleaseRegs(C, saved);
    return 1;
}

int vez_CompilePropertyWrite(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int value)
{
    const vez_SyntaxNode *object = n->child;
    if (!object || !object->next)
        return vez_BcgError(C, n, "Invalid expression");
    int O = VEZ_DEST_ANY, key = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, object, &O))
        return 0;
    if (O >= 256)
        return vez_BcgError(C, n, "Cannot set property of a constant");
    if (!propertyKey(C, code, object->next, &key))
        return 0;
    vez_EmitABC(C, code, n, VEZ_OP_SETPROP, O, key, value);
    return 1;
}
