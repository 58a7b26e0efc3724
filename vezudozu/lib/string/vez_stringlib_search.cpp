// Sub-strings by index (string_cut, string_part), searching (string_find,
// string_find_rev, string_count) and string_compare.
//
// Indices come from scripts: every range is checked against the string in
// 64-bit arithmetic before a byte is read. Forward searches take linear
// time (findBytes); the searches that may test a long needle at many
// places (backward, overlapping counts) run under the run deadline
// (vez_native_steps.h).
#include <algorithm>
#include <cstring>
#include <string_view>

#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/lib/string/vez_stringlib_internal.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/vm/vez_native_steps.h"

using namespace vez_stringlib;
using namespace vez_corelib;

namespace {

int64_t clampIndex(int64_t i, int64_t length)
{
    return i < 0 ? 0 : i > length - 1 ? length - 1 : i;
}

int negativeIndices(vez_Context *C)
{
    return vez_Msg(C, VEZ_WARNING, "detected negative indices");
}

int invalidRange(vez_Context *C)
{
    return vez_Msg(C, VEZ_WARNING, "invalid character range");
}

int emptySubstring(vez_Context *C)
{
    return vez_Msg(C, VEZ_WARNING, "argument 2 (substring) length must be bigger than 0");
}

// The string's byte, -1 outside it, other bytes as signed 8-bit values.
int byteAt(const char *s, int64_t length, int64_t position)
{
    if (position < 0 || position >= length)
        return -1;
    return static_cast<signed char>(s[position]);
}

bool outside(int64_t position, int64_t length)
{
    return position < 0 || position >= length;
}

// Compares the bytes from a start in each string, up to each range's end.
int compareFrom(const char *a, int64_t la, const char *b, int64_t lb, int64_t max, int64_t from)
{
    const int64_t sa = from < 0 ? la + from : from;
    const int64_t sb = from < 0 ? lb + from : from;
    const int64_t ea = max > 0 ? sa + max : la;
    const int64_t eb = max > 0 ? sb + max : lb;
    // The last pair compared: the walk stops once start + k + 1 reaches
    // either end (the first pair is always compared).
    const int64_t kLast = std::max<int64_t>(0, std::min(ea - sa, eb - sb) - 1);
    int64_t k = 0;
    for (;;) {
        const int va = byteAt(a, la, sa + k);
        const int vb = byteAt(b, lb, sb + k);
        if (va != vb)
            return va < vb ? -1 : 1;
        if (k >= kLast)
            break;
        ++k;
        // While both positions lie outside their strings every pair reads
        // (-1, -1): skip to where one of them enters its string.
        if (outside(sa + k, la) && outside(sb + k, lb)) {
            int64_t next = kLast;
            if (sa + k < 0)
                next = std::min(next, -sa);
            if (sb + k < 0)
                next = std::min(next, -sb);
            k = std::max(k, next);
        }
    }
    const int64_t sizeA = ea - sa, sizeB = eb - sb;
    return sizeA < sizeB ? -1 : sizeA > sizeB ? 1 : 0;
}

} // namespace

namespace vez_stringlib {

WideLength defaultPartLength(int64_t length, int64_t from)
{
    return WideLength(length) - from;
}

ByteRange partRange(vez_Context *C, int64_t length, int64_t fromIn, WideLength len, int64_t flags)
{
    ByteRange r{false, true, 0, 0};
    WideLength from = fromIn;
    if ((flags & VEZ_STRING_NO_REV_INDEX) && (from < 0 || len < 0)) {
        negativeIndices(C);
        return r;
    }
    if (from < 0)
        from += length;
    if (len < 0)
        len += length;
    const WideLength end = from + len;
    if ((flags & VEZ_STRING_STRICT_RANGES) && (from < 0 || end < 0 || len < 0 || from >= length || end > length)) {
        invalidRange(C);
        return r;
    }
    r.ok = true;
    if (length == 0 || len <= 0 || from >= length || end < 0)
        return r;
    r.empty = false;
    r.first = from < 0 ? 0 : int64_t(from);
    r.last = end > length ? length - 1 : int64_t(end - 1);
    return r;
}

} // namespace vez_stringlib

int string_cut(vez_Context *C)
{
    vez_SetFuncName(C, "string_cut");
    char *s;
    int length;
    int64_t from;
    if (!vez_LoadArgs(C, "mi", &s, &length, &from))
        return 0;
    int64_t to = int64_t(length) - 1, flags = 0;
    if (!vez_LoadArgsExt(C, 2, "|ii", &to, &flags))
        return 0;
    if ((flags & VEZ_STRING_NO_REV_INDEX) && (from < 0 || to < 0))
        return negativeIndices(C);
    if (from < 0)
        from += length;
    if (to < 0)
        to += length;
    if ((flags & VEZ_STRING_STRICT_RANGES) && (to < from || from < 0 || to < 0 || from >= length || to >= length))
        return invalidRange(C);
    if (length == 0 || to < from || from >= length || to < 0) {
        pushEmpty(C);
        return 1;
    }
    from = clampIndex(from, length);
    to = clampIndex(to, length);
    pushBytes(C, s + from, static_cast<uint64_t>(to - from + 1));
    return 1;
}

int string_part(vez_Context *C)
{
    vez_SetFuncName(C, "string_part");
    char *s;
    int length;
    int64_t from;
    if (!vez_LoadArgs(C, "mi", &s, &length, &from))
        return 0;
    // The default length counts from `from` as given, before a negative
    // `from` is counted from the end.
    int64_t givenLen = 0, flags = 0;
    if (!vez_LoadArgsExt(C, 2, "|ii", &givenLen, &flags))
        return 0;
    const WideLength len = argOrNull(C, 2).type != VT_NULL ? givenLen : defaultPartLength(length, from);
    const ByteRange r = partRange(C, length, from, len, flags);
    if (!r.ok)
        return 0;
    if (r.empty)
        pushEmpty(C);
    else
        pushBytes(C, s + r.first, static_cast<uint64_t>(r.last - r.first + 1));
    return 1;
}

int string_find(vez_Context *C)
{
    vez_SetFuncName(C, "string_find");
    char *s, *sub;
    int length, subLength, from = 0;
    if (!vez_LoadArgs(C, "mm|l", &s, &length, &sub, &subLength, &from))
        return 0;
    if (subLength == 0)
        return emptySubstring(C);
    const int64_t start = from < 0 ? std::max<int64_t>(int64_t(length) + from, 0) : from;
    if (start > int64_t(length) - subLength)
        return 0;
    const size_t at =
        findBytes(std::string_view(s, size_t(length)), std::string_view(sub, size_t(subLength)), size_t(start));
    if (at == std::string_view::npos)
        return 0;
    pushInt(C, static_cast<int64_t>(at));
    return 1;
}

int string_find_rev(vez_Context *C)
{
    vez_SetFuncName(C, "string_find_rev");
    char *s, *sub;
    int length, subLength, from = -1;
    if (!vez_LoadArgs(C, "mm|l", &s, &length, &sub, &subLength, &from))
        return 0;
    if (subLength == 0)
        return emptySubstring(C);
    int64_t start = from < 0 ? int64_t(length) + from : from;
    start = std::min(start, int64_t(length) - subLength);
    if (start < 0)
        return 0;
    // Each place whose first byte matches costs a comparison of up to the
    // needle's length.
    vez_NativeSteps steps;
    const uint64_t compareSteps = 1 + uint64_t(subLength) / VEZ_NATIVE_BYTES_PER_STEP;
    for (int64_t at = start; at >= 0; --at) {
        if (s[at] != sub[0])
            continue;
        if (std::memcmp(s + at, sub, size_t(subLength)) == 0) {
            pushInt(C, at);
            return 1;
        }
        if (!steps.mayGoOn(C, compareSteps))
            return 0;
    }
    return 0;
}

int string_count(vez_Context *C)
{
    vez_SetFuncName(C, "string_count");
    char *s, *sub;
    int length, subLength, overlap = 0;
    if (!vez_LoadArgs(C, "mm|b", &s, &length, &sub, &subLength, &overlap))
        return 0;
    if (subLength == 0)
        return emptySubstring(C);
    const std::string_view text(s, size_t(length)), needle(sub, size_t(subLength));
    const size_t step = overlap ? 1 : needle.size();
    // A search from one place past an overlapping match reads the needle's
    // length again.
    vez_NativeSteps steps;
    const uint64_t rereadSteps = overlap ? needle.size() / VEZ_NATIVE_BYTES_PER_STEP : 0;
    int64_t count = 0;
    size_t searchedTo = 0;
    for (size_t at = findBytes(text, needle, 0); at != std::string_view::npos;
         at = findBytes(text, needle, at + step)) {
        ++count;
        if (!steps.mayGoOn(C, 1 + rereadSteps +
                                  (at + needle.size() - std::min(searchedTo, at)) / VEZ_NATIVE_BYTES_PER_STEP))
            return 0;
        searchedTo = at + needle.size();
    }
    pushInt(C, count);
    return 1;
}

int string_compare(vez_Context *C)
{
    vez_SetFuncName(C, "string_compare");
    char *a, *b;
    int la, lb, max = 0, from = 0;
    if (!vez_LoadArgs(C, "mm|ll", &a, &la, &b, &lb, &max, &from))
        return 0;
    int result;
    if (from != 0) {
        result = compareFrom(a, la, b, lb, max, from);
    } else {
        if (max > 0) {
            la = std::min(la, max);
            lb = std::min(lb, max);
        }
        int c = std::memcmp(a, b, size_t(std::min(la, lb)));
        if (c == 0)
            c = la - lb;
        result = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    pushInt(C, result);
    return 1;
}
