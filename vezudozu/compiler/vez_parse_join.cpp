// The join statement: reads further source files through the engine's
// file-system callback, tokenizes and parses them in place of the statement.
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/compiler/vez_parse_internal.h"

namespace {

constexpr int32_t kMaxJoinName = 99;

// Native programs and libraries are never read as source.
bool isNativeBinary(const unsigned char *head)
{
    static const unsigned char magic[4][4] = {
        {0x7F, 0x45, 0x4C, 0x46}, {0xCA, 0xFE, 0xBA, 0xBE}, {0xCE, 0xFA, 0xED, 0xFE}, {0xCF, 0xFA, 0xED, 0xFE},
    };
    if (head[0] == 0x4D && head[1] == 0x5A)
        return true;
    for (const auto &m : magic)
        if (std::memcmp(head, m, 4) == 0)
            return true;
    return false;
}

// The whole file in a new engine block (*size bytes), or null.
char *readFile(vez_Context *C, const char *path, int64_t *size)
{
    vez_SharedState *S = C->shared;
    if (!S->fileSys)
        return nullptr;
    vez_FileRecord file{nullptr, path, nullptr, 0};
    if (S->fileSys(S->fileSysUser, C, VEZ_FS_OPEN, &file) != 0)
        return nullptr;
    const int64_t total = file.size;
    char *buffer = nullptr;
    bool ok = total >= 0 && total <= INT32_MAX;  // the engine compiles sources under 2 GiB
    if (ok && total > 4) {
        unsigned char head[4];
        file.buffer = reinterpret_cast<char *>(head);
        file.size = 4;
        ok = S->fileSys(S->fileSysUser, C, VEZ_FS_READ, &file) == 0 && !isNativeBinary(head);
    }
    if (ok) {
        buffer = static_cast<char *>(vez_Alloc(C, static_cast<size_t>(total) + 1));
        file.buffer = buffer;
        file.size = total;
        ok = total == 0 || S->fileSys(S->fileSysUser, C, VEZ_FS_READ, &file) == 0;
    }
    S->fileSys(S->fileSysUser, C, VEZ_FS_CLOSE, &file);
    if (!ok) {
        vez_Free(C, buffer);
        return nullptr;
    }
    *size = total;
    return buffer;
}

// Bytes of a token list up to and including its end token.
size_t tokenListSize(const char *tokens)
{
    const char *t = tokens;
    while (vez_TokenKind(t) != VEZ_TOK_END)
        t = vez_NextToken(t);
    return static_cast<size_t>(t - tokens) + 1;
}

// Tokens of one joined file, kept in the arena; null on failure.
const char *tokenizeFile(vez_Parser *P, const char *path)
{
    vez_Context *C = P->C;
    int64_t size = 0;
    char *source = readFile(C, path, &size);
    if (!source)
        return nullptr;
    C->flags &= ~(VEZ_CTX_COMPILE_ERROR | VEZ_CTX_STOP_AT_ONCE);
    vez_TokenList tokens = vez_Tokenize(C, source, static_cast<uint64_t>(size));
    vez_Free(C, source);
    vez_SharedState *S = C->shared;
    if (!(C->flags & VEZ_CTX_COMPILE_ERROR) && S->tokenHook && !S->tokenHook(S->tokenHookUser, C, &tokens)) {
        vez_Free(C, tokens);
        return nullptr;
    }
    if (!tokens || (C->flags & VEZ_CTX_COMPILE_ERROR)) {
        vez_Free(C, tokens);
        return nullptr;
    }
    size_t bytes = tokenListSize(tokens);
    char *kept = vez_ParseArenaBytes(P, bytes);
    std::memcpy(kept, tokens, bytes);
    vez_Free(C, tokens);
    return kept;
}

// One joined file as a NODE_BLOCK of its top-level statements.
vez_SyntaxNode *joinFile(vez_Parser *P, const char *nameToken)
{
    const int32_t length = vez_TokenStringLength(nameToken);
    const char *bytes = vez_TokenStringBytes(nameToken);
    // A name that would not survive as a C string names some other file.
    if (length > kMaxJoinName || std::memchr(bytes, 0, static_cast<size_t>(length)))
        return vez_ParseFail(P, 0, "[line %d] join: invalid file name (at most %d bytes, no NUL)",
                             vez_TokenLine(nameToken), kMaxJoinName);
    char path[kMaxJoinName + 1];
    std::memcpy(path, bytes, static_cast<size_t>(length));
    path[length] = 0;
    const char *tokens = tokenizeFile(P, path);
    if (!tokens) {
        P->C->flags |= VEZ_CTX_COMPILE_ERROR;
        return nullptr;
    }
    const char *savedToken = P->tok;
    const char *savedPrev = P->prev;
    P->tok = tokens;
    P->prev = nullptr;
    vez_SyntaxNode *block = vez_ParseNewNode(P, NODE_BLOCK, nullptr);
    bool ok = vez_ParseStatements(P, block, VEZ_TOK_END);
    P->tok = savedToken;
    P->prev = savedPrev;
    return ok ? block : nullptr;
}

bool isFileName(const vez_SyntaxNode *item)
{
    // A string constant, but not a character literal ("x"c).
    return item->kind == NODE_CONST && vez_TokenKind(item->token) == VEZ_TOK_STRING &&
           !vez_TokenIs(vez_NextToken(item->token), VEZ_TOK_NAME, "c");
}

} // namespace

vez_SyntaxNode *vez_ParseJoin(vez_Parser *P)
{
    vez_ParseAdvance(P);  // join
    vez_SyntaxNode *items = vez_ParseList(P, ';', P->tok);
    if (!items)
        return nullptr;
    vez_ParseAdvance(P);
    vez_SyntaxNode *first = nullptr;
    vez_SyntaxNode *last = nullptr;
    for (vez_SyntaxNode *item = items->child; item; item = item->next) {
        if (!isFileName(item))
            continue;
        vez_SyntaxNode *block = joinFile(P, item->token);
        if (!block)
            return nullptr;
        if (last)
            last->next = block;
        else
            first = block;
        last = block;
    }
    return first ? first : vez_ParseNewNode(P, NODE_BLOCK, nullptr);
}
