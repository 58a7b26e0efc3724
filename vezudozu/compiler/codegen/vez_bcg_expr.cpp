// Expressions: constants, names, literals, indexing, multi-set and the
// dispatch to operators, calls and function literals.
#include <algorithm>

#include "vezudozu/compiler/codegen/vez_bcg_internal.h"


namespace {

// Only the keywords null, true and false count as constants here; any other keyword node makes
// readsNothing return false.
bool isConstantKeyword(const vez_SyntaxNode *n)
{
    const uint8_t *t = vez_BcgTok(n);
    return n->kind == NODE_KEYWORD && (vez_TokIs(t, "null") || vez_TokIs(t, "true") || vez_TokIs(t, "false"));
}

// Every item of an array or dict literal (and every dict key) is a constant
// or a plain key name: building it reads no variable.
bool readsNothing(const vez_SyntaxNode *container)
{
    // An empty literal has no children and so reads nothing, which lets `x = []` build straight
    // into x's register.
    for (const vez_SyntaxNode *c = container->child; c; c = c->next)
        if (c->kind != NODE_CONST && c->kind != NODE_NAME && !isConstantKeyword(c))
            return false;
    return true;
}

// Containers are built in the destination when it is a temporary. A named
// local is used only when the items read no variable: otherwise building
// straight into it would clobber it while its own items may still read it
// (x = [x]).
int containerDest(vez_Context *C, int dest, const vez_SyntaxNode *container)
{
    // VEZ_DEST_ANY and VEZ_DEST_NONE are negative and always get a fresh register. For a named
    // local in register 2, `[1, "a"]` is built in register 2, but `[x]` goes to a new register.
    if (dest >= 0 && (!vez_IsLocalReg(C, dest) || readsNothing(container)))
        return dest;
    return vez_AllocRegisters(C, 1);
}

// A char literal is a string token followed by the identifier token `c`.
bool isCharLiteral(const uint8_t *t)
{
    const uint8_t *next = vez_TokNext(t);
    return vez_TokKind(next) == 'N' && vez_TokIs(next, "c");
}

// Returns 1 only when the operand is non-negative; the constant helpers give -1 when the constant
// table's limit is passed.
int compileConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    const uint8_t *t = vez_BcgTok(n);
    switch (vez_TokKind(t)) {
    case 'I':
        *operand = vez_IntConst(C, code, n, vez_TokInt(t));
        break;
    case 'R':
        *operand = vez_RealConst(C, code, n, vez_TokReal(t));
        break;
    case 'P': {
        // Pointer tokens carry their value as an integer; memcpy copies its first sizeof(void *)
        // bytes into the pointer unchanged.
        const int64_t value = vez_TokInt(t);
        void *p;
        std::memcpy(&p, &value, sizeof p);
        *operand = vez_ConstOperand(C, code, n, vez_AddConst(C, code, vez_MakePtr(p)));
        break;
    }
    case 'S':
        if (isCharLiteral(t)) {
            // A char literal must be exactly one byte. That byte is sign-extended through int8_t,
            // so byte 0xE9 becomes the integer -23.
            if (vez_TokStrLen(t) != 1)
                return VEZ_BCG_INTERNAL(C, n, 1013);
            *operand = vez_IntConst(C, code, n, static_cast<int8_t>(vez_TokStr(t)[0]));
        } else {
            *operand = vez_StringConst(C, code, n, vez_TokStr(t), static_cast<size_t>(vez_TokStrLen(t)));
        }
        break;
    default:
        return VEZ_BCG_INTERNAL(C, n, 1011);
    }
    return *operand >= 0;
}

// obj[]{...} and obj.{...}: one setindex / setprop per entry.
int compileMultiSet(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    // The object is compiled first. An operand of 256 or more is a constant (0x100 + index) and
    // cannot be stored into.
    const bool props = n->kind == NODE_MULTI_PROP_SET;
    int object = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, n->child, &object))
        return 0;
    if (object >= 256)
        return vez_BcgError(C, n, props ? "Cannot set property of a constant" : "Cannot set indexed value of a constant");
    const vez_SyntaxNode *dict = n->child->next;
    // The mark is taken after the object is compiled, so releasing after each entry frees that
    // entry's key and value temporaries but keeps the object's register.
    const int saved = vez_Bcg(C)->nextReg;
    // Children alternate key and value. A trailing key with no value ends the loop without being
    // compiled.
    for (const vez_SyntaxNode *k = dict ? dict->child : nullptr; k && k->next; k = k->next->next) {
        int key = VEZ_DEST_ANY, value = VEZ_DEST_ANY;
        if (!vez_CompileDictKey(C, code, k, &key) || !vez_CompileExpression(C, code, k->next, &value))
            return 0;
        vez_EmitABC(C, code, k, props ? VEZ_OP_SETPROP : VEZ_OP_SETINDEX, object, key, value);
        vez_ReleaseRegs(C, saved);
    }
    *operand = object;
    return 1;
}

int compileArray(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    const int r = containerDest(C, *operand, n);
    // The count only reserves room: a longer literal reserves the most the
    // field holds and grows while its items are pushed.
    vez_EmitCE(C, code, n, VEZ_OP_ARRAY, r, std::min(vez_ChildCount(n), VEZ_MAX_FIELD_E));
    // The mark is taken after r is allocated, so each release frees only the item's temporaries.
    // For 200000 items the count field holds 131071.
    const int saved = vez_Bcg(C)->nextReg;
    for (const vez_SyntaxNode *item = n->child; item; item = item->next) {
        int v = VEZ_DEST_ANY;
        if (!vez_CompileExpression(C, code, item, &v))
            return 0;
        vez_EmitABC(C, code, item, VEZ_OP_ARRPUSH, r, 0, v);
        vez_ReleaseRegs(C, saved);
    }
    *operand = r;
    return 1;
}

int compileDict(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    // The destination register goes in field C. Entries are stored one by one with setindex, as in
    // compileMultiSet.
    const int r = containerDest(C, *operand, n);
    vez_EmitABC(C, code, n, n->kind == NODE_MAP ? VEZ_OP_MAP : VEZ_OP_DICT, 0, 0, r);
    const int saved = vez_Bcg(C)->nextReg;
    for (const vez_SyntaxNode *k = n->child; k && k->next; k = k->next->next) {
        int key = VEZ_DEST_ANY, value = VEZ_DEST_ANY;
        if (!vez_CompileDictKey(C, code, k, &key) || !vez_CompileExpression(C, code, k->next, &value))
            return 0;
        vez_EmitABC(C, code, k, VEZ_OP_SETINDEX, r, key, value);
        vez_ReleaseRegs(C, saved);
    }
    *operand = r;
    return 1;
}

// An empty list is reported as an error. Otherwise *operand ends as the last item's result, which
// may be a constant or another register rather than dest.
int compileList(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    if (!n->child)
        return vez_BcgError(C, n, "Empty expression found");
    const int dest = *operand;
    const int saved = vez_Bcg(C)->nextReg;
    for (const vez_SyntaxNode *e = n->child; e; e = e->next) {
        // Only the last value goes to the destination: an earlier one
        // written there would clobber it while later items may still read
        // it (x = (a[0], x)).
        int r = dest;
        if (e->next)
            r = dest == VEZ_DEST_NONE ? VEZ_DEST_NONE : VEZ_DEST_ANY;
        if (!vez_CompileExpression(C, code, e, &r))
            return 0;
        *operand = r;
        if (e->next)
            vez_ReleaseRegs(C, saved);
    }
    return 1;
}

int compileIndex(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    // An index node needs both an object child and a key child.
    if (!n->child->next)
        return VEZ_BCG_INTERNAL(C, n, 1002);
    // r is allocated before the mark, so it survives the release of the object and key
    // temporaries.
    const int r = vez_DestOrNew(C, *operand);
    const int saved = vez_Bcg(C)->nextReg;
    int object = VEZ_DEST_ANY, key = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, n->child, &object) ||
        !vez_CompileExpression(C, code, n->child->next, &key))
        return 0;
    vez_EmitABC(C, code, n, VEZ_OP_GETINDEX, r, object, key);
    vez_ReleaseRegs(C, saved);  // the operands are consumed
    *operand = r;
    return 1;
}

} // namespace

// A name used as a key is the string of its text, not a variable read: in `{a: 1}` the key is "a".
// A name node holding a string token uses the string's bytes; any other key is compiled as an
// expression.
int vez_CompileDictKey(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *key, int *operand)
{
    if (key->kind == NODE_NAME) {
        const uint8_t *t = vez_BcgTok(key);
        if (vez_TokKind(t) == 'S')
            *operand = vez_StringConst(C, code, key, vez_TokStr(t), static_cast<size_t>(vez_TokStrLen(t)));
        else
            *operand = vez_NameConst(C, code, key);
        return *operand >= 0;
    }
    return vez_CompileExpression(C, code, key, operand);
}

int vez_CompileExpression(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand)
{
    // After any earlier error or stop-at-once, nothing more is emitted.
    if (vez_BcgFailed(C))
        return 0;
    switch (n->kind) {
    case NODE_IDENT:
    case NODE_KEYWORD:
    case NODE_METHOD_NAME:
        // A read needs a place to land, so "no result wanted" becomes "any register".
        if (*operand == VEZ_DEST_NONE)
            *operand = VEZ_DEST_ANY;
        return vez_CompileIdentRead(C, code, n, operand);
    case NODE_CONST:
        return compileConst(C, code, n, operand);
    case NODE_OPERATOR:
    case NODE_POSTFIX:
        return vez_CompileOperator(C, code, n, operand);
    case NODE_CALL:
    case NODE_NEW:
    case NODE_THREAD:
    case NODE_SUBTHREAD:
        // The last argument tells the call whether a result is wanted: 0 for VEZ_DEST_NONE, 1
        // otherwise.
        return vez_CompileCall(C, code, n, operand, *operand == VEZ_DEST_NONE ? 0 : 1);
    case NODE_INDEX:
        return compileIndex(C, code, n, operand);
    case NODE_MULTI_INDEX_SET:
    case NODE_MULTI_PROP_SET:
        return compileMultiSet(C, code, n, operand);
    case NODE_EXPR_LIST:
        return compileList(C, code, n, operand);
    case NODE_ARRAY:
        return compileArray(C, code, n, operand);
    case NODE_DICT:
    case NODE_MAP:
        return compileDict(C, code, n, operand);
    case NODE_FUNCTION:
        return vez_CompileFunction(C, code, n, operand);
    default:
        return VEZ_BCG_INTERNAL(C, n, 1002);
    }
}

// The expression is compiled toward reg. If its result lands elsewhere, such as in a constant
// operand or a local's register, a set copies it in. Releasing back to the entry mark frees all of
// the expression's temporaries, so reg must have been allocated before the call.
int vez_CompileInto(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int reg)
{
    const int saved = vez_Bcg(C)->nextReg;
    int r = reg;
    if (!vez_CompileExpression(C, code, n, &r))
        return 0;
    vez_EmitSet(C, code, n, reg, r);
    vez_ReleaseRegs(C, saved);
    return 1;
}
