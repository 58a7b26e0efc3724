// The syntax tree the parser builds from a token list. Nodes do not copy
// text: they point at tokens, so the token list (and, for `join`, the token
// lists of the joined files, kept in the arena) must outlive the tree.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/compiler/vez_token.h"

enum vez_NodeKind : uint32_t {
    NODE_LIST = 0,            // working list; also an absent foreach slot
    NODE_IDENT = 1,
    NODE_KEYWORD = 2,
    NODE_CONST = 3,           // 'I', 'P', 'R' or 'S' ('S' then name c: character)
    NODE_OPERATOR = 4,        // prefix: one child; binary: two; concat: n-ary
    NODE_POSTFIX = 5,
    NODE_CALL = 6,            // callee, NODE_EXPR_LIST of arguments
    NODE_INDEX = 7,           // object, index
    NODE_MULTI_INDEX_SET = 8, // object, NODE_DICT
    NODE_MULTI_PROP_SET = 9,  // object, NODE_DICT
    NODE_NAME = 10,           // parameter (child: default) or dict key
    NODE_ARG_LIST = 11,
    NODE_VAR_LIST = 12,
    NODE_GLOBAL_LIST = 13,
    NODE_USE_LIST = 14,
    NODE_EXPR_LIST = 15,
    NODE_ARRAY = 16,
    NODE_DICT = 17,           // key, value, key, value, ...
    NODE_MAP = 18,
    NODE_RETURN = 19,
    NODE_BLOCK = 21,
    NODE_IF = 22,             // condition, then, [else]
    NODE_WHILE = 23,          // condition, body
    NODE_DO_WHILE = 24,       // condition, body
    NODE_FOR = 25,            // init, condition, increment lists, body
    NODE_FOREACH = 26,        // key, value, NODE_EXPR_LIST, body
    NODE_BREAK = 27,          // an 'I' token after the keyword is the level
    NODE_CONTINUE = 28,
    NODE_DEFER = 29,
    NODE_FUNCTION = 30,       // NODE_ARG_LIST, NODE_USE_LIST, body, [name]
    NODE_CLASS = 31,          // NODE_IDENT, [NODE_CLASS_BASE], members
    NODE_CLASS_BASE = 32,
    NODE_CLASS_GLOBALS = 34,
    NODE_METHOD_NAME = 35,    // token: class name; child: the method's ident
    NODE_NEW = 36,
    NODE_NUMERIC_FOR = 37,    // NODE_IDENT, NODE_EXPR_LIST of 1-3 values, body
    NODE_NUMERIC_FOR_REAL = 38,
    NODE_THREAD = 40,
    NODE_SUBTHREAD = 41,
    NODE_DECLTREE = 50,       // tree name, class name, flat item list
    NODE_TREE_OPEN = 51,
    NODE_TREE_CLOSE = 52,
    NODE_TREE_ARGS = 53,
};

struct vez_SyntaxNode {
    const char *token;        // into a token list, or null
    vez_SyntaxNode *next;     // next sibling
    vez_SyntaxNode *child;    // first child
    uint32_t kind;            // vez_NodeKind
};

constexpr uint32_t VEZ_ARENA_BLOCK_NODES = 32;

// One block of the node arena. Blocks form a chain; the first block's root
// is the tree's top-level NODE_BLOCK. Blocks that hold the token list of a
// joined file instead of nodes carry VEZ_ARENA_TOKEN_BLOCK as their count.
struct vez_NodeArena {
    const char *token;        // always null: the header is laid out like a node
    vez_NodeArena *next;
    vez_SyntaxNode *root;
    uint32_t count;           // nodes handed out from this block
    vez_SyntaxNode nodes[VEZ_ARENA_BLOCK_NODES];
};
constexpr uint32_t VEZ_ARENA_TOKEN_BLOCK = 0xFFFFFFFFu;

// The deepest nesting of statements, expressions, operators and joined
// files the parser accepts. Deeper source fails the compile with a message
// instead of running the parser (and the code generator after it) out of
// machine stack.
constexpr int VEZ_MAX_PARSE_DEPTH = 200;

// Token list to syntax tree. Returns the arena, or null with the context's
// compile-error flag set and every message reported (nothing to free).
vez_NodeArena *vez_ParseTokens(vez_Context *C, const char *tokens);

// Frees every block of the chain (null is fine).
void vez_FreeSyntaxTree(vez_Context *C, vez_NodeArena *arena);

// Appends the tree as text to `out`, for tests and debugging: identifiers,
// keywords and constants as themselves, operators as (op operands...),
// postfix operators as (post++ x), other nodes as (kind children...), with
// the name of NODE_NAME, NODE_CLASS_BASE and NODE_METHOD_NAME nodes and the
// level of break and continue after the kind.
void vez_DumpSyntaxTree(vez_Context *C, const vez_SyntaxNode *node, vez_MemBuf *out);
// The short kind name used by the dump ("call", "block", ...).
const char *vez_NodeKindName(uint32_t kind);
