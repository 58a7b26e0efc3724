// The tokenizer: script source to the compact token list.
#include "vezudozu/compiler/vez_token.h"

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/runtime/vez_number.h"

namespace {

// Words spelled exactly like one of these, in the same case and length, become keyword tokens
// instead of name tokens; name() finds them by a linear scan.
const char *const kKeywords[] = {
    "var", "global", "thread", "subthread", "sync", "race", "null", "true",
    "false", "if", "else", "do", "while", "for", "foreach", "break",
    "continue", "function", "use", "return", "this", "new", "defer", "decltree",
};

// Tried in this order; the first entry that is a prefix of the operator run
// wins, so longer spellings come before their own prefixes.
struct OperatorEntry {
    const char *text;
    uint8_t length;
    // The kind byte written for a match; several spellings may share one code, as "$" and ".." do.
    uint8_t code;
};
const OperatorEntry kOperators[] = {
    {"<=>", 3, VEZ_TOK_RAWCMP}, {"===", 3, VEZ_TOK_SEQ},    {"!==", 3, VEZ_TOK_SNEQ},
    {"==", 2, VEZ_TOK_EQ},      {"!=", 2, VEZ_TOK_NEQ},     {"<=", 2, VEZ_TOK_LTE},
    {">=", 2, VEZ_TOK_GTE},     {"+=", 2, VEZ_TOK_ADDEQ},   {"-=", 2, VEZ_TOK_SUBEQ},
    {"*=", 2, VEZ_TOK_MULEQ},   {"/=", 2, VEZ_TOK_DIVEQ},   {"%=", 2, VEZ_TOK_MODEQ},
    {"&=", 2, VEZ_TOK_ANDEQ},   {"|=", 2, VEZ_TOK_OREQ},    {"^=", 2, VEZ_TOK_XOREQ},
    {"<<=", 3, VEZ_TOK_LSHEQ},  {">>=", 3, VEZ_TOK_RSHEQ},  {"$=", 2, VEZ_TOK_CATEQ},
    {"..=", 3, VEZ_TOK_CATEQ},  {"<<", 2, VEZ_TOK_LSH},     {">>", 2, VEZ_TOK_RSH},
    {"&&=", 3, VEZ_TOK_LANDEQ}, {"||=", 3, VEZ_TOK_LOREQ},  {"?\?=", 3, VEZ_TOK_NULLEQ},
    {"&&", 2, VEZ_TOK_LAND},    {"||", 2, VEZ_TOK_LOR},     {"??", 2, VEZ_TOK_NULLCOAL},
    {"..", 2, VEZ_TOK_CAT},     {"<", 1, VEZ_TOK_LT},       {">", 1, VEZ_TOK_GT},
    {"=", 1, VEZ_TOK_SET},      {"++", 2, VEZ_TOK_INC},     {"--", 2, VEZ_TOK_DEC},
    {"+", 1, VEZ_TOK_ADD},      {"-", 1, VEZ_TOK_SUB},      {"*", 1, VEZ_TOK_MUL},
    {"/", 1, VEZ_TOK_DIV},      {"%", 1, VEZ_TOK_MOD},      {"&", 1, VEZ_TOK_AND},
    {"|", 1, VEZ_TOK_OR},       {"^", 1, VEZ_TOK_XOR},      {".", 1, VEZ_TOK_MEMBER},
    {"$", 1, VEZ_TOK_CAT},      {"!", 1, VEZ_TOK_NOT},      {"~", 1, VEZ_TOK_INV},
    {"@", 1, VEZ_TOK_ERRSUP},   {"?", 1, VEZ_TOK_QMARK},
};

// Characters that can form an operator run; op() splits a run into table entries, so "=-" gives
// SET and then SUB.
const char kOperatorChars[] = "=<>+-*/%?!~&|^.$@";
// Each of these becomes a token whose kind byte is the character itself; none of them is a letter
// or a value of 200 or above, so they never clash with value kinds or operator codes.
const char kPunctuation[] = "()[]{},;:#\\";

// The main loop stops as soon as the context holds either flag, so every error that sets
// VEZ_CTX_COMPILE_ERROR ends tokenizing, not only the ones that add VEZ_CTX_STOP_AT_ONCE.
constexpr uint32_t kErrorFlags = VEZ_CTX_COMPILE_ERROR | VEZ_CTX_STOP_AT_ONCE;

bool isIn(const char *set, size_t setLength, char c)
{
    return std::memchr(set, c, setLength) != nullptr;
}
// The length leaves out the terminating NUL, so a zero byte in the source is not taken for an
// operator character.
bool isOperatorChar(char c) { return isIn(kOperatorChars, sizeof kOperatorChars - 1, c); }
// ASCII only: bytes of 0x80 and above are not letters and are reported as an unexpected symbol.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isLetter(c) || isDigit(c); }
bool isOctal(char c) { return c >= '0' && c <= '7'; }
// A line ends at every '\r' and at every '\n' that does not complete a
// "\r\n" pair.
bool endsLine(const char *src, size_t pos)
{
    // The pos == 0 test keeps the look-behind inside the buffer. For "a\r\nb" the line goes up
    // once, at the '\r'.
    return src[pos] == '\r' || (src[pos] == '\n' && (pos == 0 || src[pos - 1] != '\r'));
}

// State of one tokenizing pass: pos indexes src, line is the line being scanned, and every token
// is appended to out, which vez_Tokenize returns.
struct Tokenizer {
    vez_Context *C;
    const char *src;
    size_t length;
    size_t pos;
    // Every token stores it in two bytes, so it counts in 16 bits.
    uint16_t line;
    vez_MemBuf out;

    // All token bytes go through these appends, so the layout is packed with no padding; putLine
    // writes the two line bytes in machine order.
    void put(const void *bytes, size_t n) { vez_MemBufAppend(&out, C, bytes, n); }
    void putByte(uint8_t b) { vez_MemBufAppendByte(&out, C, static_cast<char>(b)); }
    void putLine(uint16_t tokenLine) { put(&tokenLine, sizeof tokenLine); }
    // Only records the error; each caller writes its own message first.
    void fail(uint32_t flags) { C->flags |= flags; }

    void name(uint16_t tokenLine);
    void number(uint16_t tokenLine);
    void string(uint16_t tokenLine);
    void op(uint16_t tokenLine);
    void blockComment(uint16_t tokenLine);
    void lineComment();
};

// Skips "//" and the rest of the line, including its line end. The main loop never sees that line
// end, so the counter goes up here. A "\r\n" pair is consumed as one line end, and at the end of
// the source nothing is counted.
void Tokenizer::lineComment()
{
    pos += 2;
    while (pos < length && src[pos] != '\n' && src[pos] != '\r')
        ++pos;
    if (pos < length) {
        pos += (src[pos] == '\r' && pos + 1 < length && src[pos + 1] == '\n') ? 2 : 1;
        ++line;
    }
}

void Tokenizer::blockComment(uint16_t tokenLine)
{
    // The scan starts right after the opening pair, so "/*/" is complete.
    for (size_t p = pos + 2; p < length; ++p) {
        if (endsLine(src, p))
            ++line;
        if (src[p] == '/' && src[p - 1] == '*') {
            pos = p + 1;
            return;
        }
    }
    // The rest of the source is comment; compiling goes on.
    vez_Msg(C, VEZ_ERROR, "[line %d] Comment has no end", tokenLine);
    // No flag is set, so the main loop does not break; moving pos to length is what ends it.
    pos = length;
}

// Called on a letter; consumes letters, digits and underscores. A name longer than 255 bytes is
// written truncated to its first 255 bytes, so the one-byte length stays valid and the list stays
// walkable. The error is raised only after the token is in place.
void Tokenizer::name(uint16_t tokenLine)
{
    size_t start = pos;
    while (pos < length && isNameChar(src[pos]))
        ++pos;
    size_t n = pos - start;
    bool tooLong = n > 255;
    if (tooLong)
        n = 255;
    uint8_t kind = VEZ_TOK_NAME;
    for (const char *keyword : kKeywords) {
        if (std::strlen(keyword) == n && std::memcmp(keyword, src + start, n) == 0) {
            kind = VEZ_TOK_KEYWORD;
            break;
        }
    }
    putByte(kind);
    putByte(static_cast<uint8_t>(n));
    put(src + start, n);
    putLine(tokenLine);
    if (tooLong) {
        vez_Msg(C, VEZ_ERROR, "[line %d] identifier too long", tokenLine);
        fail(VEZ_CTX_COMPILE_ERROR);
    }
}

// vez_ParseNumber reads from cursor up to the end of the source. It returns 0 when nothing parses,
// 1 for an integer and another value for a real, and leaves cursor past the digits.
void Tokenizer::number(uint16_t tokenLine)
{
    const char *cursor = src + pos;
    int64_t intValue = 0;
    double realValue = 0;
    int found = vez_ParseNumber(&cursor, src + length, &intValue, &realValue);
    if (!found) {
        vez_Msg(C, VEZ_ERROR, "[line %d] failed to parse numeric constant", tokenLine);
        fail(VEZ_CTX_COMPILE_ERROR);
        // pos stays on the digit, but the error flag makes the main loop stop.
        return;
    }
    pos = static_cast<size_t>(cursor - src);
    uint8_t kind = found == 1 ? VEZ_TOK_INT : VEZ_TOK_REAL;
    // Only the byte right after the number is a suffix; 10px is 10p and x.
    if (pos < length && (src[pos] == 'f' || src[pos] == '.')) {
        if (found == 1)
            realValue = static_cast<double>(intValue);
        kind = VEZ_TOK_REAL;
        ++pos;
    } else if (pos < length && src[pos] == 'p' && found == 1) {
        kind = VEZ_TOK_PTR;
        ++pos;
    }
    // Both payloads are eight bytes, so every number token is 11 bytes long, as vez_NextToken
    // expects.
    putByte(kind);
    if (kind == VEZ_TOK_REAL)
        put(&realValue, sizeof realValue);
    else
        put(&intValue, sizeof intValue);
    putLine(tokenLine);
}

// Entered on ' or ". Three of the same quote open a raw string, which ends at the next triple and
// keeps its bytes, escapes included, as written.
void Tokenizer::string(uint16_t tokenLine)
{
    const char quote = src[pos];
    const bool raw = pos + 2 < length && src[pos + 1] == quote && src[pos + 2] == quote;
    size_t start = pos + (raw ? 3 : 1);
    size_t p = start;
    bool closed = false;
    bool escaped = false;
    for (; p < length; ++p) {
        if (raw) {
            if (p + 2 < length && src[p] == quote && src[p + 1] == quote && src[p + 2] == quote) {
                closed = true;
                break;
            }
        } else if (!escaped && src[p] == quote) {
            closed = true;
            break;
        }
        // Line ends inside the string are counted here, because the main loop resumes after the
        // closing quote.
        if (endsLine(src, p))
            ++line;
        // True only after an unescaped backslash, so in "a\\" the second backslash escapes nothing
        // and the final quote closes the string.
        escaped = !raw && src[p] == '\\' && !escaped;
    }
    if (!closed) {
        vez_Msg(C, VEZ_ERROR, "[line %d] end of string not found", tokenLine);
        // Unlike most errors, this one also sets VEZ_CTX_STOP_AT_ONCE.
        fail(kErrorFlags);
        pos = length;
        return;
    }
    size_t rawLength = p - start;
    if (rawLength > INT32_MAX) {
        // Unreachable for sources under 2 GiB, which is all the engine takes.
        vez_Msg(C, VEZ_ERROR, "[line %d] end of string not found", tokenLine);
        fail(kErrorFlags);
        return;
    }
    // Written as 'S', a four-byte length and the raw bytes. For ordinary strings the bytes are
    // then unescaped in place, the buffer is trimmed to the new length and the length field is
    // patched, with positions kept as offsets into out.
    putByte(VEZ_TOK_STRING);
    uint64_t lengthAt = out.size;
    int32_t stored = static_cast<int32_t>(rawLength);
    put(&stored, sizeof stored);
    uint64_t bytesAt = out.size;
    put(src + start, rawLength);
    if (!raw) {
        stored = static_cast<int32_t>(vez_UnescapeString(out.data + bytesAt, static_cast<uint32_t>(rawLength)));
        out.size = bytesAt + static_cast<uint64_t>(stored);
        std::memcpy(out.data + lengthAt, &stored, sizeof stored);
    }
    putLine(tokenLine);
    // pos moves past the closing quote, or past all three for a raw string.
    pos = p + (raw ? 3 : 1);
}

// Measures the run of operator characters at pos and writes the first table entry that fits inside
// the run; the rest of the run is split on later passes of the main loop.
void Tokenizer::op(uint16_t tokenLine)
{
    size_t run = 0;
    while (pos + run < length && isOperatorChar(src[pos + run]))
        ++run;
    // A run of four or more is rejected whole, even when it could be split: "a+=-!b" has the run
    // "+=-!" and fails. The message shows only the first three characters.
    if (run > 3) {
        char first[4] = {src[pos], src[pos + 1], src[pos + 2], 0};
        vez_Msg(C, VEZ_ERROR, "[line %d] invalid operator found: \"%s%s\", size=%d", tokenLine, first, "...",
                static_cast<int>(run > INT32_MAX ? INT32_MAX : run));
        fail(VEZ_CTX_COMPILE_ERROR);
        return;
    }
    for (const OperatorEntry &e : kOperators) {
        if (e.length <= run && std::memcmp(e.text, src + pos, e.length) == 0) {
            putByte(e.code);
            putLine(tokenLine);
            pos += e.length;
            return;
        }
    }
}

} // namespace

// Scans kOperators in order and returns the first entry with this code, so VEZ_TOK_CATEQ yields
// "$=" ahead of "..="; codes with no entry, such as punctuation, give null.
const char *vez_OperatorText(uint8_t code)
{
    // The first spelling of each code in the table is the canonical one,
    // except concatenation, whose table order puts ".." before "$".
    if (code == VEZ_TOK_CAT)
        return "$";
    for (const OperatorEntry &e : kOperators)
        if (e.code == code)
            return e.text;
    return nullptr;
}

vez_TokenList vez_Tokenize(vez_Context *C, const char *source, uint64_t length)
{
    Tokenizer t{C, source, static_cast<size_t>(length), 0, 1, {}};
    vez_MemBufReserve(&t.out, C, 1024);
    if (length > INT32_MAX) {
        vez_Msg(C, VEZ_ERROR, "[line 1] source too long (%llu bytes)", static_cast<unsigned long long>(length));
        t.fail(VEZ_CTX_COMPILE_ERROR);
        // With length 0 the loop is skipped, yet the end token is still appended below, so the
        // caller always gets a terminated list.
        t.length = 0;
    }
    while (t.pos < t.length) {
        // The token's line is read before the current byte's line end is counted, and the helpers
        // scan only bytes after pos, so no line end is counted twice.
        const uint16_t tokenLine = t.line;
        const char c = source[t.pos];
        if (endsLine(source, t.pos))
            ++t.line;
        // Only these four bytes are whitespace; a form feed, for example, is an unexpected symbol.
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++t.pos;
            continue;
        }
        if (c == '/' && t.pos + 1 < t.length && source[t.pos + 1] == '/')
            t.lineComment();
        else if (c == '/' && t.pos + 1 < t.length && source[t.pos + 1] == '*')
            t.blockComment(tokenLine);
        else if (isIn(kPunctuation, sizeof kPunctuation - 1, c)) {
            t.putByte(static_cast<uint8_t>(c));
            t.putLine(tokenLine);
            ++t.pos;
        } else if (isLetter(c))
            t.name(tokenLine);
        else if (isDigit(c))
            t.number(tokenLine);
        else if (c == '\'' || c == '"')
            t.string(tokenLine);
        else if (isOperatorChar(c))
            t.op(tokenLine);
        else {
            // pos is not advanced here; the error flag stops the loop at the check below.
            vez_Msg(C, VEZ_ERROR, "[line %d], unexpected symbol: %c", tokenLine, c);
            t.fail(VEZ_CTX_COMPILE_ERROR);
        }
        if (C->flags & kErrorFlags)
            break;
    }
    // Also appended after an early stop, so a partial list can still be walked.
    t.putByte(VEZ_TOK_END);
    return t.out.data;
}

// Sizes follow the layout of kind byte, payload and two line bytes. The keyword "var" takes 1 + 1
// + 3 + 2 = 7 bytes, a number 1 + 8 + 2 = 11, a string of n bytes 1 + 4 + n + 2, and punctuation
// or an operator 1 + 2.
const char *vez_NextToken(const char *token)
{
    switch (vez_TokenKind(token)) {
    case VEZ_TOK_END:
        return token;  // the end stays the end
    case VEZ_TOK_NAME:
    case VEZ_TOK_KEYWORD:
        return token + 4 + vez_TokenNameLength(token);
    case VEZ_TOK_INT:
    case VEZ_TOK_PTR:
    case VEZ_TOK_REAL:
        return token + 11;
    case VEZ_TOK_STRING:
        return token + 7 + vez_TokenStringLength(token);
    default:
        return token + 3;
    }
}

int vez_TokenLine(const char *token)
{
    if (!token || vez_TokenKind(token) == VEZ_TOK_END)
        return -1;
    uint16_t line;
    // The line is the last two bytes of every token, so it sits just before the next token; memcpy
    // handles the unaligned read.
    std::memcpy(&line, vez_NextToken(token) - 2, sizeof line);
    return line;
}

// text must be a NUL-terminated string. A token of another kind, or a kind that is neither name
// nor keyword, gives false; for example, vez_TokenIs(t, VEZ_TOK_KEYWORD, "var").
bool vez_TokenIs(const char *token, uint8_t kind, const char *text)
{
    if (!token || vez_TokenKind(token) != kind || (kind != VEZ_TOK_NAME && kind != VEZ_TOK_KEYWORD))
        return false;
    size_t n = std::strlen(text);
    return vez_TokenNameLength(token) == n && std::memcmp(vez_TokenNameBytes(token), text, n) == 0;
}

// Reads at r and writes at w, and w is never ahead of r, so rewriting in place never overwrites
// bytes not yet read.
uint32_t vez_UnescapeString(char *bytes, uint32_t length)
{
    uint32_t r = 0;
    uint32_t w = 0;
    while (r < length) {
        char c = bytes[r];
        // A backslash as the last byte is kept as a plain character.
        if (c != '\\' || r + 1 >= length) {
            bytes[w++] = c;
            ++r;
            continue;
        }
        char e = bytes[r + 1];
        r += 2;
        switch (e) {
        // These are the C escape values for \a \b \f \n \r \t \v.
        case 'a': bytes[w++] = 7; break;
        case 'b': bytes[w++] = 8; break;
        case 'f': bytes[w++] = 12; break;
        case 'n': bytes[w++] = 10; break;
        case 'r': bytes[w++] = 13; break;
        case 't': bytes[w++] = 9; break;
        case 'v': bytes[w++] = 11; break;
        case 'x':
            // Takes exactly two hex digits. Without them the backslash is dropped and the 'x'
            // kept, so "\xZ" gives "xZ".
            if (r + 1 < length && vez_HexDigitValue(bytes[r]) >= 0 && vez_HexDigitValue(bytes[r + 1]) >= 0) {
                bytes[w++] = static_cast<char>(vez_HexDigitValue(bytes[r]) * 16 + vez_HexDigitValue(bytes[r + 1]));
                r += 2;
            } else {
                bytes[w++] = 'x';
            }
            break;
        // Takes up to three octal digits in all: "\12" gives byte 10, and "\0" gives a zero byte,
        // which the explicit length allows.
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
            unsigned value = static_cast<unsigned>(e - '0');
            for (int more = 0; more < 2 && r < length && isOctal(bytes[r]); ++more)
                value = value * 8 + static_cast<unsigned>(bytes[r++] - '0');
            // \400 to \777 have no one-byte value: the low byte is kept, so an
            // escape never writes more than one byte.
            bytes[w++] = static_cast<char>(value & 0xFF);
            break;
        }
        default:
            bytes[w++] = e;
            break;
        }
    }
    return w;
}
