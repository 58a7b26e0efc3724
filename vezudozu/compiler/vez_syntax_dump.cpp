// A readable dump of a syntax tree, for tests and debugging.
#include "vezudozu/compiler/vez_syntax.h"

const char *vez_NodeKindName(uint32_t kind)
{
    // Every kind in vez_NodeKind has its own name here. Any other value, such as the unused 20,
    // prints as "?".
    switch (kind) {
    case NODE_LIST: return "list";
    case NODE_IDENT: return "ident";
    case NODE_KEYWORD: return "keyword";
    case NODE_CONST: return "const";
    case NODE_OPERATOR: return "op";
    case NODE_POSTFIX: return "postfix";
    case NODE_CALL: return "call";
    case NODE_INDEX: return "index";
    case NODE_MULTI_INDEX_SET: return "mindex";
    case NODE_MULTI_PROP_SET: return "mprop";
    case NODE_NAME: return "name";
    case NODE_ARG_LIST: return "args";
    case NODE_VAR_LIST: return "var";
    case NODE_GLOBAL_LIST: return "global";
    case NODE_USE_LIST: return "use";
    case NODE_EXPR_LIST: return "exprs";
    case NODE_ARRAY: return "array";
    case NODE_DICT: return "dict";
    case NODE_MAP: return "map";
    case NODE_RETURN: return "return";
    case NODE_BLOCK: return "block";
    case NODE_IF: return "if";
    case NODE_WHILE: return "while";
    case NODE_DO_WHILE: return "dowhile";
    case NODE_FOR: return "for";
    case NODE_FOREACH: return "foreach";
    case NODE_BREAK: return "break";
    case NODE_CONTINUE: return "continue";
    case NODE_DEFER: return "defer";
    case NODE_FUNCTION: return "function";
    case NODE_CLASS: return "class";
    case NODE_CLASS_BASE: return "base";
    case NODE_CLASS_GLOBALS: return "globals";
    case NODE_METHOD_NAME: return "method";
    case NODE_NEW: return "new";
    case NODE_NUMERIC_FOR: return "nfor";
    case NODE_NUMERIC_FOR_REAL: return "nforreal";
    case NODE_THREAD: return "thread";
    case NODE_SUBTHREAD: return "subthread";
    case NODE_DECLTREE: return "decltree";
    case NODE_TREE_OPEN: return "open";
    case NODE_TREE_CLOSE: return "close";
    case NODE_TREE_ARGS: return "targs";
    default: return "?";
    }
}

void vez_DumpSyntaxTree(vez_Context *C, const vez_SyntaxNode *node, vez_MemBuf *out)
{
    if (!node) {
        // A null node prints "<null>" rather than being skipped.
        vez_AppendText(C, out, "<null>");
        return;
    }
    const bool leaf = node->kind == NODE_IDENT || node->kind == NODE_KEYWORD || node->kind == NODE_CONST;
    // A leaf with a token and no children prints as its bare token text. A pointer constant gets
    // the suffix "p". A string constant whose next token is the name c gets "c", so a character
    // constant shows its text followed by c.
    if (leaf && !node->child && node->token) {
        vez_AppendTokenText(C, out, node->token);
        if (node->kind == NODE_CONST && vez_TokenKind(node->token) == VEZ_TOK_PTR)
            vez_AppendText(C, out, "p");
        else if (node->kind == NODE_CONST && vez_TokenKind(node->token) == VEZ_TOK_STRING &&
                 vez_TokenIs(vez_NextToken(node->token), VEZ_TOK_NAME, "c"))
            vez_AppendText(C, out, "c");
        return;
    }
    // Tokenless, childless lists are the absent foreach slots.
    if (node->kind == NODE_LIST && !node->child && !node->token) {
        vez_AppendText(C, out, "_");  // an absent slot
        return;
    }
    vez_MemBufAppendByte(out, C, '(');
    // Operators print their own token, so `a + b` dumps as "(+ a b)". Postfix nodes print "post"
    // before the token, giving "(post++ x)".
    if (node->kind == NODE_OPERATOR) {
        vez_AppendTokenText(C, out, node->token);
    } else if (node->kind == NODE_POSTFIX) {
        vez_AppendText(C, out, "post");
        vez_AppendTokenText(C, out, node->token);
    } else {
        vez_AppendText(C, out, vez_NodeKindName(node->kind));
        // leaf is included here because an ident, keyword or const only reaches this branch if it
        // has children or no token; it then prints as its kind name, followed by its token when it
        // has one.
        const bool named = node->kind == NODE_NAME || node->kind == NODE_CLASS_BASE ||
                           node->kind == NODE_METHOD_NAME || leaf;
        // The break and continue level is read from the token after the keyword, matching where
        // parseLoopJump leaves it. It is printed only when that token is an integer.
        const char *level = node->token ? vez_NextToken(node->token) : nullptr;
        if (named && node->token) {
            vez_MemBufAppendByte(out, C, ' ');
            vez_AppendTokenText(C, out, node->token);
        } else if ((node->kind == NODE_BREAK || node->kind == NODE_CONTINUE) && vez_TokenKind(level) == VEZ_TOK_INT) {
            vez_MemBufAppendByte(out, C, ' ');
            vez_AppendTokenText(C, out, level);
        }
    }
    // Children are dumped recursively in order, each preceded by a space, and the node is closed
    // with ')'.
    for (const vez_SyntaxNode *child = node->child; child; child = child->next) {
        vez_MemBufAppendByte(out, C, ' ');
        vez_DumpSyntaxTree(C, child, out);
    }
    vez_MemBufAppendByte(out, C, ')');
}
