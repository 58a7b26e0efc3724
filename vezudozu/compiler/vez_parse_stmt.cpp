// Statements: control flow, loops, blocks and the statements recognised by
// an identifier's text (print, include, class, join).
#include "vezudozu/compiler/vez_parse_internal.h"

namespace {

// Consumes the expected punctuation or reports "Unexpected end of code".
bool expectEnd(vez_Parser *P, uint8_t kind)
{
    // On a mismatch this reports the failure through vez_ParseFailEnd and leaves the token
    // unconsumed, and the caller then returns null. On a match it steps past the punctuation.
    if (vez_ParseKind(P) != kind) {
        vez_ParseFailEnd(P);
        return false;
    }
    vez_ParseAdvance(P);
    return true;
}

// '(' expression ')' after if/while; the current token is the '('.
vez_SyntaxNode *parseCondition(vez_Parser *P, const char *missingParen)
{
    // The missingParen format gets the current line and is used only for the '(' check. Errors
    // inside the parenthesised expression are reported by vez_ParseExpression itself.
    if (vez_ParseKind(P) != '(')
        return vez_ParseFail(P, 0, missingParen, vez_ParseLine(P));
    vez_ParseAdvance(P);
    vez_SyntaxNode *condition = vez_ParseExpression(P, ")");
    if (!condition)
        return nullptr;
    vez_ParseAdvance(P);  // ')'
    return condition;
}

// Children are appended in the order a, b, c, d, and null ones are skipped. An if without else
// therefore gets just two children, and callers can pass optional parts without checking them.
vez_SyntaxNode *withChildren(vez_SyntaxNode *node, vez_SyntaxNode *a, vez_SyntaxNode *b,
                             vez_SyntaxNode *c = nullptr, vez_SyntaxNode *d = nullptr)
{
    vez_SyntaxNode *list[4] = {a, b, c, d};
    vez_ChildAppender children(node);
    for (vez_SyntaxNode *child : list)
        if (child)
            children.add(child);
    return node;
}

vez_SyntaxNode *parseIf(vez_Parser *P)
{
    // The keyword token is saved before advancing so that the NODE_IF node points at 'if' for line
    // reporting.
    const char *token = P->tok;
    vez_ParseAdvance(P);
    vez_SyntaxNode *condition = parseCondition(P, "[line %d] Expected '(' after 'if'");
    if (!condition)
        return nullptr;
    vez_SyntaxNode *then = vez_ParseSingleStatement(P);
    if (!then)
        return nullptr;
    vez_SyntaxNode *otherwise = nullptr;
    // The then-branch is parsed first, and a nested if inside it checks for its own else. So an
    // else binds to the nearest if: in `if (a) if (b) x; else y;` the else belongs to the inner
    // if.
    if (vez_ParseIsKeyword(P, "else")) {
        vez_ParseAdvance(P);
        if (!(otherwise = vez_ParseSingleStatement(P)))
            return nullptr;
    }
    return withChildren(vez_ParseNewNode(P, NODE_IF, token), condition, then, otherwise);
}

vez_SyntaxNode *parseWhile(vez_Parser *P)
{
    const char *token = P->tok;
    vez_ParseAdvance(P);
    vez_SyntaxNode *condition = parseCondition(P, "[line %d] Expected '(' after 'while'");
    if (!condition)
        return nullptr;
    // The body is one statement, which may be a '{' block; vez_ParseSingleStatement wraps several
    // sibling nodes in a block.
    vez_SyntaxNode *body = vez_ParseSingleStatement(P);
    if (!body)
        return nullptr;
    return withChildren(vez_ParseNewNode(P, NODE_WHILE, token), condition, body);
}

// do stmt while ( expr ), with no ';' needed after it.
vez_SyntaxNode *parseDoWhile(vez_Parser *P)
{
    const char *token = P->tok;
    vez_ParseAdvance(P);
    // The body is parsed before the condition, but the children are stored as condition then body,
    // the same order as NODE_WHILE.
    vez_SyntaxNode *body = vez_ParseSingleStatement(P);
    if (!body)
        return nullptr;
    if (!vez_ParseIsKeyword(P, "while"))
        return vez_ParseFail(P, 0, "[line %d] Expected 'while' after statement in do/while", vez_ParseLine(P));
    vez_ParseAdvance(P);
    // The statement ends at the condition's ')'; no ';' is consumed after it.
    vez_SyntaxNode *condition = parseCondition(P, "[line %d] Expected '(' after 'while'");
    if (!condition)
        return nullptr;
    return withChildren(vez_ParseNewNode(P, NODE_DO_WHILE, token), condition, body);
}

// for name : ( x [, y [, z]] ) stmt, or for name :. ( ... ) stmt.
vez_SyntaxNode *parseNumericFor(vez_Parser *P, const char *forToken)
{
    // This is entered with the loop variable's name as the current token, so the variable node
    // points at it.
    vez_SyntaxNode *variable = vez_ParseNewNode(P, NODE_IDENT, P->tok);
    vez_ParseAdvance(P);
    if (vez_ParseKind(P) != ':')
        return vez_ParseFail(P, 0, "[line %d] Expected ':' after identifier in 'numeric for'", vez_ParseLine(P));
    vez_ParseAdvance(P);
    uint32_t kind = NODE_NUMERIC_FOR;
    // After ':', a following member token ('.') picks the real variant, written `:.`.
    if (vez_ParseKind(P) == VEZ_TOK_MEMBER) {
        kind = NODE_NUMERIC_FOR_REAL;
        vez_ParseAdvance(P);
    }
    if (vez_ParseKind(P) != '(')
        return vez_ParseFail(P, 0, "[line %d] Expected '(' after ':'/':.' in 'numeric for'", vez_ParseLine(P));
    const char *paren = P->tok;
    vez_ParseAdvance(P);
    vez_SyntaxNode *values = vez_ParseList(P, ')', paren);
    if (!values)
        return nullptr;
    // The values are counted and 1 to 3 are accepted. For example, `for i : (1, 10, 2)` counts 3
    // and passes, while an empty `()` counts 0 and fails.
    int count = 0;
    for (vez_SyntaxNode *v = values->child; v; v = v->next)
        ++count;
    if (count < 1 || count > 3)
        return vez_ParseFail(P, 0, "[line %d] Expected 1-3 values in 'numeric for'", vez_ParseLine(P));
    vez_ParseAdvance(P);  // ')'
    vez_SyntaxNode *body = vez_ParseSingleStatement(P);
    if (!body)
        return nullptr;
    return withChildren(vez_ParseNewNode(P, kind, forToken), variable, values, body);
}

vez_SyntaxNode *parseFor(vez_Parser *P)
{
    const char *token = P->tok;
    vez_ParseAdvance(P);
    // A name right after 'for' selects the numeric form; otherwise a C-style header in parentheses
    // is required.
    if (vez_ParseKind(P) == VEZ_TOK_NAME)
        return parseNumericFor(P, token);
    if (vez_ParseKind(P) != '(')
        return vez_ParseFail(P, 0, "[line %d] Expected '(' or identifier after 'for'", vez_ParseLine(P));
    vez_ParseAdvance(P);
    vez_SyntaxNode *parts[3];
    // The three parts are the init, condition and increment lists. Each vez_ParseList call stops
    // at its own closer, and the advance that follows consumes that ';' or ')'.
    const uint8_t closers[3] = {';', ';', ')'};
    for (int i = 0; i < 3; ++i) {
        if (!(parts[i] = vez_ParseList(P, closers[i], P->tok)))
            return nullptr;
        vez_ParseAdvance(P);
    }
    vez_SyntaxNode *body = vez_ParseSingleStatement(P);
    if (!body)
        return nullptr;
    return withChildren(vez_ParseNewNode(P, NODE_FOR, token), parts[0], parts[1], parts[2], body);
}

// foreach ( v : list ), ( k, v : list ) or ( k, : list ), then the body.
vez_SyntaxNode *parseForeach(vez_Parser *P)
{
    const char *token = P->tok;
    vez_ParseAdvance(P);
    if (vez_ParseKind(P) != '(')
        return vez_ParseFail(P, 0, "[line %d] Expected '(' after 'foreach'", vez_ParseLine(P));
    vez_ParseAdvance(P);
    if (vez_ParseKind(P) != VEZ_TOK_NAME)
        return vez_ParseFail(P, 0, "[line %d] Expected identifier after '(' in 'foreach'", vez_ParseLine(P));
    const char *first = P->tok;
    vez_ParseAdvance(P);
    vez_SyntaxNode *key;
    vez_SyntaxNode *value;
    // With one name followed by ':', the name is the value. The key becomes a tokenless, childless
    // NODE_LIST, the absent slot that the dump prints as "_".
    if (vez_ParseKind(P) == ':') {
        key = vez_ParseNewNode(P, NODE_LIST, nullptr);
        value = vez_ParseNewNode(P, NODE_IDENT, first);
    } else if (vez_ParseKind(P) == ',') {
        vez_ParseAdvance(P);
        key = vez_ParseNewNode(P, NODE_IDENT, first);
        if (vez_ParseKind(P) == VEZ_TOK_NAME) {
            value = vez_ParseNewNode(P, NODE_IDENT, P->tok);
            vez_ParseAdvance(P);
            if (vez_ParseKind(P) != ':')
                return vez_ParseFail(P, 0, "[line %d] Expected ':' after identifier #2 or ',' in 'foreach'",
                                     vez_ParseLine(P));
        } else if (vez_ParseKind(P) == ':') {
            // `foreach (k, : list)` keeps the key and leaves the value as an absent slot. Every
            // branch that does not fail yields a NODE_FOREACH with exactly four children.
            value = vez_ParseNewNode(P, NODE_LIST, nullptr);
        } else {
            return vez_ParseFail(P, 0, "[line %d] Expected identifier or ':' after ',' in 'foreach'",
                                 vez_ParseLine(P));
        }
    } else {
        return vez_ParseFail(P, 0, "[line %d] Expected ':' or ',' after identifier in 'foreach'", vez_ParseLine(P));
    }
    vez_ParseAdvance(P);  // ':'
    // The iterated expressions are parsed up to ')', and the next advance consumes it.
    vez_SyntaxNode *list = vez_ParseList(P, ')', P->tok);
    if (!list)
        return nullptr;
    vez_ParseAdvance(P);
    vez_SyntaxNode *body = vez_ParseSingleStatement(P);
    if (!body)
        return nullptr;
    return withChildren(vez_ParseNewNode(P, NODE_FOREACH, token), key, value, list, body);
}

// break [level] ; / continue [level] ;
vez_SyntaxNode *parseLoopJump(vez_Parser *P, uint32_t kind, const char *badLevel)
{
    // The node's token is the keyword. A level is not stored as a child: it stays as the token
    // right after the keyword, where the dump reads it.
    vez_SyntaxNode *node = vez_ParseNewNode(P, kind, P->tok);
    vez_ParseAdvance(P);
    if (vez_ParseKind(P) == VEZ_TOK_INT) {
        int64_t level = vez_TokenInt(P->tok);
        // The level must be between 1 and 255. `break 2;` is accepted and `continue 0;` fails.
        if (level < 1 || level > 255)
            return vez_ParseFail(P, 0, badLevel, vez_ParseLine(P));
        vez_ParseAdvance(P);
    }
    return expectEnd(P, ';') ? node : nullptr;
}

vez_SyntaxNode *parseReturn(vez_Parser *P)
{
    // The advance comes first, so NODE_RETURN points at the first token after 'return' (for
    // `return;` that is the ';'), not at the keyword.
    vez_ParseAdvance(P);
    vez_SyntaxNode *node = vez_ParseNewNode(P, NODE_RETURN, P->tok);
    vez_SyntaxNode *list = vez_ParseList(P, ';', P->tok);
    if (!list)
        return nullptr;
    vez_ParseAdvance(P);
    // The values are moved directly under the return node and the list node is dropped. A list
    // without children leaves the return childless.
    node->child = list->child;
    return node;
}

vez_SyntaxNode *parseDefer(vez_Parser *P)
{
    vez_SyntaxNode *node = vez_ParseNewNode(P, NODE_DEFER, P->tok);
    vez_ParseAdvance(P);
    // The deferred part is a single statement, so it can be a block.
    if (!(node->child = vez_ParseSingleStatement(P)))
        return nullptr;
    return node;
}

// var ... ; and global ... ;
vez_SyntaxNode *parseDeclaration(vez_Parser *P)
{
    // The 'var'/'global' keyword is not consumed here; it goes to vez_ParseExpression along with
    // the rest, and parsing stops at ';'. expectEnd then consumes that ';' or reports the end of
    // code.
    vez_SyntaxNode *list = vez_ParseExpression(P, ";");
    if (!list)
        return nullptr;
    return expectEnd(P, ';') ? list : nullptr;
}

// print a, b; (also println and yield): a call with the list as arguments.
vez_SyntaxNode *parsePrint(vez_Parser *P)
{
    const char *name = P->tok;
    vez_ParseAdvance(P);
    vez_SyntaxNode *args = vez_ParseList(P, ';', P->tok);
    if (!args)
        return nullptr;
    vez_ParseAdvance(P);
    // The statement's name token serves as both the call token and the callee identifier. So
    // `println a, b;` builds a NODE_CALL whose children are an ident println and the parsed list.
    return withChildren(vez_ParseNewNode(P, NODE_CALL, name), vez_ParseNewNode(P, NODE_IDENT, name), args);
}

// include a, b; : a block of include(a); include(b);
vez_SyntaxNode *parseInclude(vez_Parser *P)
{
    const char *name = P->tok;
    vez_ParseAdvance(P);
    vez_SyntaxNode *items = vez_ParseList(P, ';', P->tok);
    if (!items)
        return nullptr;
    vez_ParseAdvance(P);
    // The block and every generated node point at the 'include' token, so errors in the expansion
    // report that line.
    vez_SyntaxNode *block = vez_ParseNewNode(P, NODE_BLOCK, name);
    vez_ChildAppender calls(block);
    for (vez_SyntaxNode *item = items->child; item;) {
        // The next item is saved before next is cleared, because clearing it first would end the
        // walk. Each item then becomes the only argument of its own call, so `include a, b;` gives
        // a block with two calls, and an empty list gives an empty block.
        vez_SyntaxNode *following = item->next;
        item->next = nullptr;
        vez_SyntaxNode *args = vez_ParseNewNode(P, NODE_EXPR_LIST, name);
        args->child = item;
        calls.add(withChildren(vez_ParseNewNode(P, NODE_CALL, name), vez_ParseNewNode(P, NODE_IDENT, name), args));
        item = following;
    }
    return block;
}

// An expression list statement: list ;
vez_SyntaxNode *parseExpressionStatement(vez_Parser *P)
{
    vez_SyntaxNode *list = vez_ParseList(P, ';', P->tok);
    if (!list)
        return nullptr;
    vez_ParseAdvance(P);
    return list;
}

vez_SyntaxNode *parseKeywordStatement(vez_Parser *P, bool *handled)
{
    *handled = true;
    if (vez_ParseIsKeyword(P, "if"))
        return parseIf(P);
    // A valid else is consumed inside parseIf. One reaching this point has no if before it.
    if (vez_ParseIsKeyword(P, "else"))
        return vez_ParseFail(P, 0, "[line %d] Found 'else' without matching 'if'", vez_ParseLine(P));
    if (vez_ParseIsKeyword(P, "while"))
        return parseWhile(P);
    if (vez_ParseIsKeyword(P, "do"))
        return parseDoWhile(P);
    if (vez_ParseIsKeyword(P, "for"))
        return parseFor(P);
    if (vez_ParseIsKeyword(P, "foreach"))
        return parseForeach(P);
    if (vez_ParseIsKeyword(P, "break"))
        return parseLoopJump(P, NODE_BREAK, "[line %d] Invalid break level (can be between 1 and 255)");
    if (vez_ParseIsKeyword(P, "continue"))
        return parseLoopJump(P, NODE_CONTINUE, "[line %d] Invalid continue level (can be between 1 and 255)");
    if (vez_ParseIsKeyword(P, "function"))
        return vez_ParseFunction(P, VEZ_FUNC_STATEMENT, nullptr);
    if (vez_ParseIsKeyword(P, "return"))
        return parseReturn(P);
    if (vez_ParseIsKeyword(P, "var") || vez_ParseIsKeyword(P, "global"))
        return parseDeclaration(P);
    if (vez_ParseIsKeyword(P, "defer"))
        return parseDefer(P);
    if (vez_ParseIsKeyword(P, "decltree"))
        return vez_ParseDecltree(P);
    *handled = false;
    return nullptr;
}

// Statements named by an identifier that is not called: class, print,
// println, yield, include, join.
vez_SyntaxNode *parseNamedStatement(vez_Parser *P, bool *handled)
{
    *handled = false;
    // A name followed by '(' is an ordinary call such as `print(x);`. These names are statements
    // only when not called, so handled stays false and the expression parser takes them.
    if (vez_TokenKind(vez_NextToken(P->tok)) == '(')
        return nullptr;
    *handled = true;
    if (vez_TokenIs(P->tok, VEZ_TOK_NAME, "class"))
        return vez_ParseClass(P);
    if (vez_TokenIs(P->tok, VEZ_TOK_NAME, "print") || vez_TokenIs(P->tok, VEZ_TOK_NAME, "println") ||
        vez_TokenIs(P->tok, VEZ_TOK_NAME, "yield"))
        return parsePrint(P);
    if (vez_TokenIs(P->tok, VEZ_TOK_NAME, "include"))
        return parseInclude(P);
    if (vez_TokenIs(P->tok, VEZ_TOK_NAME, "join"))
        return vez_ParseJoin(P);
    *handled = false;
    return nullptr;
}

} // namespace

vez_SyntaxNode *vez_ParseBlock(vez_Parser *P)
{
    // The caller must have '{' as the current token. Statements are collected into the block until
    // '}', which the next advance consumes.
    vez_ParseAdvance(P);  // '{'
    vez_SyntaxNode *block = vez_ParseNewNode(P, NODE_BLOCK, nullptr);
    if (!vez_ParseStatements(P, block, '}'))
        return nullptr;
    vez_ParseAdvance(P);
    return block;
}

vez_SyntaxNode *vez_ParseStatement(vez_Parser *P)
{
    // The depth guard counts this statement's nesting; if it reports not ok, parsing stops with
    // null.
    vez_ParseDepth depth(P);
    if (!depth.ok)
        return nullptr;
    bool handled = false;
    vez_SyntaxNode *node = nullptr;
    switch (vez_ParseKind(P)) {
    case VEZ_TOK_KEYWORD:
        node = parseKeywordStatement(P, &handled);
        break;
    case VEZ_TOK_NAME:
        node = parseNamedStatement(P, &handled);
        break;
    case '{':
        return vez_ParseBlock(P);
    // A lone ';' becomes an empty NODE_EXPR_LIST, so empty statements still produce a node.
    case ';': {
        vez_SyntaxNode *empty = vez_ParseNewNode(P, NODE_EXPR_LIST, P->tok);
        vez_ParseAdvance(P);
        return empty;
    }
    default:
        break;
    }
    // Names and keywords that no handler claimed fall through to expression parsing, as do all
    // other tokens.
    return handled ? node : parseExpressionStatement(P);
}

vez_SyntaxNode *vez_ParseSingleStatement(vez_Parser *P)
{
    vez_SyntaxNode *node = vez_ParseStatement(P);
    // A statement can come back as a chain of siblings. Wrapping the chain in a block keeps each
    // if, while or for slot at a single node.
    if (!node || !node->next)
        return node;
    // Several joined files in one branch: keep them together.
    vez_SyntaxNode *block = vez_ParseNewNode(P, NODE_BLOCK, nullptr);
    block->child = node;
    return block;
}
