// JSON strings: escapes resolved into one growable buffer, copied into a
// script string once by the caller.
#include "vezudozu/lib/json/vez_json_string.h"

#include "vezudozu/runtime/vez_number.h"

namespace {

// Keeps the reading position p, which moves toward end, and appends decoded bytes to text, passing
// C along with every append; vez_JsonReadString copies p back to the caller's cursor whether
// reading succeeds or fails.
struct StringReader {
    vez_Context *C;
    const char *p;
    const char *end;
    vez_MemBuf *text;

    // Checks that all four digits are present before reading any, and moves p only on success; for
    // example, "00e9" gives 0, 0, 14, then 14*16+9 = 233.
    bool readHex4(uint32_t *code)
    {
        if (end - p < 4)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = vez_HexDigitValue(p[i]);
            if (h < 0)
                return false;
            v = v * 16 + static_cast<uint32_t>(h);
        }
        p += 4;
        *code = v;
        return true;
    }

    // Picks the byte count from thresholds on code; for example, 233 (0xE9) takes the two-byte
    // branch: 0xC0|(233>>6) = 0xC3 and 0x80|(233&0x3F) = 0xA9. Codes from readUnicodeEscape are at
    // most 0x10FFFF, so the four-byte branch fits in its lead byte.
    void appendUtf8(uint32_t code)
    {
        char b[4];
        int n;
        if (code < 0x80) {
            b[0] = static_cast<char>(code);
            n = 1;
        } else if (code < 0x800) {
            b[0] = static_cast<char>(0xC0 | (code >> 6));
            b[1] = static_cast<char>(0x80 | (code & 0x3F));
            n = 2;
        } else if (code < 0x10000) {
            b[0] = static_cast<char>(0xE0 | (code >> 12));
            b[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            b[2] = static_cast<char>(0x80 | (code & 0x3F));
            n = 3;
        } else {
            b[0] = static_cast<char>(0xF0 | (code >> 18));
            b[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            b[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            b[3] = static_cast<char>(0x80 | (code & 0x3F));
            n = 4;
        }
        vez_MemBufAppend(text, C, b, static_cast<uint64_t>(n));
    }

    // After "\u": one code, or a surrogate pair written as two escapes
    // joined into the one character it stands for. Encoders that write
    // only ASCII send every character beyond the first 65536 that way.
    bool readUnicodeEscape()
    {
        uint32_t code;
        if (!readHex4(&code))
            return false;
        if (code >= 0xD800 && code < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
            const char *save = p;
            p += 2;
            uint32_t low;
            if (readHex4(&low) && low >= 0xDC00 && low < 0xE000) {
                appendUtf8(0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                return true;
            }
            p = save;  // not a low half: read again as an escape of its own
        }
        // A lone high half or a lone low half reaches this line and is written as its own three
        // bytes.
        appendUtf8(code);
        return true;
    }

    // Copies each run of plain bytes with one append; returns true only after the closing quote,
    // with p just past it.
    bool read()
    {
        for (;;) {
            const char *run = p;
            while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
                ++p;
            vez_MemBufAppend(text, C, run, static_cast<uint64_t>(p - run));
            // A byte below 0x20 or the end of input fails here, with p left on that byte.
            if (p == end || static_cast<unsigned char>(*p) < 0x20)
                return false;
            // Steps past either the quote or the backslash.
            if (*p++ == '"')
                return true;
            // A backslash as the last byte has nothing to escape.
            if (p == end)
                return false;
            char plain;
            switch (*p++) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u':
                if (!readUnicodeEscape())
                    return false;
                // Skips the one-byte append below, because readUnicodeEscape has already written
                // its UTF-8 bytes.
                continue;
            default:
                return false;
            }
            vez_MemBufAppendByte(text, C, plain);
        }
    }
};

} // namespace

bool vez_JsonReadString(vez_Context *C, const char **cursor, const char *end, vez_MemBuf *bytes)
{
    StringReader reader{C, *cursor, end, bytes};
    const bool ok = reader.read();
    *cursor = reader.p;
    return ok;
}
