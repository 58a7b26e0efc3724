// Reducing an expression's working list to a tree: every item gets a rank,
// the list splits at the item with the highest rank (the operator that binds
// loosest) and both sides are reduced the same way.
#include "vezudozu/compiler/vez_parse_internal.h"

namespace {

constexpr int RANK_ASSIGN = 40;
constexpr int RANK_PREFIX = 10;
constexpr int RANK_GROUP = 9;

uint8_t codeOf(const vez_SyntaxNode *node) { return vez_TokenKind(node->token); }

// An operator item not yet given operands.
bool isOperatorItem(const vez_SyntaxNode *node) { return node->kind == NODE_OPERATOR && !node->child; }

bool isGroupItem(const vez_SyntaxNode *node)
{
    return (node->kind == NODE_EXPR_LIST && codeOf(node) == '(') || (node->kind == NODE_ARRAY && codeOf(node) == '[');
}

// A concatenation node with its operands, as opposed to a bare '$' item.
bool isConcatNode(const vez_SyntaxNode *node)
{
    return node->kind == NODE_OPERATOR && codeOf(node) == VEZ_TOK_CAT && node->child;
}

struct Range {
    vez_SyntaxNode **items;
    size_t lo;
    size_t hi;

    // An item before and after, and the one before is an operand (or a
    // postfix-looking ++/--).
    bool binaryAt(size_t i) const
    {
        if (i == lo || i + 1 >= hi)
            return false;
        const vez_SyntaxNode *before = items[i - 1];
        return !isOperatorItem(before) || codeOf(before) == VEZ_TOK_INC || codeOf(before) == VEZ_TOK_DEC;
    }

    int binaryRank(uint8_t code) const
    {
        switch (code) {
        case VEZ_TOK_LAND: case VEZ_TOK_LOR:
            return 30;
        case VEZ_TOK_EQ: case VEZ_TOK_NEQ: case VEZ_TOK_SEQ: case VEZ_TOK_SNEQ:
        case VEZ_TOK_LT: case VEZ_TOK_LTE: case VEZ_TOK_GT: case VEZ_TOK_GTE: case VEZ_TOK_NULLCOAL:
            return 29;
        case VEZ_TOK_RAWCMP:
            return 28;
        case VEZ_TOK_CAT:
            return 27;
        case VEZ_TOK_AND: case VEZ_TOK_OR: case VEZ_TOK_XOR: case VEZ_TOK_LSH: case VEZ_TOK_RSH:
            return 26;
        case VEZ_TOK_ADD: case VEZ_TOK_SUB:
            return 25;
        case VEZ_TOK_MUL: case VEZ_TOK_DIV: case VEZ_TOK_MOD:
            return 24;
        case VEZ_TOK_NOT:
            return 8;  // obj!fn(args)
        case VEZ_TOK_MEMBER:
            return 7;
        default:
            return 11; // ~ @ ? and ++/-- between operands
        }
    }

    int rankAt(size_t i) const
    {
        const vez_SyntaxNode *item = items[i];
        if (isOperatorItem(item)) {
            if (vez_IsAssignOperator(codeOf(item)))
                return RANK_ASSIGN;
            return binaryAt(i) ? binaryRank(codeOf(item)) : RANK_PREFIX;
        }
        if (isGroupItem(item) && i > lo) {
            // A call or an index: directly after an operand.
            const vez_SyntaxNode *before = items[i - 1];
            const uint8_t code = codeOf(before);
            bool afterOperand = !(isOperatorItem(before) && code >= 200 && code <= 239 && code != VEZ_TOK_ERRSUP);
            bool dictFollows = item->kind == NODE_ARRAY && i + 1 < hi && items[i + 1]->kind == NODE_DICT;
            if (afterOperand && (i + 1 == hi || dictFollows))
                return RANK_GROUP;
        }
        return 0;
    }
};

bool isPrefixOperator(uint8_t code)
{
    return code == VEZ_TOK_ADD || code == VEZ_TOK_SUB || code == VEZ_TOK_NOT || code == VEZ_TOK_INV ||
           code == VEZ_TOK_INC || code == VEZ_TOK_DEC || code == VEZ_TOK_ERRSUP;
}

// Appends an operand, taking over a concatenation's operands instead of
// nesting it.
void addConcatOperand(vez_ChildAppender &operands, vez_SyntaxNode *operand)
{
    if (isConcatNode(operand))
        operands.add(operand->child);
    else
        operands.add(operand);
}

vez_SyntaxNode *missingOperators(vez_Parser *P, const vez_SyntaxNode *second)
{
    return vez_ParseFail(P, 0, "[line %d] Missing operators or separators", vez_TokenLine(second->token));
}

// a $ b .. c $ d: one node with every operand, split at every binary
// concatenation at once so that long chains do not nest.
vez_SyntaxNode *splitConcat(vez_Parser *P, const Range &r)
{
    vez_SyntaxNode *node = nullptr;
    size_t start = r.lo;
    vez_SyntaxNode holder{};
    vez_ChildAppender list(&holder);
    for (size_t i = r.lo; i <= r.hi; ++i) {
        bool cut = i == r.hi || (isOperatorItem(r.items[i]) && codeOf(r.items[i]) == VEZ_TOK_CAT && r.binaryAt(i));
        if (!cut)
            continue;
        if (i < r.hi)
            node = r.items[i];  // the last one carries the result
        vez_SyntaxNode *operand = vez_ParseSplit(P, r.items, start, i);
        if (!operand)
            return nullptr;
        operand->next = nullptr;
        addConcatOperand(list, operand);
        start = i + 1;
    }
    node->child = holder.child;
    return node;
}

// Split at a call's or an index's group.
vez_SyntaxNode *splitGroup(vez_Parser *P, const Range &r, size_t at)
{
    vez_SyntaxNode *group = r.items[at];
    vez_SyntaxNode *object = vez_ParseSplit(P, r.items, r.lo, at);
    if (!object)
        return nullptr;
    size_t used = at + 1;
    vez_SyntaxNode *node;
    if (group->kind == NODE_EXPR_LIST) {
        node = vez_ParseNewNode(P, NODE_CALL, group->token);
        object->next = group;
        group->next = nullptr;
    } else if (!group->child && used < r.hi && r.items[used]->kind == NODE_DICT) {
        // a[]{ k = v, ... } sets several indices at once.
        node = vez_ParseNewNode(P, NODE_MULTI_INDEX_SET, group->token);
        object->next = r.items[used];
        r.items[used]->next = nullptr;
        ++used;
    } else {
        if (!group->child || group->child->next)
            return vez_ParseFail(P, 0, "[line %d] Invalid number of arguments in an array accessor",
                                 vez_TokenLine(group->token));
        node = vez_ParseNewNode(P, NODE_INDEX, group->token);
        object->next = group->child;
    }
    node->child = object;
    // Only a dict literal may follow an index group, and only an empty one.
    if (used < r.hi)
        return missingOperators(P, r.items[used]);
    return node;
}

vez_SyntaxNode *splitBinary(vez_Parser *P, const Range &r, size_t at)
{
    vez_SyntaxNode *op = r.items[at];
    if (codeOf(op) == VEZ_TOK_CAT)
        return splitConcat(P, r);
    vez_SyntaxNode *left = vez_ParseSplit(P, r.items, r.lo, at);
    if (!left)
        return nullptr;
    vez_SyntaxNode *right = vez_ParseSplit(P, r.items, at + 1, r.hi);
    if (!right)
        return nullptr;
    left->next = nullptr;
    right->next = nullptr;
    if (codeOf(op) == VEZ_TOK_MEMBER && right->kind == NODE_DICT) {
        // obj.{ a = 1, b = 2 } sets several properties at once.
        vez_SyntaxNode *node = vez_ParseNewNode(P, NODE_MULTI_PROP_SET, op->token);
        node->child = left;
        left->next = right;
        return node;
    }
    op->child = left;
    if (codeOf(op) == VEZ_TOK_CATEQ && isConcatNode(right))
        left->next = right->child;  // x $= a $ b has the operands x, a, b
    else
        left->next = right;
    return op;
}

vez_SyntaxNode *splitPrefix(vez_Parser *P, const Range &r, size_t at)
{
    vez_SyntaxNode *op = r.items[at];
    const uint8_t code = codeOf(op);
    if (at == r.lo && isPrefixOperator(code)) {
        vez_SyntaxNode *operand = vez_ParseSplit(P, r.items, r.lo + 1, r.hi);
        if (!operand)
            return nullptr;
        operand->next = nullptr;
        op->child = operand;
        return op;
    }
    if ((code == VEZ_TOK_INC || code == VEZ_TOK_DEC) && at + 1 == r.hi && at > r.lo && !isOperatorItem(r.items[at - 1])) {
        vez_SyntaxNode *operand = vez_ParseSplit(P, r.items, r.lo, at);
        if (!operand)
            return nullptr;
        operand->next = nullptr;
        op->kind = NODE_POSTFIX;
        op->child = operand;
        return op;
    }
    return vez_ParseFail(P, 0, "[line %d] Invalid expression", vez_TokenLine(op->token));
}

vez_SyntaxNode *splitRange(vez_Parser *P, const Range &r)
{
    if (r.hi - r.lo == 1)
        return r.items[r.lo];
    int best = 0;
    size_t at = r.lo;
    for (size_t i = r.lo; i < r.hi; ++i) {
        int rank = r.rankAt(i);
        // Assignments and prefix operators group to the right (first one
        // wins a tie), everything else to the left (last one wins).
        bool rightAssociative = rank == RANK_ASSIGN || rank == RANK_PREFIX;
        if (rank > best || (rank == best && rank > 0 && !rightAssociative)) {
            best = rank;
            at = i;
        }
    }
    if (best == 0)
        return missingOperators(P, r.items[r.lo + 1]);
    if (best == RANK_GROUP)
        return splitGroup(P, r, at);
    if (r.binaryAt(at))
        return splitBinary(P, r, at);
    return splitPrefix(P, r, at);
}

struct Prefix {
    const char *keyword;
    uint32_t kind;
    const char *message;
};
const Prefix kPrefixes[] = {
    {"thread", NODE_THREAD, "[line %d] expected function call after 'thread'"},
    {"subthread", NODE_SUBTHREAD, "[line %d] expected function call after 'subthread'"},
    {"new", NODE_NEW, "[line %d] expected plain function call after 'new'"},
};

} // namespace

vez_SyntaxNode *vez_ParseSplit(vez_Parser *P, vez_SyntaxNode **items, size_t lo, size_t hi)
{
    vez_ParseDepth depth(P);
    if (!depth.ok)
        return nullptr;
    // thread, subthread and new in front of a call: the last one found
    // decides what the call becomes.
    const Prefix *prefix = nullptr;
    const char *prefixToken = nullptr;
    for (const Prefix &p : kPrefixes) {
        if (lo < hi && items[lo]->kind == NODE_KEYWORD && vez_TokenIs(items[lo]->token, VEZ_TOK_KEYWORD, p.keyword)) {
            prefix = &p;
            prefixToken = items[lo]->token;
            ++lo;
        }
    }
    if (lo == hi && !prefix)
        return vez_ParseFail(P, 0, "[line %d] Empty expression found", vez_ParseLine(P));
    if (lo == hi)
        return vez_ParseFail(P, 0, prefix->message, vez_TokenLine(prefixToken));
    vez_SyntaxNode *result = splitRange(P, Range{items, lo, hi});
    if (!result || !prefix)
        return result;
    bool plainCall = result->kind == NODE_CALL && (prefix->kind != NODE_NEW || result->child->kind != NODE_OPERATOR);
    if (!plainCall)
        return vez_ParseFail(P, 0, prefix->message, vez_TokenLine(prefixToken));
    result->kind = prefix->kind;
    return result;
}
