// UTF-8 text: decoding to code points, encoding from them, stepping and
// counting characters. An invalid sequence is one character made of the
// bytes the decoder reports, with the code point U+FFFD.
#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/lib/string/vez_stringlib_internal.h"
#include "vezudozu/lib/string/vez_stringlib_utf8.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_utf8.h"

using namespace vez_stringlib;
using namespace vez_corelib;

namespace vez_stringlib {

uint32_t decodeAt(const char *bytes, uint64_t size, uint32_t *codePoint)
{
    // The decoder's positive result is a valid character's byte count, a negative one is the byte
    // count of an invalid sequence, and zero is taken as one byte, so callers always move forward.
    const int n = vez_Utf8Decode(bytes, size, codePoint);
    if (n > 0)
        return uint32_t(n);
    *codePoint = 0xFFFD;
    return n < 0 ? uint32_t(-n) : 1;
}

} // namespace vez_stringlib

namespace {

uint32_t encodedLength(uint32_t cp)
{
    // Must match what encode writes: a value above 0x10FFFF counts 3 bytes because encode puts
    // U+FFFD in its place. For example 0x41 is 1 byte, 0xE9 is 2, 0x20AC is 3 and 0x1F600 is 4.
    return cp <= 0x7F ? 1 : cp <= 0x7FF ? 2 : cp <= 0xFFFF ? 3 : cp <= 0x10FFFF ? 4 : 3;
}

char *encode(char *out, uint32_t cp)
{
    if (cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp <= 0x7F) {
        *out++ = char(cp);
    } else if (cp <= 0x7FF) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    // Points one past the last byte written, so calls can be chained through the output buffer.
    return out;
}

// The code points of string_utf8_encode: the elements of an array given
// first, else every argument.
struct CodePoints {
    const vez_Variable *items;
    int64_t count;
};

CodePoints codePointsOf(vez_Context *C)
{
    const vez_Variable first = C->frameBase[0];
    // An array as the first argument wins, and any further arguments are then ignored.
    if (vez_IsArrayVar(first)) {
        const vez_ArrayData *d = vez_GetArrayData(first.u.o);
        return {d->items, d->size};
    }
    return {C->frameBase, frameSize(C)};
}

} // namespace

int string_utf8_decode(vez_Context *C)
{
    vez_SetFuncName(C, "string_utf8_decode");
    char *s;
    int length;
    if (!vez_LoadArgs(C, "m", &s, &length))
        return 0;
    vez_Variable result;
    vez_ArrayData *array = vez_NewArray(C, &result, 0, 0);
    pushOwned(C, &result);
    // Each step takes at least one byte, so the loop ends, and each invalid sequence adds one
    // 0xFFFD element.
    for (int pos = 0; pos < length;) {
        uint32_t cp;
        pos += int(decodeAt(s + pos, uint64_t(length - pos), &cp));
        const vez_Variable v = vez_MakeInt(cp);
        vez_ArrayInsertValue(C, array, array->size, &v);
    }
    return 1;
}

int string_utf8_encode(vez_Context *C)
{
    vez_SetFuncName(C, "string_utf8_encode");
    if (frameSize(C) == 0) {
        vez_PeekStackItem(C, 0);  // the stack-index error
        pushEmpty(C);
        return 1;
    }
    // Integer values have no side effects, so the size is known exactly
    // before anything is allocated.
    const CodePoints points = codePointsOf(C);
    uint64_t total = 0;
    for (int64_t i = 0; i < points.count; ++i)
        total += encodedLength(uint32_t(vez_ToInt(C, &points.items[i])));
    if (total > kMaxString || !vez_ScriptMayAllocate(C, total))
        return tooLong(C);
    vez_Variable result;
    char *out = allocResult(C, &result, total);
    for (int64_t i = 0; i < points.count; ++i)
        out = encode(out, uint32_t(vez_ToInt(C, &points.items[i])));
    return pushFinished(C, &result);
}

int string_utf8_offset(vez_Context *C)
{
    vez_SetFuncName(C, "string_utf8_offset");
    char *s;
    int length, charCount, from = 0;
    if (!vez_LoadArgs(C, "ml|l", &s, &length, &charCount, &from))
        return 0;
    // A negative start counts from the end: length 10 and from -3 give position 7.
    int64_t pos = from < 0 ? int64_t(from) + length : from;
    // An empty string accepts only 0; otherwise the start must be a byte inside the string, so the
    // position at the very end is refused.
    if (pos < 0 || (length == 0 ? pos > 0 : pos > int64_t(length) - 1))
        return vez_Msg(C, VEZ_WARNING, "starting offset out of bounds");
    if (charCount < 0)
        return vez_Msg(C, VEZ_WARNING, "negative character number is not allowed");
    int stepped = 0;
    while (stepped < charCount && pos < length) {
        uint32_t cp;
        pos += decodeAt(s + pos, uint64_t(length - pos), &cp);
        ++stepped;
    }
    // The second result tells whether all requested characters were there: for "aé" (3 bytes) from
    // 0, a count of 2 gives 3 and true, a count of 3 gives 3 and false.
    pushInt(C, pos);
    pushBool(C, stepped == charCount);
    return 2;
}

int string_utf8_length(vez_Context *C)
{
    vez_SetFuncName(C, "string_utf8_length");
    char *s;
    int length, from = 0;
    if (!vez_LoadArgs(C, "m|l", &s, &length, &from))
        return 0;
    WideLength len = defaultPartLength(length, from);
    int32_t givenLen = 0, flags = 0;
    // Only with a third argument are the length and flags loaded from argument 2 on, with the
    // default length clamped to 32 bits as the length's default.
    if (frameSize(C) >= 3) {
        givenLen = int32_t(len > INT32_MAX ? INT32_MAX : len);
        if (!vez_LoadArgsExt(C, 2, "|ll", &givenLen, &flags))
            return 0;
        len = givenLen;
    }
    const ByteRange r = partRange(C, length, from, len, flags);
    if (!r.ok)
        return 0;
    int64_t count = 0;
    if (!r.empty) {
        const int64_t end = r.last + 1;
        for (int64_t pos = r.first; pos < end; ++count) {
            uint32_t cp;
            // Decoding is bounded by the range's end, so a sequence cut off there still counts as
            // one character.
            pos += decodeAt(s + pos, uint64_t(end - pos), &cp);
        }
    }
    pushInt(C, count);
    return 1;
}
