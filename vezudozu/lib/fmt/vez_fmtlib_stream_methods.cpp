// The methods of `fmtstream`: reading bytes, single characters, runs of a
// character class, numbers and expected text.
#include <climits>
#include <cstring>

#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/fmt/vez_fmtlib_stream.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_number.h"

using namespace vez_corelib;

namespace vez_fmtlib {

namespace {

// Names the frame, finds the stream as 'this' or as the first argument and
// takes it out of the frame, so the method's own arguments start at 0.
FmtStream *beginMethod(vez_Context *C, const char *name)
{
    // The frame is named first, so the argument errors below carry the method's name.
    vez_SetFuncName(C, name);
    const int asMethod = vez_UnlockThis(C);
    if (frameSize(C) < 1 || !vez_IsObjectWithInterface(C, 0, &vez_FmtStreamInterface)) {
        vez_ArgError(C, 0, asMethod, "fmtstream", "");
        return nullptr;
    }
    // The pointer is taken before vez_TakeThis removes the stream from the frame.
    FmtStream *s = streamOf(C->frameBase[0].u.o);
    vez_TakeThis(C);
    return s;
}

int readError(vez_Context *C)
{
    // The method returns whatever vez_Msg returns.
    return vez_Msg(C, VEZ_WARNING, "unexpected read error");
}

CharClass everyByte()
{
    // fmtstream_read passes this class to readRun, so it depends on the class matching every byte.
    return compileCharClass("", 0);
}

// Pushes the buffer's bytes as a string and frees the buffer.
int pushBuffer(vez_Context *C, vez_MemBuf *buf)
{
    // An empty buffer may have null data, so an empty string is pushed instead.
    pushBytes(C, buf->data ? buf->data : "", buf->size);
    vez_MemBufFree(buf, C);
    return 1;
}

// Reads a number's text: prefix + up to max bytes of the class; its value
// (integer or real) or, without convert, the text itself.
int readNumber(vez_Context *C, const char *name, const char *prefix, const char *cls, bool real)
{
    FmtStream *s = beginMethod(C, name);
    if (!s)
        return 0;
    // Defaults: convert to a number, and read at most 128 bytes of the class after the prefix.
    int convert = 1;
    int32_t max = 128;
    if (!vez_LoadArgs(C, "|bl", &convert, &max))
        return 0;
    vez_MemBuf text{};
    const size_t prefixLength = std::strlen(prefix);
    // The prefix goes in first, so the conversion sees for example "0x" + "1f" = "0x1f". The
    // prefix does not count toward max.
    vez_MemBufAppend(&text, C, prefix, prefixLength);
    const CharClass cc = compileCharClass(cls, static_cast<int>(std::strlen(cls)));
    int64_t taken = 0;
    // Bytes read before the error stay consumed from the stream.
    if (!readRun(C, s, cc, max, &text, &taken)) {
        vez_MemBufFree(&text, C);
        return readError(C);
    }
    if (convert) {
        if (real)
            pushReal(C, vez_StringToReal(text.data, text.size));
        else
            pushInt(C, vez_StringToInt(text.data, text.size));
        vez_MemBufFree(&text, C);
        return 1;
    }
    // The text is the prefix plus up to max bytes, so max 2147483647 with prefix "0x" can reach
    // 2147483649 bytes.
    if (text.size > INT32_MAX) {
        vez_MemBufFree(&text, C);
        return vez_Msg(C, VEZ_WARNING, "read more data than allowed to store");
    }
    return pushBuffer(C, &text);
}

int readClassRun(vez_Context *C, const char *name, bool keep)
{
    FmtStream *s = beginMethod(C, name);
    if (!s)
        return 0;
    char *cls = nullptr;
    int clsLength = 0;
    // With no limit given, the run is bounded only by INT32_MAX bytes.
    int32_t max = INT32_MAX;
    if (!vez_LoadArgs(C, "m|l", &cls, &clsLength, &max))
        return 0;
    const CharClass cc = compileCharClass(cls, clsLength);
    if (cc.matchesAll)
        return vez_Msg(C, VEZ_WARNING, "error in character class");
    vez_MemBuf text{};
    int64_t taken = 0;
    // skipcc passes no buffer: the bytes are consumed and only counted.
    if (!readRun(C, s, cc, max, keep ? &text : nullptr, &taken)) {
        vez_MemBufFree(&text, C);
        return keep ? readError(C) : vez_Msg(C, VEZ_WARNING, "fmtstream.skipcc(): unexpected read error");
    }
    if (keep)
        return pushBuffer(C, &text);
    // skipcc gives the number of bytes skipped. Example: class " " on "   x" gives 3 and leaves
    // "x" unread.
    pushInt(C, taken);
    return 1;
}

char lowerAscii(char c)
{
    // Only ASCII letters are folded; bytes above 127 compare as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

int fmtstream_read(vez_Context *C)
{
    FmtStream *s = beginMethod(C, "fmtstream.read");
    if (!s)
        return 0;
    int32_t count = 0;
    if (!vez_LoadArgs(C, "l", &count))
        return 0;
    // A count of 0 passes and gives an empty string, because readRun's loop never runs.
    if (count < 0)
        return vez_Msg(C, VEZ_WARNING, "argument 1 (count) must not be negative");
    // Grows with the data that arrives, never by the count asked for.
    vez_MemBuf text{};
    int64_t taken = 0;
    // Fewer than count bytes come back when the source ends or returns an empty string.
    if (!readRun(C, s, everyByte(), count, &text, &taken)) {
        vez_MemBufFree(&text, C);
        return readError(C);
    }
    return pushBuffer(C, &text);
}

int fmtstream_getchar(vez_Context *C)
{
    FmtStream *s = beginMethod(C, "fmtstream.getchar");
    if (!s)
        return 0;
    int peek = 0, asInt = 0;
    if (!vez_LoadArgs(C, "|bb", &peek, &asInt))
        return 0;
    const int r = fillByte(C, s);
    if (r == FILL_ERROR)
        return readError(C);
    // At the end of the stream the result is the byte 0xFF: -1 with asInt, otherwise a one-byte
    // string.
    char byte = '\xFF';
    if (r == FILL_BYTE) {
        byte = s->buffer[s->position];
        if (!peek)
            ++s->position;
    }
    if (asInt)
        pushInt(C, static_cast<signed char>(byte));
    else
        pushBytes(C, &byte, 1);
    return 1;
}

int fmtstream_readcc(vez_Context *C)
{
    return readClassRun(C, "fmtstream.readcc", true);
}

int fmtstream_skipcc(vez_Context *C)
{
    return readClassRun(C, "fmtstream.skipcc", false);
}

int fmtstream_read_real(vez_Context *C)
{
    return readNumber(C, "fmtstream.read_real", "", "-+0-9.eE", true);
}

int fmtstream_read_int(vez_Context *C)
{
    // No prefix is added; the class takes hex digits and the letters x, o and b, so text such as
    // "0x1F" is read whole.
    return readNumber(C, "fmtstream.read_int", "", "-+0-9A-Fa-fxob", false);
}

int fmtstream_read_binary_int(vez_Context *C)
{
    // The prefix is put before the digits, so "101" is converted as "0b101", which is 5.
    return readNumber(C, "fmtstream.read_binary_int", "0b", "0-1", false);
}

int fmtstream_read_octal_int(vez_Context *C)
{
    return readNumber(C, "fmtstream.read_octal_int", "0o", "0-7", false);
}

int fmtstream_read_decimal_int(vez_Context *C)
{
    return readNumber(C, "fmtstream.read_decimal_int", "", "-+0-9", false);
}

int fmtstream_read_hex_int(vez_Context *C)
{
    // "ff" is converted as "0xff", which is 255.
    return readNumber(C, "fmtstream.read_hex_int", "0x", "0-9a-fA-F", false);
}

int fmtstream_check(vez_Context *C)
{
    FmtStream *s = beginMethod(C, "fmtstream.check");
    if (!s)
        return 0;
    char *text = nullptr;
    int length = 0, caseInsensitive = 0, partial = 0;
    if (!vez_LoadArgs(C, "m|bb", &text, &length, &caseInsensitive, &partial))
        return 0;
    int matched = 0;
    // Matching stops at the first differing byte. Matched bytes stay consumed; the differing byte
    // is not.
    while (matched < length) {
        const int r = fillByte(C, s);
        if (r == FILL_ERROR)
            return readError(C);
        // If the stream ends before the whole text is matched, the result is a count below length,
        // or false.
        if (r == FILL_END)
            break;
        char a = s->buffer[s->position], b = text[matched];
        if (caseInsensitive) {
            a = lowerAscii(a);
            b = lowerAscii(b);
        }
        if (a != b)
            break;
        ++s->position;
        ++matched;
    }
    // Example: checking "abc" against "abx" consumes "ab" and gives 2 with partial, or false
    // without it.
    if (partial)
        pushInt(C, matched);
    else
        pushBool(C, matched == length);
    return 1;
}

} // namespace vez_fmtlib
