// What the generator reads of the syntax tree and the tokens: the node
// record and kinds as the parser lays them out (vez_syntax.h), and the
// operator codes under names of the generator's own. The parser's header
// is not included here because the token header's operator names are the
// same as the instruction names of vez_opcodes.h, which every generator
// file needs; vez_bcg_compile.cpp (which sees the parser's header) checks
// that the two layouts agree.
#pragma once

#include <cstdint>

struct vez_SyntaxNode {
    const char *token;
    vez_SyntaxNode *next;
    vez_SyntaxNode *child;
    uint32_t kind;
};
enum : uint32_t {
    NODE_LIST = 0, NODE_IDENT = 1, NODE_KEYWORD = 2, NODE_CONST = 3, NODE_OPERATOR = 4,
    NODE_POSTFIX = 5, NODE_CALL = 6, NODE_INDEX = 7, NODE_MULTI_INDEX_SET = 8,
    NODE_MULTI_PROP_SET = 9, NODE_NAME = 10, NODE_ARG_LIST = 11, NODE_VAR_LIST = 12,
    NODE_GLOBAL_LIST = 13, NODE_USE_LIST = 14, NODE_EXPR_LIST = 15, NODE_ARRAY = 16,
    NODE_DICT = 17, NODE_MAP = 18, NODE_RETURN = 19, NODE_BLOCK = 21, NODE_IF = 22,
    NODE_WHILE = 23, NODE_DO_WHILE = 24, NODE_FOR = 25, NODE_FOREACH = 26, NODE_BREAK = 27,
    NODE_CONTINUE = 28, NODE_DEFER = 29, NODE_FUNCTION = 30, NODE_CLASS = 31,
    NODE_CLASS_BASE = 32, NODE_CLASS_GLOBALS = 34, NODE_METHOD_NAME = 35, NODE_NEW = 36,
    NODE_NUMERIC_FOR = 37, NODE_NUMERIC_FOR_REAL = 38, NODE_THREAD = 40, NODE_SUBTHREAD = 41,
    NODE_DECLTREE = 50, NODE_TREE_OPEN = 51, NODE_TREE_CLOSE = 52, NODE_TREE_ARGS = 53,
};

// Operator codes (the kind byte of an operator token).
enum : int {
    VEZ_TK_SEQ = 200, VEZ_TK_SNEQ, VEZ_TK_EQ, VEZ_TK_NEQ, VEZ_TK_LTE, VEZ_TK_GTE, VEZ_TK_LT,
    VEZ_TK_GT, VEZ_TK_RAWCMP,
    VEZ_TK_ADDEQ = 209, VEZ_TK_SUBEQ, VEZ_TK_MULEQ, VEZ_TK_DIVEQ, VEZ_TK_MODEQ, VEZ_TK_ANDEQ,
    VEZ_TK_OREQ, VEZ_TK_XOREQ, VEZ_TK_LSHEQ, VEZ_TK_RSHEQ,
    VEZ_TK_LANDEQ = 219, VEZ_TK_LOREQ, VEZ_TK_NULLEQ, VEZ_TK_CATEQ, VEZ_TK_SET,
    VEZ_TK_ERRSUP = 224, VEZ_TK_LAND, VEZ_TK_LOR, VEZ_TK_NULLCOAL,
    VEZ_TK_ADD = 228, VEZ_TK_SUB, VEZ_TK_MUL, VEZ_TK_DIV, VEZ_TK_MOD, VEZ_TK_AND, VEZ_TK_OR,
    VEZ_TK_XOR, VEZ_TK_LSH, VEZ_TK_RSH,
    VEZ_TK_MEMBER = 238, VEZ_TK_CAT, VEZ_TK_NOT, VEZ_TK_INV, VEZ_TK_INC, VEZ_TK_DEC,
    VEZ_TK_QMARK = 244,
};
