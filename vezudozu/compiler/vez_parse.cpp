// The parser's entry point, its node arena, error reporting and nesting
// bound.
#include <cstdarg>
#include <cstddef>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/compiler/vez_parse_internal.h"

namespace {

// Allocates `size` bytes but zeroes only the header before `nodes`, so `count`, `next` and `root`
// start at zero. Node slots are left as allocated because vez_ParseNewNode fills the fields it
// hands out.
vez_NodeArena *newBlock(vez_Context *C, size_t size)
{
    auto *block = static_cast<vez_NodeArena *>(vez_Alloc(C, size));
    std::memset(static_cast<void *>(block), 0, offsetof(vez_NodeArena, nodes));
    return block;
}

// Appends at the tail and leaves `current` alone. A byte block from vez_ParseArenaBytes joins the
// chain, and so is freed by vez_FreeSyntaxTree, without ever becoming the block that nodes are
// taken from.
void linkBlock(vez_Parser *P, vez_NodeArena *block)
{
    P->tail->next = block;
    P->tail = block;
}

} // namespace

vez_SyntaxNode *vez_ParseNewNode(vez_Parser *P, uint32_t kind, const char *token)
{
    // A full block is never grown in place. A new block is chained and made current, so nodes
    // already handed out never move and pointers between them stay valid.
    if (P->current->count == VEZ_ARENA_BLOCK_NODES) {
        vez_NodeArena *block = newBlock(P->C, sizeof(vez_NodeArena));
        linkBlock(P, block);
        P->current = block;
    }
    vez_SyntaxNode *node = &P->current->nodes[P->current->count++];
    node->token = token;
    node->next = nullptr;
    node->child = nullptr;
    node->kind = kind;
    return node;
}

char *vez_ParseArenaBytes(vez_Parser *P, size_t bytes)
{
    vez_NodeArena *block = newBlock(P->C, offsetof(vez_NodeArena, nodes) + bytes);
    // The block is linked but never made current, so vez_ParseNewNode never takes nodes from its
    // byte area.
    block->count = VEZ_ARENA_TOKEN_BLOCK;
    linkBlock(P, block);
    // The caller's bytes start right after the header, where a node block keeps its nodes.
    return reinterpret_cast<char *>(block) + offsetof(vez_NodeArena, nodes);
}

// Returns null so that node-returning callers can write `return vez_ParseFail(...)` in one step.
std::nullptr_t vez_ParseFail(vez_Parser *P, uint32_t extraFlags, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vez_MsgV(P->C, VEZ_ERROR, format, args);
    va_end(args);
    // The flags stay set after the call returns. vez_ParseStatements checks them after each
    // statement to stop the whole parse.
    P->C->flags |= VEZ_CTX_COMPILE_ERROR | extraFlags;
    return nullptr;
}

std::nullptr_t vez_ParseFailEnd(vez_Parser *P)
{
    return vez_ParseFail(P, 0, "Unexpected end of code");
}

// The counter is incremented even when the limit is passed, because the destructor always
// decrements it and the count must stay balanced. With a limit of N, the guard for level N+1 is
// the first to fail.
vez_ParseDepth::vez_ParseDepth(vez_Parser *parser) : P(parser), ok(true)
{
    if (++P->depth > VEZ_MAX_PARSE_DEPTH) {
        ok = false;
        vez_ParseFail(P, VEZ_CTX_STOP_AT_ONCE, "[line %d] Code is nested too deeply (more than %d levels)",
                      vez_ParseLine(P), VEZ_MAX_PARSE_DEPTH);
    }
}

bool vez_ParseStatements(vez_Parser *P, vez_SyntaxNode *block, uint8_t closer)
{
    vez_ChildAppender children(block);
    while (vez_ParseKind(P) != closer) {
        // `closer` is tested first, so when it is VEZ_TOK_END the loop simply ends there instead
        // of reporting a premature end.
        if (vez_ParseKind(P) == VEZ_TOK_END) {
            vez_ParseFailEnd(P);
            return false;
        }
        vez_SyntaxNode *statement = vez_ParseStatement(P);
        if (!statement)
            return false;
        children.add(statement);
        // A statement can come back non-null while an error was still reported inside it, so the
        // flags are checked as well.
        if (P->C->flags & (VEZ_CTX_COMPILE_ERROR | VEZ_CTX_STOP_AT_ONCE))
            return false;
    }
    return true;
}

vez_NodeArena *vez_ParseTokens(vez_Context *C, const char *tokens)
{
    if (!tokens) {
        C->flags |= VEZ_CTX_COMPILE_ERROR;
        return nullptr;
    }
    vez_Parser P{C, nullptr, nullptr, nullptr, tokens, nullptr, 0};
    // The first block serves as head, current and tail at once. Its root slot is set only after
    // parsing succeeds.
    P.head = P.current = P.tail = newBlock(C, sizeof(vez_NodeArena));
    vez_SyntaxNode *root = vez_ParseNewNode(&P, NODE_BLOCK, nullptr);
    // On failure the whole chain is freed, including any token copies kept for joined files, and
    // nothing is returned.
    if (!vez_ParseStatements(&P, root, VEZ_TOK_END)) {
        C->flags |= VEZ_CTX_COMPILE_ERROR;
        vez_FreeSyntaxTree(C, P.head);
        return nullptr;
    }
    P.head->root = root;
    return P.head;
}

void vez_FreeSyntaxTree(vez_Context *C, vez_NodeArena *arena)
{
    while (arena) {
        // `next` is read before the block is freed.
        vez_NodeArena *next = arena->next;
        vez_Free(C, arena);
        arena = next;
    }
}
