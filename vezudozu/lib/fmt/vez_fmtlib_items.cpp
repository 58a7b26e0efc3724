// The format-item grammar and the item formatter.
#include "vezudozu/lib/fmt/vez_fmtlib_items.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/api/vez_native.h"

namespace {

// Whether k more bytes may go out: within the string limit and, when the
// buffer has to grow, within what the script may allocate (a width or a
// precision is the script's choice).
bool mayAppend(vez_Context *C, vez_FmtOutput *out, uint64_t k)
{
    // Sizes and k are summed in 64 bits, so a width near INT32_MAX cannot wrap.
    const uint64_t needed = out->buf.size + k;
    // A stopped script refuses the write without setting overflow.
    if (out->steps.stopped())
        return false;
    // Once overflow is set, every later append is refused, even a small one that would fit, so the
    // output ends at the first refused append.
    if (!out->overflow && needed <= VEZ_FMT_MAX_STRING &&
        (needed <= out->buf.capacity || vez_ScriptMayAllocate(C, needed)))
        return true;
    out->overflow = true;
    return false;
}

} // namespace

void vez_FmtAppend(vez_Context *C, vez_FmtOutput *out, const void *bytes, uint64_t k)
{
    // A zero-length append returns before any check, so it neither sets overflow nor looks at the
    // stop state.
    if (!k || !mayAppend(C, out, k))
        return;
    // Room for k bytes is made first; the copy then runs through steps, under the run deadline.
    vez_MemBufMakeRoom(&out->buf, C, k);
    out->steps.copy(C, out->buf.data + out->buf.size, bytes, k);
    out->buf.size += k;
}

void vez_FmtAppendFill(vez_Context *C, vez_FmtOutput *out, char byte, uint64_t n)
{
    if (!n || !mayAppend(C, out, n))
        return;
    vez_MemBufMakeRoom(&out->buf, C, n);
    out->steps.fill(C, out->buf.data + out->buf.size, static_cast<unsigned char>(byte), n);
    out->buf.size += n;
}

namespace {

// Decimal digits at p, saturating at INT32_MAX.
const char *readNumber(const char *p, const char *end, int32_t *value)
{
    int64_t v = 0;
    // With no digits p is returned unchanged and the value is 0; "99999999999" saturates to
    // 2147483647.
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > INT32_MAX)
            v = INT32_MAX;
        ++p;
    }
    *value = static_cast<int32_t>(v);
    return p;
}

// Text of an integer in a base; '-' and the magnitude only for 'd'.
int integerText(char *buf, int64_t value, char type)
{
    // Only 'd' is signed; with b, o, x or X a negative value prints as its 64-bit two's
    // complement, so -1 with 'x' gives sixteen 'f's.
    const bool negative = type == 'd' && value < 0;
    // Negating in unsigned arithmetic handles INT64_MIN without signed overflow.
    uint64_t u = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const unsigned base = type == 'b' ? 2 : type == 'o' ? 8 : type == 'd' ? 10 : 16;
    const char *digits = type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[64];
    int n = 0;
    // The do-while writes at least one digit, so 0 gives "0".
    do {
        tmp[n++] = digits[u % base];
        u /= base;
    } while (u);
    int w = 0;
    if (negative)
        buf[w++] = '-';
    while (n)
        buf[w++] = tmp[--n];
    return w;
}

// Real formatted as printf does with the item's type letter. Digits past
// 1076 characters are cut, so a larger precision cannot change the text:
// capping it keeps printf from working on huge precisions.
constexpr int kMaxRealText = 1076;

int realText(char *buf, double value, char type, int32_t precision)
{
    // A precision that was not given (-1) becomes 6, so 2.5 with 'f' gives "2.500000".
    int p = precision < 0 ? 6 : precision > kMaxRealText ? kMaxRealText : precision;
    int n;
    switch (type) {
    case 'f':
        n = std::snprintf(buf, kMaxRealText + 1, "%.*f", p, value);
        break;
    case 'g':
        n = std::snprintf(buf, kMaxRealText + 1, "%.*g", p, value);
        break;
    case 'G':
        n = std::snprintf(buf, kMaxRealText + 1, "%.*G", p, value);
        break;
    case 'e':
        n = std::snprintf(buf, kMaxRealText + 1, "%.*e", p, value);
        break;
    default:
        n = std::snprintf(buf, kMaxRealText + 1, "%.*E", p, value);
        break;
    }
    // snprintf reports the full length even when it truncates; the count is clamped to the bytes
    // actually kept in buf.
    if (n < 0)
        return 0;
    return n > kMaxRealText ? kMaxRealText : n;
}

void writePadded(vez_Context *C, vez_FmtOutput *out, const vez_FmtItem *item, const char *text, uint64_t length)
{
    // No padding when the width is 0 or not larger than the text: width 5 around "42" adds 3 pad
    // bytes.
    const uint64_t pad = uint64_t(item->width) > length ? uint64_t(item->width) - length : 0;
    if (!item->padRight)
        vez_FmtAppendFill(C, out, item->padByte, pad);
    vez_FmtAppend(C, out, text, length);
    if (item->padRight)
        vez_FmtAppendFill(C, out, item->padByte, pad);
}

bool isStringable(uint32_t type)
{
    // Only 's' applies this type check; 'c' relies on vez_ItemToString returning null.
    return type == VT_BOOL || type == VT_INT || type == VT_REAL || type == VT_STRING || type == VT_OBJECT;
}

} // namespace

const char *vez_FmtParseItem(const char *p, const char *end, vez_FmtItem *item)
{
    // Defaults are set before any check, so a failed parse still leaves the item in its default
    // state.
    item->width = 0;
    item->precision = -1;
    item->padRight = false;
    item->padByte = ' ';
    if (p >= end)
        return nullptr;
    item->type = *p++;
    // "{{" is a literal brace, and parsing resumes after the second '{'.
    if (item->type == '{')
        return p;
    if (!std::memchr("bodxXfgGeEsc", item->type, 12))
        return nullptr;
    // The parts must come in this order: width, ".precision", 'r', 'p' with its byte, then '}'.
    // For example, "x8p0}" is hex, width 8, padded with '0'.
    p = readNumber(p, end, &item->width);
    if (p < end && *p == '.')
        p = readNumber(p + 1, end, &item->precision);
    if (p < end && *p == 'r') {
        item->padRight = true;
        ++p;
    }
    // The pad byte can be any byte, including '}', as in "s4p}}".
    if (p + 1 < end && *p == 'p') {
        item->padByte = p[1];
        p += 2;
    }
    // Any other byte in place of the closing '}' makes the item invalid.
    if (p < end && *p == '}')
        return p + 1;
    return nullptr;
}

bool vez_FmtFormatItem(vez_Context *C, vez_FmtOutput *out, const vez_FmtItem *item, int *argIndex)
{
    static const char kError[] = "#error#";
    // The index advances even when formatting fails, so later items keep their argument positions.
    const int arg = (*argIndex)++;
    const bool present = arg >= 0 && arg < vez_StackSize(C);
    auto fail = [&] {
        vez_FmtAppend(C, out, kError, sizeof kError - 1);
        return false;
    };
    // The "#error#" text is written without the item's width or padding.
    if (!present)
        return fail();
    switch (item->type) {
    case 'b':
    case 'o':
    case 'd':
    case 'x':
    case 'X': {
        int64_t v;
        if (!vez_ParseInt(C, arg, &v))
            return fail();
        // 72 bytes hold a sign and up to 64 binary digits.
        char text[72];
        writePadded(C, out, item, text, static_cast<uint64_t>(integerText(text, v, item->type)));
        return true;
    }
    case 'f':
    case 'g':
    case 'G':
    case 'e':
    case 'E': {
        double r;
        if (!vez_ParseReal(C, arg, &r))
            return fail();
        char text[kMaxRealText + 1];
        writePadded(C, out, item, text, static_cast<uint64_t>(realText(text, r, item->type, item->precision)));
        return true;
    }
    case 's':
    case 'c': {
        if (item->type == 's' && !isStringable(C->frameBase[arg].type))
            return fail();
        uint32_t length = 0;
        const char *bytes = vez_ItemToString(C, arg, &length);
        if (!bytes)
            return fail();
        uint64_t n = length;
        // A precision cuts the text short: "{s.3}" on "abcdef" gives "abc", before any padding.
        if (item->precision >= 0 && uint64_t(item->precision) < n)
            n = uint64_t(item->precision);
        writePadded(C, out, item, bytes, n);
        return true;
    }
    default:
        // A '{' item also lands here: it writes "#error#" and uses up an argument index.
        return fail();
    }
}
