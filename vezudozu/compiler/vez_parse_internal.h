// The parser's working state and the pieces its source files share.
#pragma once

#include <cstddef>

#include "vezudozu/compiler/vez_syntax.h"

struct vez_Parser {
    vez_Context *C;
    vez_NodeArena *head;     // first block: returned, holds the root
    vez_NodeArena *current;  // block nodes are taken from
    vez_NodeArena *tail;     // last block of the chain
    const char *tok;         // current token
    const char *prev;        // the token before it, or null
    int depth;               // nesting, bounded by VEZ_MAX_PARSE_DEPTH
};

// A new node with no siblings and no children.
vez_SyntaxNode *vez_ParseNewNode(vez_Parser *P, uint32_t kind, const char *token);
// Appends a block of `bytes` bytes (not nodes) to the arena chain, for the
// token lists of joined files; returns where the bytes go.
char *vez_ParseArenaBytes(vez_Parser *P, size_t bytes);

// Reports a compile error (the format carries its own "[line %d] "), sets
// the compile-error flag and `extraFlags`; returns null for `return`.
std::nullptr_t vez_ParseFail(vez_Parser *P, uint32_t extraFlags, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// For functions that report failure as false.
inline bool vez_ParseFailed(std::nullptr_t) { return false; }
// The "Unexpected end of code" error (it has no line).
std::nullptr_t vez_ParseFailEnd(vez_Parser *P);

inline uint8_t vez_ParseKind(const vez_Parser *P) { return vez_TokenKind(P->tok); }
inline int vez_ParseLine(const vez_Parser *P) { return vez_TokenLine(P->tok); }
inline void vez_ParseAdvance(vez_Parser *P)
{
    if (vez_TokenKind(P->tok) != VEZ_TOK_END) {
        P->prev = P->tok;
        P->tok = vez_NextToken(P->tok);
    }
}
inline bool vez_ParseIsKeyword(const vez_Parser *P, const char *text)
{
    return vez_TokenIs(P->tok, VEZ_TOK_KEYWORD, text);
}

// One nesting level for the lifetime of the guard; `ok` is false (and the
// error reported) when the limit is passed.
struct vez_ParseDepth {
    vez_Parser *P;
    bool ok;
    explicit vez_ParseDepth(vez_Parser *parser);
    ~vez_ParseDepth() { --P->depth; }
    vez_ParseDepth(const vez_ParseDepth &) = delete;
    vez_ParseDepth &operator=(const vez_ParseDepth &) = delete;
};

// Appends children to a node while remembering the last one.
struct vez_ChildAppender {
    vez_SyntaxNode *parent;
    vez_SyntaxNode *last;
    explicit vez_ChildAppender(vez_SyntaxNode *node) : parent(node), last(node->child)
    {
        while (last && last->next)
            last = last->next;
    }
    // Appends a node together with the siblings chained after it.
    void add(vez_SyntaxNode *node)
    {
        if (last)
            last->next = node;
        else
            parent->child = node;
        last = node;
        while (last->next)
            last = last->next;
    }
};

// Statements up to `closer` ('}' or the end of code, not consumed) as
// children of `block`. False on an error.
bool vez_ParseStatements(vez_Parser *P, vez_SyntaxNode *block, uint8_t closer);
// One statement; `join` may stand for several, chained through next.
vez_SyntaxNode *vez_ParseStatement(vez_Parser *P);
// One statement where exactly one node must stand (bodies, branches).
vez_SyntaxNode *vez_ParseSingleStatement(vez_Parser *P);
// { statements } as a NODE_BLOCK; the current token is the '{'.
vez_SyntaxNode *vez_ParseBlock(vez_Parser *P);

// An expression up to a token whose kind is in `closers` (not consumed).
vez_SyntaxNode *vez_ParseExpression(vez_Parser *P, const char *closers);
// A comma-separated, possibly empty list up to `closer` (not consumed), as
// a NODE_EXPR_LIST with the given token.
vez_SyntaxNode *vez_ParseList(vez_Parser *P, uint8_t closer, const char *listToken);
// name [= expr], ... after `var`/`global`, up to the first closer other
// than ','; a node of `kind` with a NODE_NAME per variable.
vez_SyntaxNode *vez_ParseVarList(vez_Parser *P, const char *closers, uint32_t kind);
// Reduces the items [lo, hi) of an expression's working list to one tree.
vez_SyntaxNode *vez_ParseSplit(vez_Parser *P, vez_SyntaxNode **items, size_t lo, size_t hi);

enum {
    VEZ_FUNC_STATEMENT,  // name required, may be a.b
    VEZ_FUNC_EXPRESSION, // name optional
    VEZ_FUNC_METHOD,     // inside a class: the name becomes NODE_METHOD_NAME
};
// A function; the current token is `function`.
vez_SyntaxNode *vez_ParseFunction(vez_Parser *P, int form, const char *classToken);
// class Name [: Base] { members }; the current token is `class`.
vez_SyntaxNode *vez_ParseClass(vez_Parser *P);
// decltree Tree : Base { items }; the current token is `decltree`.
vez_SyntaxNode *vez_ParseDecltree(vez_Parser *P);
// join "file", ... ; the current token is `join`. Returns the joined
// files' blocks chained through next, or one empty block.
vez_SyntaxNode *vez_ParseJoin(vez_Parser *P);
