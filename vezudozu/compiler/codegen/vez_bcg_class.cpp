// `class` declarations and `decltree` declarations with their generated
// constructor.
#include <string>

#include "vezudozu/compiler/codegen/vez_bcg_internal.h"

// The children are the name, an optional NODE_CLASS_BASE node, then the members, each either a
// globals list or a function.
int vez_CompileClass(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *cls)
{
    const vez_SyntaxNode *name = cls->child;
    if (!name)
        return VEZ_BCG_INTERNAL(C, cls, 1005);
    const vez_SyntaxNode *members = name->next;
    const vez_SyntaxNode *base = nullptr;
    if (members && members->kind == NODE_CLASS_BASE) {
        base = members;
        members = members->next;
    }
    const int r = vez_AllocRegisters(C, 1);
    const int nameConst = vez_NameConst(C, code, name);
    // Without a base, C equals A, which the class instruction reads as no parent.
    const int baseConst = base ? vez_NameConst(C, code, base) : r;
    if (nameConst < 0 || baseConst < 0)
        return 0;
    vez_EmitABC(C, code, cls, VEZ_OP_CLASS, r, nameConst, baseConst);
    // The class is written to its name before any member is compiled.
    if (!vez_CompileIdentWrite(C, code, name, r))
        return 0;
    for (const vez_SyntaxNode *m = members; m; m = m->next) {
        if (m->kind == NODE_CLASS_GLOBALS) {
            // Each global becomes r[key] = value, or null when it has no initializer. Temporaries
            // are released after each entry.
            for (const vez_SyntaxNode *g = m->child; g; g = g->next) {
                const int saved = vez_Bcg(C)->nextReg;
                const int key = vez_NameConst(C, code, g);
                int value = VEZ_DEST_ANY;
                if (key < 0)
                    return 0;
                if (g->child) {
                    if (!vez_CompileExpression(C, code, g->child, &value))
                        return 0;
                } else if ((value = vez_NullConst(C, code, g)) < 0) {
                    return 0;
                }
                vez_EmitABC(C, code, g, VEZ_OP_SETINDEX, r, key, value);
                vez_ReleaseRegs(C, saved);
            }
        } else if (m->kind == NODE_FUNCTION) {
            if (!vez_CompileFunctionDecl(C, code, m))
                return 0;
        } else {
            return VEZ_BCG_INTERNAL(C, m, 1005);
        }
    }
    return 1;
}

// ---- decltree -----------------------------------------------------------

namespace {

// Constructor registers: 0 this, 1 stack of open parents, 2 current
// parent, 3 last child, 4 and up for calls.
enum { R_THIS = 0, R_STACK = 1, R_PARENT = 2, R_CHILD = 3, R_CALL = 4 };

// Emits with the current node `at`, so each instruction gets that node's line.
struct TreeEmitter {
    vez_Context *C;
    vez_FuncCode *code;
    const vez_SyntaxNode *at;

    int str(const char *text) { return vez_StringConst(C, code, at, text, std::strlen(text)); }
    void abc(uint32_t op, int a, int b, int c) { vez_EmitABC(C, code, at, op, a, b, c); }
    void set(int a, int b) { abc(VEZ_OP_SET, a, b, 0); }
    void suppress(int on) { abc(VEZ_OP_INT, 0, 0, on ? VEZ_INT_QUIET_ON : VEZ_INT_QUIET_OFF); }
    void jumpIfNull(int reg, int over)
    {
        // The offset counts from the next instruction, and the landing spot is noted before
        // emitting: at code size 10, over = 2 marks 13 and skips 11 and 12.
        vez_NoteJumpTarget(code, static_cast<int64_t>(vez_CodeSize(code)) + 1 + over);
        vez_EmitInstr(C, code, at, vez_InstrJC(VEZ_OP_JUMP_IF_NULL, over, static_cast<uint32_t>(reg)));
    }
};

// Builds the body of the generated constructor: the base constructor call, then one step per tree
// item, then the closing return.
int emitConstructor(vez_Context *C, const vez_SyntaxNode *tree, const vez_SyntaxNode *baseName,
                    const vez_SyntaxNode *items)
{
    vez_FuncCode *code = &vez_Bcg(C)->code;
    TreeEmitter e{C, code, tree};
    // Base class constructor first, when there is one.
    const int base = vez_NameConst(C, code, baseName);
    const int construct = e.str("__construct");
    const int addChild = e.str("__add_child");
    const int setAttrib = e.str("__set_attrib");
    const int closeNode = e.str("__close_node");
    const int pop = e.str("pop");
    const int nullConst = vez_NullConst(C, code, tree);
    if (base < 0 || construct < 0 || addChild < 0 || setAttrib < 0 || closeNode < 0 || pop < 0 || nullConst < 0)
        return 0;
    // The base class is looked up by name and its __construct is read with messages suppressed.
    // When it is null, the jump skips the set and the call. Otherwise R_STACK and R_PARENT form a
    // method call, with the function first and then 'this'.
    e.abc(VEZ_OP_GETVAR, R_PARENT, base, 0);
    e.suppress(1);
    e.abc(VEZ_OP_GETPROP, R_STACK, R_PARENT, construct);
    e.suppress(0);
    e.jumpIfNull(R_STACK, 2);
    e.set(R_PARENT, R_THIS);
    e.abc(VEZ_OP_CALL, 0, R_STACK | 0x100, R_PARENT);
    // Only afterwards do R_STACK and R_PARENT take their own roles: an empty array of open
    // parents, and null for the top level.
    vez_EmitInstr(C, code, tree, vez_InstrCE(VEZ_OP_ARRAY, R_STACK, 0));
    e.set(R_PARENT, nullConst);

    for (const vez_SyntaxNode *item = items; item; item = item->next) {
        e.at = item;
        // Every item starts its call registers at R_CALL and is released back to it after the
        // item.
        vez_Bcg(C)->nextReg = R_CALL;
        switch (item->kind) {
        case NODE_IDENT: {
            // An identifier whose child is not an argument list is an attribute with one value.
            // Otherwise it is a child node with its argument list.
            const bool attribute = item->child && item->child->kind != NODE_TREE_ARGS;
            const vez_SyntaxNode *args = item->child && item->child->kind == NODE_TREE_ARGS ? item->child : nullptr;
            const int nArgs = attribute ? 1 : vez_ChildCount(args);
            vez_AllocRegisters(C, 4 + nArgs);
            const int key = vez_NameConst(C, code, item);
            if (key < 0)
                return 0;
            // Attributes call this.__set_attrib(parent, key, value) for no result. Children call
            // this.__add_child(parent, key, args...) for one result in R_CALL, which is kept as
            // R_CHILD. Arguments run from R_CALL + 4, so with 2 arguments the last register is
            // R_CALL + 3 + 2 = 9.
            e.abc(VEZ_OP_GETPROP, R_CALL, R_THIS, attribute ? setAttrib : addChild);
            e.set(R_CALL + 1, R_THIS);
            e.set(R_CALL + 2, R_PARENT);
            e.set(R_CALL + 3, key);
            if (attribute) {
                if (!vez_CompileInto(C, code, item->child, R_CALL + 4))
                    return 0;
                e.abc(VEZ_OP_CALL, 0, R_CALL | 0x100, R_CALL + 4);
            } else {
                int reg = R_CALL + 4;
                for (const vez_SyntaxNode *a = args ? args->child : nullptr; a; a = a->next, ++reg)
                    if (!vez_CompileInto(C, code, a, reg))
                        return 0;
                e.abc(VEZ_OP_CALL, 1, R_CALL | 0x100, R_CALL + 3 + nArgs);
                e.set(R_CHILD, R_CALL);
            }
            break;
        }
        case NODE_TREE_OPEN:
            // On opening, the current parent goes on the stack and the last child becomes the
            // parent.
            e.abc(VEZ_OP_ARRPUSH, R_STACK, 0, R_PARENT);
            e.set(R_PARENT, R_CHILD);
            break;
        case NODE_TREE_CLOSE:
            // On closing, the closed parent moves to R_CHILD and stack.pop() restores the previous
            // parent. Then this.__close_node(parent, child) runs if it is defined; the jump of 4
            // skips its three sets and the call.
            vez_AllocRegisters(C, 4);
            e.set(R_CHILD, R_PARENT);
            e.abc(VEZ_OP_GETPROP, R_CALL, R_STACK, pop);
            e.set(R_CALL + 1, R_STACK);
            e.abc(VEZ_OP_CALL, 1, R_CALL | 0x100, R_CALL + 1);
            e.set(R_PARENT, R_CALL);
            e.suppress(1);
            e.abc(VEZ_OP_GETPROP, R_CALL, R_THIS, closeNode);
            e.suppress(0);
            e.jumpIfNull(R_CALL, 4);
            e.set(R_CALL + 1, R_THIS);
            e.set(R_CALL + 2, R_PARENT);
            e.set(R_CALL + 3, R_CHILD);
            e.abc(VEZ_OP_CALL, 1, R_CALL | 0x100, R_CALL + 3);
            break;
        default:
            return VEZ_BCG_INTERNAL(C, item, 1031);
        }
        vez_ReleaseRegs(C, R_CALL);
    }
    e.at = tree;
    // The verifier requires the code to end with exactly this word.
    e.abc(VEZ_OP_RETURN, 0, 0, 0);
    return 1;
}

} // namespace

// Unlike a class, a tree always names a base, and its items follow the base name.
int vez_CompileDecltree(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *tree)
{
    const vez_SyntaxNode *treeName = vez_ChildAt(tree, 0);
    const vez_SyntaxNode *baseName = vez_ChildAt(tree, 1);
    if (!treeName || !baseName)
        return VEZ_BCG_INTERNAL(C, tree, 1031);
    const int r = vez_AllocRegisters(C, 1);
    const int nameConst = vez_NameConst(C, code, treeName);
    const int baseConst = vez_NameConst(C, code, baseName);
    if (nameConst < 0 || baseConst < 0)
        return 0;
    vez_EmitABC(C, code, tree, VEZ_OP_CLASS, r, nameConst, baseConst);
    if (!vez_CompileIdentWrite(C, code, treeName, r))
        return 0;

    // The constructor: a function of its own taking 'this'.
    vez_FuncState *outer = vez_Bcg(C);
    // The constructor gets its own state, with 'this' as local 0 in register 0 and one argument.
    // The context's compiler points to it while the body is emitted, so vez_Bcg inside
    // emitConstructor returns it.
    vez_FuncState *G = vez_NewFuncState(C);
    G->isFunction = 1;
    G->line = vez_NodeLine(tree);
    G->locals.push_back(vez_VarName{"this", 4, 0});
    G->code.usesThis = 1;
    G->code.argCount = 1;
    C->compiler = G;
    // Registers 0 to 3 hold the fixed roles, and calls start above them.
    G->nextReg = R_CALL;
    int ok = emitConstructor(C, tree, baseName, baseName->next);
    vez_ReleaseRegs(C, 0);
    C->compiler = outer;
    if (!ok || vez_BcgFailed(C)) {
        vez_FreeFuncState(C, G);
        C->flags |= VEZ_CTX_COMPILE_ERROR;
        return 0;
    }
    // An A field holds 0-255, so 256 or more registers cannot be encoded.
    if (G->highReg >= 256) {
        vez_FreeFuncState(C, G);
        C->flags |= VEZ_CTX_COMPILE_ERROR;
        return vez_Msg(C, VEZ_ERROR, "[line %d] Max. register count exceeded", vez_NodeLine(tree));
    }
    // Counts every register past 'this': a highReg of 9 gives 8 temporaries.
    G->code.tempCount = static_cast<uint8_t>(G->highReg > 0 ? G->highReg - 1 : 0);
    G->code.closureCount = static_cast<uint8_t>(G->closureCount);
    G->code.inClosureCount = 0;
    const vez_SyntaxNode *nameTok = treeName;
    const uint8_t *t = vez_BcgTok(nameTok);
    std::string name(vez_TokName(t), vez_TokNameLen(t));
    // A tree named Menu yields Menu.__construct.
    name += ".__construct";
    vez_Function *f = vez_MakeFunction(C, G, name.data(), static_cast<uint32_t>(name.size()), vez_NodeLine(tree));
    vez_FreeFuncState(C, G);
    // The finished constructor becomes a constant of the enclosing code and is stored as the
    // class's __construct property.
    const int fn = vez_ConstOperand(C, code, tree, vez_AddFunctionConst(C, code, f));
    const int key = vez_StringConst(C, code, tree, "__construct", 11);
    if (fn < 0 || key < 0)
        return 0;
    vez_EmitABC(C, code, tree, VEZ_OP_SETPROP, r, key, fn);
    return 1;
}
