// A readable dump of a token list, for tests and debugging.
#include <cstdio>

#include "vezudozu/compiler/vez_token.h"

// Appends the bytes of a NUL-terminated text, without the terminator.
void vez_AppendText(vez_Context *C, vez_MemBuf *out, const char *text)
{
    vez_MemBufAppend(out, C, text, std::strlen(text));
}

// Writes the bytes between double quotes as one printable line. Quote and backslash get a
// backslash, newline, carriage return and tab get \n \r \t, and other control bytes and every byte
// from 0x7F up get \x and two lowercase hex digits, e.g. \x1b.
void vez_AppendQuoted(vez_Context *C, vez_MemBuf *out, const char *bytes, uint64_t length)
{
    vez_MemBufAppendByte(out, C, '"');
    for (uint64_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        char esc[8];
        if (c == '"' || c == '\\')
            std::snprintf(esc, sizeof esc, "\\%c", c);
        else if (c == '\n')
            std::snprintf(esc, sizeof esc, "\\n");
        else if (c == '\r')
            std::snprintf(esc, sizeof esc, "\\r");
        else if (c == '\t')
            std::snprintf(esc, sizeof esc, "\\t");
        else if (c < 0x20 || c >= 0x7F)
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
        else {
            esc[0] = static_cast<char>(c);
            esc[1] = 0;
        }
        vez_AppendText(C, out, esc);
    }
    vez_MemBufAppendByte(out, C, '"');
}

void vez_AppendReal(vez_Context *C, vez_MemBuf *out, double value)
{
    char text[40];
    // %.17g prints enough digits for the double to read back exactly.
    std::snprintf(text, sizeof text, "%.17g", value);
    vez_AppendText(C, out, text);
    // Reals always show as reals: 7.0, not 7.
    if (!std::strpbrk(text, ".eni"))
        vez_AppendText(C, out, ".0");
}

// Pointer tokens print as plain integers; operators print their canonical spelling and punctuation
// prints its own character.
void vez_AppendTokenText(vez_Context *C, vez_MemBuf *out, const char *token)
{
    char text[40];
    const uint8_t kind = vez_TokenKind(token);
    switch (kind) {
    case VEZ_TOK_END:
        vez_AppendText(C, out, "<end>");
        break;
    case VEZ_TOK_NAME:
    case VEZ_TOK_KEYWORD:
        vez_MemBufAppend(out, C, vez_TokenNameBytes(token), vez_TokenNameLength(token));
        break;
    case VEZ_TOK_INT:
    case VEZ_TOK_PTR:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(vez_TokenInt(token)));
        vez_AppendText(C, out, text);
        break;
    case VEZ_TOK_REAL:
        vez_AppendReal(C, out, vez_TokenReal(token));
        break;
    case VEZ_TOK_STRING:
        vez_AppendQuoted(C, out, vez_TokenStringBytes(token), static_cast<uint64_t>(vez_TokenStringLength(token)));
        break;
    default:
        if (vez_IsOperatorToken(kind))
            vez_AppendText(C, out, vez_OperatorText(kind));
        else
            vez_MemBufAppendByte(out, C, static_cast<char>(kind));
        break;
    }
}

// The end token stops the walk and is not printed, and a space goes before every token but the
// first. The source "var x = 5;" dumps as "K:var N:x = I:5 ;".
void vez_DumpTokens(vez_Context *C, const char *tokens, vez_MemBuf *out, int withLines)
{
    for (const char *t = tokens; vez_TokenKind(t) != VEZ_TOK_END; t = vez_NextToken(t)) {
        if (t != tokens)
            vez_MemBufAppendByte(out, C, ' ');
        switch (vez_TokenKind(t)) {
        case VEZ_TOK_NAME: vez_AppendText(C, out, "N:"); break;
        case VEZ_TOK_KEYWORD: vez_AppendText(C, out, "K:"); break;
        case VEZ_TOK_INT: vez_AppendText(C, out, "I:"); break;
        case VEZ_TOK_PTR: vez_AppendText(C, out, "P:"); break;
        case VEZ_TOK_REAL: vez_AppendText(C, out, "R:"); break;
        case VEZ_TOK_STRING: vez_AppendText(C, out, "S:"); break;
        default: break;
        }
        vez_AppendTokenText(C, out, t);
        if (withLines) {
            char text[16];
            std::snprintf(text, sizeof text, "@%d", vez_TokenLine(t));
            vez_AppendText(C, out, text);
        }
    }
}
