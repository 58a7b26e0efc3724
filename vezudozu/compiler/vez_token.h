// The token list: script source turned into one contiguous byte buffer that
// the parser walks and that syntax-tree nodes keep pointing into.
//
// Layout: tokens back to back, ending with one byte 0 (end of code, no line
// after it). Every other token is a one-byte kind, the kind's payload, then
// the line the token starts on as an unaligned u16 in machine byte order:
//   'N' name / 'K' keyword: u8 length (1-255), the bytes
//   'I' integer / 'P' pointer: i64        'R' real: double
//   'S' string: i32 length, the bytes (escapes resolved)
//   ( ) [ ] { } , ; : # \  punctuation, no payload
//   200-244 operators (VEZ_TOK_SEQ ... VEZ_TOK_QMARK), no payload
#pragma once

#include <cstdint>
#include <cstring>

#include "vezudozu/runtime/vez_memory.h"

// The buffer, allocated through the engine's memory function; the caller
// frees it with vez_Free. Its type matches what the token hook receives.
typedef char *vez_TokenList;

enum : uint8_t {
    VEZ_TOK_END = 0,
    VEZ_TOK_NAME = 'N',
    VEZ_TOK_KEYWORD = 'K',
    VEZ_TOK_INT = 'I',
    VEZ_TOK_PTR = 'P',
    VEZ_TOK_REAL = 'R',
    VEZ_TOK_STRING = 'S',
};

// Operator codes: the kind byte of an operator token (not the VEZ_OP_
// instruction opcodes).
enum : uint8_t {
    VEZ_TOK_SEQ = 200,     // ===
    VEZ_TOK_SNEQ = 201,    // !==
    VEZ_TOK_EQ = 202,      // ==
    VEZ_TOK_NEQ = 203,     // !=
    VEZ_TOK_LTE = 204,     // <=
    VEZ_TOK_GTE = 205,     // >=
    VEZ_TOK_LT = 206,      // <
    VEZ_TOK_GT = 207,      // >
    VEZ_TOK_RAWCMP = 208,  // <=>
    VEZ_TOK_ADDEQ = 209,   // +=
    VEZ_TOK_SUBEQ = 210,   // -=
    VEZ_TOK_MULEQ = 211,   // *=
    VEZ_TOK_DIVEQ = 212,   // /=
    VEZ_TOK_MODEQ = 213,   // %=
    VEZ_TOK_ANDEQ = 214,   // &=
    VEZ_TOK_OREQ = 215,    // |=
    VEZ_TOK_XOREQ = 216,   // ^=
    VEZ_TOK_LSHEQ = 217,   // <<=
    VEZ_TOK_RSHEQ = 218,   // >>=
    VEZ_TOK_LANDEQ = 219,  // &&=
    VEZ_TOK_LOREQ = 220,   // ||=
    VEZ_TOK_NULLEQ = 221,  // ??=
    VEZ_TOK_CATEQ = 222,   // $= and ..=
    VEZ_TOK_SET = 223,     // =
    VEZ_TOK_ERRSUP = 224,  // @
    VEZ_TOK_LAND = 225,    // &&
    VEZ_TOK_LOR = 226,     // ||
    VEZ_TOK_NULLCOAL = 227,// ??
    VEZ_TOK_ADD = 228,     // +
    VEZ_TOK_SUB = 229,     // -
    VEZ_TOK_MUL = 230,     // *
    VEZ_TOK_DIV = 231,     // /
    VEZ_TOK_MOD = 232,     // %
    VEZ_TOK_AND = 233,     // &
    VEZ_TOK_OR = 234,      // |
    VEZ_TOK_XOR = 235,     // ^
    VEZ_TOK_LSH = 236,     // <<
    VEZ_TOK_RSH = 237,     // >>
    VEZ_TOK_MEMBER = 238,  // .
    VEZ_TOK_CAT = 239,     // $ and ..
    VEZ_TOK_NOT = 240,     // !
    VEZ_TOK_INV = 241,     // ~
    VEZ_TOK_INC = 242,     // ++
    VEZ_TOK_DEC = 243,     // --
    VEZ_TOK_QMARK = 244,   // ?
};

constexpr uint8_t VEZ_TOK_OP_FIRST = 200;
constexpr uint8_t VEZ_TOK_OP_LAST = 244;

inline bool vez_IsOperatorToken(uint8_t kind) { return kind >= VEZ_TOK_OP_FIRST && kind <= VEZ_TOK_OP_LAST; }
inline bool vez_IsAssignOperator(uint8_t kind) { return kind >= VEZ_TOK_ADDEQ && kind <= VEZ_TOK_SET; }
inline bool vez_IsCompareOperator(uint8_t kind) { return kind >= VEZ_TOK_SEQ && kind <= VEZ_TOK_RAWCMP; }

// Canonical text of an operator code ("$" for concatenation), or null.
const char *vez_OperatorText(uint8_t code);

// Source text to tokens. Always returns a buffer; on an error the context's
// compile-error flag is set, the error reported at level 300 and the buffer
// holds what was produced so far, terminated by 0.
vez_TokenList vez_Tokenize(vez_Context *C, const char *source, uint64_t length);

// The token after `token` (not to be called on the end token).
const char *vez_NextToken(const char *token);

// Resolves escapes in place; returns the new length (never longer).
// An octal escape above \377 keeps its low byte.
uint32_t vez_UnescapeString(char *bytes, uint32_t length);

// Token accessors.
inline uint8_t vez_TokenKind(const char *token) { return static_cast<uint8_t>(*token); }
// The token's line, or -1 for a null or end token.
int vez_TokenLine(const char *token);
// 'N' / 'K': length and bytes (not terminated).
inline uint8_t vez_TokenNameLength(const char *token) { return static_cast<uint8_t>(token[1]); }
inline const char *vez_TokenNameBytes(const char *token) { return token + 2; }
// 1 when the token is a name or keyword spelled exactly `text`.
bool vez_TokenIs(const char *token, uint8_t kind, const char *text);
// 'I' / 'P'.
inline int64_t vez_TokenInt(const char *token)
{
    int64_t v;
    std::memcpy(&v, token + 1, sizeof v);
    return v;
}
// 'R'.
inline double vez_TokenReal(const char *token)
{
    double v;
    std::memcpy(&v, token + 1, sizeof v);
    return v;
}
// 'S'.
inline int32_t vez_TokenStringLength(const char *token)
{
    int32_t v;
    std::memcpy(&v, token + 1, sizeof v);
    return v;
}
inline const char *vez_TokenStringBytes(const char *token) { return token + 5; }

// Appends a readable dump of the list to `out` (tests and debugging):
// tokens separated by spaces; names and keywords as N:x and K:var, numbers
// as I:5, P:5 and R:1.5, strings as S:"..." with C escapes, punctuation and
// operators as themselves; with `withLines`, each token is followed by @line.
void vez_DumpTokens(vez_Context *C, const char *tokens, vez_MemBuf *out, int withLines);

// Pieces of the dumps (token list and syntax tree), appended to `out`.
void vez_AppendText(vez_Context *C, vez_MemBuf *out, const char *text);
void vez_AppendQuoted(vez_Context *C, vez_MemBuf *out, const char *bytes, uint64_t length);
void vez_AppendReal(vez_Context *C, vez_MemBuf *out, double value);
// One token as in vez_DumpTokens, without its kind prefix and line.
void vez_AppendTokenText(vez_Context *C, vez_MemBuf *out, const char *token);
