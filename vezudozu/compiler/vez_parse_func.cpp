// Functions (with parameters, defaults and `use` lists), classes and
// declarative trees.
#include "vezudozu/compiler/vez_parse_internal.h"

namespace {

// Parameters or `use` names after '(' up to and including ')': name
// [= expr], ... as NODE_NAME children of `list`.
bool parseParameters(vez_Parser *P, vez_SyntaxNode *list)
{
    // Called with '(' already consumed. Every path that returns true has consumed the ')'.
    vez_ChildAppender names(list);
    if (vez_ParseKind(P) == ')') {
        vez_ParseAdvance(P);
        return true;
    }
    // `index` is 1-based and used only in error messages, so the second parameter reports
    // "argument 2".
    for (int index = 1;; ++index) {
        // Keywords are checked first to give a more specific message than the general
        // unexpected-token error.
        if (vez_ParseKind(P) == VEZ_TOK_KEYWORD)
            return vez_ParseFailed(vez_ParseFail(P, 0, "[line %d] Argument name cannot be a reserved keyword", vez_ParseLine(P)));
        if (vez_ParseKind(P) != VEZ_TOK_NAME)
            return vez_ParseFailed(vez_ParseFail(P, 0, "[line %d] Unexpected token while parsing argument %d", vez_ParseLine(P),
                                 index));
        vez_SyntaxNode *name = vez_ParseNewNode(P, NODE_NAME, P->tok);
        vez_ParseAdvance(P);
        if (vez_ParseKind(P) == VEZ_TOK_SET) {
            vez_ParseAdvance(P);
            // `name = ,` and `name = )` are caught here, before vez_ParseExpression would report
            // only "Empty expression found".
            if (vez_ParseKind(P) == ',' || vez_ParseKind(P) == ')')
                return vez_ParseFailed(vez_ParseFail(P, 0, "[line %d] Expected initializing expression", vez_ParseLine(P)));
            if (!(name->child = vez_ParseExpression(P, ",)")))
                return false;
        }
        names.add(name);
        if (vez_ParseKind(P) == ',') {
            // A trailing comma is rejected. In `(a,)` the ')' is not a name, so "Unexpected token
            // while parsing argument 2" is reported.
            vez_ParseAdvance(P);
            continue;
        }
        if (vez_ParseKind(P) == ')') {
            vez_ParseAdvance(P);
            return true;
        }
        return vez_ParseFailed(vez_ParseFail(P, 0, "[line %d] Unexpected token while parsing argument %d", vez_ParseLine(P), index));
    }
}

// The function's name: absent, a, a.b, or a class's method name.
bool parseFunctionName(vez_Parser *P, int form, const char *classToken, vez_SyntaxNode **name)
{
    *name = nullptr;
    if (vez_ParseKind(P) != VEZ_TOK_NAME) {
        // Only function expressions may be anonymous. They leave *name null.
        if (form == VEZ_FUNC_EXPRESSION)
            return true;
        return vez_ParseFailed(vez_ParseFail(P, 0, "[line %d] Expected identifier after 'function'", vez_ParseLine(P)));
    }
    vez_SyntaxNode *ident = vez_ParseNewNode(P, NODE_IDENT, P->tok);
    vez_ParseAdvance(P);
    // A method's name cannot be dotted. The class token becomes the NODE_METHOD_NAME, with the
    // method identifier as its only child.
    if (form == VEZ_FUNC_METHOD) {
        *name = vez_ParseNewNode(P, NODE_METHOD_NAME, classToken);
        (*name)->child = ident;
        return true;
    }
    // For `a.b` the name is an operator node carrying the '.' token, with children `a` and then
    // `b`.
    if (vez_ParseKind(P) == VEZ_TOK_MEMBER) {
        vez_SyntaxNode *dot = vez_ParseNewNode(P, NODE_OPERATOR, P->tok);
        vez_ParseAdvance(P);
        if (vez_ParseKind(P) != VEZ_TOK_NAME)
            return vez_ParseFailed(vez_ParseFail(P, 0, "[line %d] Expected identifier after 'function', identifier and '.'",
                                 vez_ParseLine(P)));
        dot->child = ident;
        ident->next = vez_ParseNewNode(P, NODE_IDENT, P->tok);
        vez_ParseAdvance(P);
        *name = dot;
        return true;
    }
    *name = ident;
    return true;
}

// The body: { ... }, or = list ; which returns the list.
vez_SyntaxNode *parseFunctionBody(vez_Parser *P)
{
    if (vez_ParseKind(P) == '{')
        return vez_ParseBlock(P);
    // After the parameters and optional `use` list, only a block or `= list ;` may follow.
    if (vez_ParseKind(P) != VEZ_TOK_SET)
        return vez_ParseFail(P, 0, "[line %d] Expected '{', '=' or 'use'", vez_ParseLine(P));
    vez_ParseAdvance(P);
    // The return node takes the first token after '=' as its token.
    vez_SyntaxNode *body = vez_ParseNewNode(P, NODE_RETURN, P->tok);
    vez_SyntaxNode *list = vez_ParseList(P, ';', P->tok);
    if (!list)
        return nullptr;
    vez_ParseAdvance(P);
    // The return node adopts the list's elements directly. The NODE_EXPR_LIST node itself is
    // dropped and simply stays in the arena.
    body->child = list->child;
    return body;
}

// global name [= expr], ... ; inside a class.
vez_SyntaxNode *parseClassGlobals(vez_Parser *P)
{
    vez_ParseAdvance(P);  // global
    // The `global` keyword is consumed first, so the list starts at the first name and runs up to
    // ';'.
    vez_SyntaxNode *list = vez_ParseVarList(P, ";", NODE_CLASS_GLOBALS);
    if (!list)
        return nullptr;
    vez_ParseAdvance(P);  // ';'
    return list;
}

// One message serves every malformed part of the decltree header.
const char kDecltreeForm[] = "[line %d] Expected 'decltree <treename> : <classname> { ... }'";

// key ( args ) { : the arguments as a NODE_TREE_ARGS; the current token is '('.
vez_SyntaxNode *parseTreeArgs(vez_Parser *P)
{
    // Consumes '('. The args node then takes the first token inside the parentheses as its token.
    vez_ParseAdvance(P);
    vez_SyntaxNode *args = vez_ParseNewNode(P, NODE_TREE_ARGS, P->tok);
    vez_SyntaxNode *list = vez_ParseList(P, ')', P->tok);
    if (!list)
        return nullptr;
    // Consumes ')'. The '{' that must follow is only checked here, because vez_ParseDecltree
    // records it as a NODE_TREE_OPEN and consumes it.
    vez_ParseAdvance(P);
    if (vez_ParseKind(P) != '{')
        return vez_ParseFail(P, 0, "[line %d] expected '{' after subnode argument list in 'decltree'",
                             vez_ParseLine(P));
    // As with a function's `= list` body, the list's elements move to the args node and the list
    // node is dropped.
    args->child = list->child;
    return args;
}

} // namespace

vez_SyntaxNode *vez_ParseFunction(vez_Parser *P, int form, const char *classToken)
{
    vez_ParseDepth depth(P);
    if (!depth.ok)
        return nullptr;
    // The function node's token is the `function` keyword, consumed right after.
    vez_SyntaxNode *function = vez_ParseNewNode(P, NODE_FUNCTION, P->tok);
    vez_ParseAdvance(P);
    vez_SyntaxNode *name;
    if (!parseFunctionName(P, form, classToken, &name))
        return nullptr;
    if (vez_ParseKind(P) != '(')
        return vez_ParseFail(P, 0, name ? "[line %d] Expected '(' after 'function' and its name"
                                        : "[line %d] Expected '(' after 'function'",
                             vez_ParseLine(P));
    vez_ParseAdvance(P);
    vez_SyntaxNode *args = vez_ParseNewNode(P, NODE_ARG_LIST, nullptr);
    if (!parseParameters(P, args))
        return nullptr;
    vez_SyntaxNode *uses;
    if (vez_ParseIsKeyword(P, "use")) {
        vez_ParseAdvance(P);
        if (vez_ParseKind(P) != '(')
            return vez_ParseFail(P, 0, "[line %d] Expected '(' after 'use' in 'function'", vez_ParseLine(P));
        vez_ParseAdvance(P);
        uses = vez_ParseNewNode(P, NODE_USE_LIST, nullptr);
        if (!parseParameters(P, uses))
            return nullptr;
    } else {
        // Without `use` an empty use list is still created, so the function always has args, uses
        // and body in fixed positions.
        uses = vez_ParseNewNode(P, NODE_USE_LIST, P->tok);
    }
    vez_SyntaxNode *body = parseFunctionBody(P);
    if (!body)
        return nullptr;
    // Children are chained as args, uses, body, then name. The name comes last, so for an
    // anonymous function a null name simply ends the chain.
    function->child = args;
    args->next = uses;
    uses->next = body;
    body->next = name;
    return function;
}

vez_SyntaxNode *vez_ParseClass(vez_Parser *P)
{
    vez_ParseAdvance(P);  // class
    // A name token spelled `class` is rejected as a class name.
    if (vez_ParseKind(P) != VEZ_TOK_NAME || vez_TokenIs(P->tok, VEZ_TOK_NAME, "class"))
        return vez_ParseFail(P, 0, "[line %d] Expected identifier after 'class'", vez_ParseLine(P));
    const char *nameToken = P->tok;
    vez_SyntaxNode *node = vez_ParseNewNode(P, NODE_CLASS, nameToken);
    vez_ChildAppender children(node);
    // The first child is an identifier for the class name. A NODE_CLASS_BASE, when there is one,
    // comes second, and the members follow.
    children.add(vez_ParseNewNode(P, NODE_IDENT, nameToken));
    vez_ParseAdvance(P);
    if (vez_ParseKind(P) == ':') {
        vez_ParseAdvance(P);
        if (vez_ParseKind(P) != VEZ_TOK_NAME)
            return vez_ParseFail(P, 0, "[line %d] Expected identifier after ':' in class", vez_ParseLine(P));
        children.add(vez_ParseNewNode(P, NODE_CLASS_BASE, P->tok));
        vez_ParseAdvance(P);
    }
    if (vez_ParseKind(P) != '{')
        return vez_ParseFail(P, 0, "[line %d] Expected '{' after (inherited) class name", vez_ParseLine(P));
    vez_ParseAdvance(P);
    while (vez_ParseKind(P) != '}') {
        vez_SyntaxNode *member;
        if (vez_ParseKind(P) == VEZ_TOK_END)
            return vez_ParseFailEnd(P);
        // Only `global` lists and functions may appear in a class body. Every function is parsed
        // as a method and receives the class name token.
        if (vez_ParseIsKeyword(P, "global"))
            member = parseClassGlobals(P);
        else if (vez_ParseIsKeyword(P, "function"))
            member = vez_ParseFunction(P, VEZ_FUNC_METHOD, nameToken);
        else
            return vez_ParseFail(P, 0, "[line %d] Unexpected token in class", vez_ParseLine(P));
        if (!member)
            return nullptr;
        children.add(member);
    }
    // Consumes the class's closing '}'.
    vez_ParseAdvance(P);
    return node;
}

vez_SyntaxNode *vez_ParseDecltree(vez_Parser *P)
{
    // The node's token is the `decltree` keyword. The tree and base name tokens are kept for the
    // first two children.
    vez_SyntaxNode *node = vez_ParseNewNode(P, NODE_DECLTREE, P->tok);
    vez_ParseAdvance(P);
    const char *tree = P->tok;
    if (vez_ParseKind(P) != VEZ_TOK_NAME)
        return vez_ParseFail(P, 0, kDecltreeForm, vez_ParseLine(P));
    vez_ParseAdvance(P);
    if (vez_ParseKind(P) != ':')
        return vez_ParseFail(P, 0, kDecltreeForm, vez_ParseLine(P));
    vez_ParseAdvance(P);
    const char *base = P->tok;
    if (vez_ParseKind(P) != VEZ_TOK_NAME)
        return vez_ParseFail(P, 0, kDecltreeForm, vez_ParseLine(P));
    vez_ParseAdvance(P);
    if (vez_ParseKind(P) != '{')
        return vez_ParseFail(P, 0, kDecltreeForm, vez_ParseLine(P));
    vez_ParseAdvance(P);
    vez_ChildAppender items(node);
    items.add(vez_ParseNewNode(P, NODE_IDENT, tree));
    items.add(vez_ParseNewNode(P, NODE_IDENT, base));
    // The items stay one flat list; the counter tracks the open braces.
    for (int64_t open = 1;;) {
        const char *token = P->tok;
        // Only the end token can end the loop early. It is reached when braces are left
        // unbalanced.
        if (vez_ParseKind(P) == VEZ_TOK_END)
            return vez_ParseFailEnd(P);
        if (vez_ParseKind(P) == '}') {
            vez_ParseAdvance(P);
            // Nested '}' become NODE_TREE_CLOSE items, and the outermost '}' ends the tree without
            // one. Example: `{ a = 1; b(2) { c = 3; } }` gives children: tree, base, a, b, OPEN,
            // c, CLOSE.
            if (--open == 0)
                return node;
            items.add(vez_ParseNewNode(P, NODE_TREE_CLOSE, token));
            continue;
        }
        if (vez_ParseKind(P) != VEZ_TOK_NAME)
            return vez_ParseFail(P, 0, "[line %d] expected key identifier in 'decltree'", vez_ParseLine(P));
        vez_SyntaxNode *key = vez_ParseNewNode(P, NODE_IDENT, token);
        vez_ParseAdvance(P);
        if (vez_ParseKind(P) == VEZ_TOK_SET) {
            vez_ParseAdvance(P);
            // A `key = expr ;` item: the expression is the key's child and the ';' is consumed
            // after it.
            if (!(key->child = vez_ParseExpression(P, ";")))
                return nullptr;
            vez_ParseAdvance(P);
            items.add(key);
            continue;
        }
        if (vez_ParseKind(P) == '(') {
            // Arguments become the key's child. parseTreeArgs leaves the current token at the '{'
            // that opens the subnode.
            if (!(key->child = parseTreeArgs(P)))
                return nullptr;
        } else if (vez_ParseKind(P) != '{') {
            return vez_ParseFail(P, 0, "[line %d] expected '=', '(' or '{' after key identifier in 'decltree'",
                                 vez_ParseLine(P));
        }
        items.add(key);
        // The open marker carries the '{' token. The counter then records one more brace to close.
        items.add(vez_ParseNewNode(P, NODE_TREE_OPEN, P->tok));
        vez_ParseAdvance(P);
        ++open;
    }
}
