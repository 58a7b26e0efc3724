// Assignment targets: names, properties, indexed values and class methods.
// Anything else cannot hold a value and fails the compile.
#include "vezudozu/compiler/codegen/vez_bcg_internal.h"

namespace {

int writeIndex(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int value)
{
    int object = VEZ_DEST_ANY, key = VEZ_DEST_ANY;
    if (!vez_CompileExpression(C, code, n->child, &object))
        return 0;
    // Operands of 256 or more come from vez_ConstOperand as constant-table entries, not registers,
    // so nothing can be stored into them.
    if (object >= 256)
        return vez_BcgError(C, n, "Cannot set indexed value of a constant");
    // A missing key child is internal error 1003.
    if (!n->child->next)
        return VEZ_BCG_INTERNAL(C, n, 1003);
    if (!vez_CompileExpression(C, code, n->child->next, &key))
        return 0;
    // SETINDEX takes the object, the key and the value as its A, B and C fields; the key may be a
    // constant operand.
    vez_EmitABC(C, code, n, VEZ_OP_SETINDEX, object, key, value);
    return 1;
}

// Class.method being defined: stored into the class read by its name.
int writeMethod(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int value)
{
    int object = VEZ_DEST_ANY;
    if (!vez_CompileIdentRead(C, code, n, &object) || !n->child)
        return vez_BcgFailed(C) ? 0 : VEZ_BCG_INTERNAL(C, n, 1003);
    // The method name becomes a constant key, and a negative result means that step failed.
    const int key = vez_NameConst(C, code, n->child);
    if (key < 0)
        return 0;
    vez_EmitABC(C, code, n, VEZ_OP_SETINDEX, object, key, value);
    return 1;
}

} // namespace

int vez_CompileWrite(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *target, int value)
{
    if (vez_BcgFailed(C))
        return 0;
    // Registers taken here for the object and key are released once the store is emitted.
    const int saved = vez_Bcg(C)->nextReg;
    int ok;
    switch (target->kind) {
    case NODE_IDENT:
    case NODE_KEYWORD:
    case NODE_NAME:  // a `var` or `global` entry
        ok = vez_CompileIdentWrite(C, code, target, value);
        break;
    case NODE_CONST:
    case NODE_ARRAY:
    case NODE_DICT:
    case NODE_MAP:
    case NODE_FUNCTION:
        return vez_BcgError(C, target, "Cannot write to constants");
    case NODE_OPERATOR:
        // Only a two-operand member access such as a.b counts as a property write.
        if (vez_NodeOp(target) == VEZ_TOK_MEMBER && vez_ChildCount(target) == 2) {
            ok = vez_CompilePropertyWrite(C, code, target, value);
            break;
        }
        // a + b = 1 or -x = 1 would silently store nothing.
        return vez_BcgError(C, target, "Cannot write to operator expression");
    case NODE_POSTFIX:
        return vez_BcgError(C, target, "Cannot write to operator expression");
    case NODE_CALL:
    case NODE_NEW:
    case NODE_THREAD:
    case NODE_SUBTHREAD:
        return vez_BcgError(C, target, "Cannot write to function call expression");
    case NODE_INDEX:
        ok = writeIndex(C, code, target, value);
        break;
    case NODE_MULTI_INDEX_SET:
        return vez_BcgError(C, target, "Cannot write to multi-index-set expression");
    case NODE_MULTI_PROP_SET:
        return vez_BcgError(C, target, "Cannot write to multi-property-set expression");
    case NODE_EXPR_LIST:
        return vez_BcgError(C, target, "Expression writes only allowed with function call reads");
    case NODE_METHOD_NAME:
        ok = writeMethod(C, code, target, value);
        break;
    default:
        // Any other node kind is internal error 1003.
        return VEZ_BCG_INTERNAL(C, target, 1003);
    }
    vez_ReleaseRegs(C, saved);
    return ok;
}
