// Expressions: collecting the working list of items (constants, names,
// operators, groups, dict and map literals, function literals), comma
// lists and variable lists. Reducing the items to a tree is vez_parse_split.
#include <cstring>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/compiler/vez_parse_internal.h"

namespace {

bool isCloser(const char *closers, uint8_t kind)
{
    // Kind 0 is excluded because strchr also matches the string's terminating NUL. Without this
    // check, kind 0 would count as a closer for every `closers` string.
    return kind != 0 && std::strchr(closers, static_cast<char>(kind)) != nullptr;
}

// The working list: item pointers in a growable buffer freed on every exit.
struct ItemList {
    vez_Context *C;
    vez_MemBuf buf{};
    explicit ItemList(vez_Context *context) : C(context) {}
    ~ItemList() { vez_MemBufFree(&buf, C); }
    // Copying is deleted because both copies would free the same buffer in their destructors.
    ItemList(const ItemList &) = delete;
    ItemList &operator=(const ItemList &) = delete;
    // Appends the pointer value itself (sizeof node bytes), so the buffer holds a packed array of
    // node pointers.
    void push(vez_SyntaxNode *node) { vez_MemBufAppend(&buf, C, &node, sizeof node); }
    size_t count() const { return static_cast<size_t>(buf.size / sizeof(vez_SyntaxNode *)); }
    vez_SyntaxNode **items() { return reinterpret_cast<vez_SyntaxNode **>(buf.data); }
};

// ( ... ) or [ ... ]: comma-separated expressions. A trailing comma is
// allowed unless the group is a call's or an index's argument list.
vez_SyntaxNode *parseGroup(vez_Parser *P)
{
    const bool paren = vez_ParseKind(P) == '(';
    const uint8_t closer = paren ? ')' : ']';
    const char *closers = paren ? ",)" : ",]";
    // A null `prev` (the first token of a token list) gives kind 0, which counts as "not after a
    // name or bracket".
    const uint8_t before = P->prev ? vez_TokenKind(P->prev) : 0;
    // A group right after a name, ')' or ']' is a call's or an index's argument list, and there a
    // trailing comma is rejected. Example: `(a, b,)` ends cleanly. `f(a,)` reaches ')' after the
    // comma with `trailingComma` false and reports "Empty expression found".
    const bool trailingComma = before != VEZ_TOK_NAME && before != ')' && before != ']';
    // '(' yields NODE_EXPR_LIST and '[' yields NODE_ARRAY. Either way the node's token is the
    // opening bracket.
    vez_SyntaxNode *group = vez_ParseNewNode(P, paren ? NODE_EXPR_LIST : NODE_ARRAY, P->tok);
    vez_ParseAdvance(P);
    vez_ChildAppender children(group);
    while (vez_ParseKind(P) != closer) {
        // Each element stops at a comma or at this group's closer. Brackets nested inside an
        // element are consumed whole by their own parseGroup/parseDict call.
        vez_SyntaxNode *item = vez_ParseExpression(P, closers);
        if (!item)
            return nullptr;
        children.add(item);
        if (vez_ParseKind(P) == ',') {
            vez_ParseAdvance(P);
            if (vez_ParseKind(P) == closer && trailingComma)
                break;
            if (vez_ParseKind(P) == closer)
                return vez_ParseFail(P, 0, "[line %d] Empty expression found", vez_ParseLine(P));
        } else if (vez_ParseKind(P) != closer) {
            return vez_ParseFail(P, 0, "[line %d] Expected ',' or '%c'", vez_ParseLine(P), closer);
        }
    }
    // Consumes the closer. For `()` or `[]` the loop never runs and the group has no children.
    vez_ParseAdvance(P);
    return group;
}

// { key = value, name, "s" = value, [expr] = value } and map{ ... }.
vez_SyntaxNode *parseDict(vez_Parser *P, uint32_t kind)
{
    // parseDict takes its own nesting level. parseGroup has none, but each of its elements goes
    // through vez_ParseExpression, which counts one.
    vez_ParseDepth depth(P);
    if (!depth.ok)
        return nullptr;
    vez_SyntaxNode *dict = vez_ParseNewNode(P, kind, P->tok);
    vez_ParseAdvance(P);
    vez_ChildAppender entries(dict);
    while (vez_ParseKind(P) != '}') {
        const uint8_t keyKind = vez_ParseKind(P);
        vez_SyntaxNode *key;
        if (keyKind == VEZ_TOK_END)
            return vez_ParseFailEnd(P);
        // Names, keywords and string tokens all become a NODE_NAME key carrying the token as
        // written.
        if (keyKind == VEZ_TOK_NAME || keyKind == VEZ_TOK_KEYWORD || keyKind == VEZ_TOK_STRING) {
            key = vez_ParseNewNode(P, NODE_NAME, P->tok);
            vez_ParseAdvance(P);
        } else if (keyKind == '[') {
            vez_ParseAdvance(P);
            if (!(key = vez_ParseExpression(P, "]")))
                return nullptr;
            // Skips the ']' without checking it. The expression can only stop at ']', since
            // parseItem fails on the end token.
            vez_ParseAdvance(P);
        } else {
            return vez_ParseFail(P, 0, "[line %d] expected key identifier, string or '[' in dictionary expression",
                                 vez_ParseLine(P));
        }
        // Only name and keyword keys may use the `{ a }` shorthand. String and bracketed keys must
        // be followed by '='.
        const bool nameKey = keyKind == VEZ_TOK_NAME || keyKind == VEZ_TOK_KEYWORD;
        vez_SyntaxNode *value;
        if (vez_ParseKind(P) == VEZ_TOK_SET) {
            vez_ParseAdvance(P);
            if (!(value = vez_ParseExpression(P, ",}")))
                return nullptr;
        } else if (nameKey && (vez_ParseKind(P) == ',' || vez_ParseKind(P) == '}')) {
            // { a } stands for { a = a }.
            value = vez_ParseNewNode(P, keyKind == VEZ_TOK_NAME ? NODE_IDENT : NODE_KEYWORD, key->token);
        } else if (!nameKey) {
            // A string or `[expr]` key that has no '=' after it.
            return vez_ParseFail(P, 0,
                                 "[line %d] Expected '=' in dictionary expression / missing closing bracket before '{'",
                                 vez_ParseLine(P));
        } else {
            return vez_ParseFail(P, 0, "[line %d] Expected '=', ',' or '}' after dictionary key", vez_ParseLine(P));
        }
        // Key and value go in as consecutive children, so the children alternate key, value. A
        // dict with n entries has 2n children.
        entries.add(key);
        entries.add(value);
        // After each entry the current token is ',' or '}'. Consuming the comma here lets `{ a =
        // 1, }` end cleanly.
        if (vez_ParseKind(P) == ',')
            vez_ParseAdvance(P);
    }
    // Consumes the closing '}'.
    vez_ParseAdvance(P);
    return dict;
}

// One item of the working list, or null on an error.
vez_SyntaxNode *parseItem(vez_Parser *P)
{
    const char *token = P->tok;
    const uint8_t kind = vez_TokenKind(token);
    switch (kind) {
    case VEZ_TOK_END:
        return vez_ParseFailEnd(P);
    case VEZ_TOK_STRING: {
        vez_SyntaxNode *node = vez_ParseNewNode(P, NODE_CONST, token);
        vez_ParseAdvance(P);
        // The check looks at the token after the string, so only a name token spelled `c` directly
        // following the string makes a character literal.
        if (vez_TokenIs(P->tok, VEZ_TOK_NAME, "c")) {
            // A character literal: "x"c.
            if (vez_TokenStringLength(token) != 1)
                return vez_ParseFail(P, 0, "[line %d] expected 1 character in character literal",
                                     vez_TokenLine(token));
            // Consumes the `c`. The node keeps the string token, so `"x"c` is a NODE_CONST of the
            // string "x".
            vez_ParseAdvance(P);
        }
        return node;
    }
    case VEZ_TOK_INT:
    case VEZ_TOK_PTR:
    case VEZ_TOK_REAL:
        // The token was saved before advancing, so the node still refers to the number token.
        vez_ParseAdvance(P);
        return vez_ParseNewNode(P, NODE_CONST, token);
    case VEZ_TOK_NAME:
        vez_ParseAdvance(P);
        // `map` becomes a map literal only when '{' follows it. Otherwise it is an ordinary
        // identifier, so a variable can be named map.
        if (vez_TokenIs(token, VEZ_TOK_NAME, "map") && vez_ParseKind(P) == '{')
            return parseDict(P, NODE_MAP);
        return vez_ParseNewNode(P, NODE_IDENT, token);
    case VEZ_TOK_KEYWORD:
        // The `function` keyword is not consumed here, because vez_ParseFunction expects it as the
        // current token.
        if (vez_TokenIs(token, VEZ_TOK_KEYWORD, "function"))
            return vez_ParseFunction(P, VEZ_FUNC_EXPRESSION, nullptr);
        vez_ParseAdvance(P);
        return vez_ParseNewNode(P, NODE_KEYWORD, token);
    case '(':
    case '[':
        return parseGroup(P);
    case '{':
        return parseDict(P, NODE_DICT);
    case ')': case ']': case '}': case ',': case ';': case ':': case '#': case '\\':
        // Stray punctuation also sets VEZ_CTX_STOP_AT_ONCE, so vez_ParseStatements stops at the
        // end of the current statement.
        return vez_ParseFail(P, VEZ_CTX_STOP_AT_ONCE, "[line %d] Unexpected token '%c' found!", vez_TokenLine(token),
                             kind);
    default:
        // Operators become NODE_OPERATOR items in the flat list. Their precedence and arity are
        // resolved only by vez_ParseSplit.
        if (vez_IsOperatorToken(kind)) {
            vez_ParseAdvance(P);
            return vez_ParseNewNode(P, NODE_OPERATOR, token);
        }
        return vez_ParseFail(P, VEZ_CTX_STOP_AT_ONCE, "[line %d] INTERNAL ERROR in parse_exp: unknown token found!",
                             vez_TokenLine(token));
    }
}

} // namespace

vez_SyntaxNode *vez_ParseExpression(vez_Parser *P, const char *closers)
{
    // Each bracket level adds one level through this guard, because parseGroup and parseDict call
    // back into this function for their contents.
    vez_ParseDepth depth(P);
    if (!depth.ok)
        return nullptr;
    // The keyword is looked up a second time only to choose between NODE_VAR_LIST and
    // NODE_GLOBAL_LIST. The variable list takes over the same closers.
    if (vez_ParseIsKeyword(P, "var") || vez_ParseIsKeyword(P, "global")) {
        uint32_t kind = vez_ParseIsKeyword(P, "var") ? NODE_VAR_LIST : NODE_GLOBAL_LIST;
        vez_ParseAdvance(P);
        return vez_ParseVarList(P, closers, kind);
    }
    ItemList items(P->C);
    // Items are gathered only until a closer at this bracket level. Commas inside nested groups
    // never end the expression, because those groups are consumed whole.
    while (!isCloser(closers, vez_ParseKind(P))) {
        vez_SyntaxNode *item = parseItem(P);
        if (!item)
            return nullptr;
        items.push(item);
    }
    if (items.count() == 0)
        return vez_ParseFail(P, 0, "[line %d] Empty expression found", vez_ParseLine(P));
    // The list holds only pointers to arena nodes. The buffer is freed by the ItemList destructor
    // after vez_ParseSplit returns, and the tree it built survives.
    return vez_ParseSplit(P, items.items(), 0, items.count());
}

vez_SyntaxNode *vez_ParseList(vez_Parser *P, uint8_t closer, const char *listToken)
{
    vez_SyntaxNode *list = vez_ParseNewNode(P, NODE_EXPR_LIST, listToken);
    // An immediate closer gives an empty list. As in every return path here, the closer is left
    // unconsumed.
    if (vez_ParseKind(P) == closer)
        return list;
    // The closers string stops each element at a comma or at `closer`.
    const char closers[3] = {',', static_cast<char>(closer), 0};
    vez_ChildAppender children(list);
    for (;;) {
        vez_SyntaxNode *item = vez_ParseExpression(P, closers);
        if (!item)
            return nullptr;
        children.add(item);
        // No trailing comma is allowed. With `a, ;` the next call finds ';' at once and reports
        // "Empty expression found".
        if (vez_ParseKind(P) == ',') {
            vez_ParseAdvance(P);
            continue;
        }
        if (vez_ParseKind(P) == closer)
            return list;
        return vez_ParseFail(P, 0, "[line %d] Expected ',' or '%c'", vez_ParseLine(P), closer);
    }
}

vez_SyntaxNode *vez_ParseVarList(vez_Parser *P, const char *closers, uint32_t kind)
{
    char close = 0;
    // `close` is the first closer other than ','. Example: ",)" gives ')' and ";" gives ';'.
    // Closers made only of commas leave it 0, and the list can then end only in an error.
    for (const char *c = closers; *c && !close; ++c)
        if (*c != ',')
            close = *c;
    const char itemClosers[3] = {',', close, 0};
    vez_SyntaxNode *list = vez_ParseNewNode(P, kind, nullptr);
    vez_ChildAppender names(list);
    for (;;) {
        if (vez_ParseKind(P) == VEZ_TOK_END)
            return vez_ParseFailEnd(P);
        if (vez_ParseKind(P) != VEZ_TOK_NAME)
            return vez_ParseFail(P, 0, "[line %d] Expected identifier in variable list", vez_ParseLine(P));
        // Each variable is a NODE_NAME whose optional child is its initializer.
        vez_SyntaxNode *name = vez_ParseNewNode(P, NODE_NAME, P->tok);
        vez_ParseAdvance(P);
        if (vez_ParseKind(P) == VEZ_TOK_SET) {
            vez_ParseAdvance(P);
            // The initializer stops at a comma or at the list's own closer, so `var a = 1, b;`
            // yields two names.
            if (!(name->child = vez_ParseExpression(P, itemClosers)))
                return nullptr;
        }
        names.add(name);
        if (vez_ParseKind(P) == ',') {
            vez_ParseAdvance(P);
            continue;
        }
        if (close && vez_ParseKind(P) == static_cast<uint8_t>(close))
            return list;
        // Any token other than ',' or the closer, after a name or initializer, is reported as the
        // end-of-code error.
        return vez_ParseFailEnd(P);
    }
}
