// Character classes, fmt_charcc and fmt_custom_encode (bytes of a class
// written as prefixed numbers).
#include <climits>
#include <cstring>

#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/fmt/vez_fmtlib_internal.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_string.h"

namespace vez_fmtlib {

namespace {

void setBit(CharClass &cc, unsigned char byte)
{
    // byte >> 6 picks one of the four 64-bit words and byte & 63 the bit inside it; 'A' (65) sets
    // bit 1 of word 1.
    cc.bits[byte >> 6] |= uint64_t{1} << (byte & 63);
}

} // namespace

CharClass compileCharClass(const char *text, int length)
{
    CharClass cc{};
    int i = 0;
    const bool invert = length > 0 && text[0] == '^';
    if (invert)
        i = 1;
    // An empty class, or a lone "^", sets every bit and returns before inversion, so "^" also
    // matches every byte.
    cc.matchesAll = i >= length;
    if (cc.matchesAll) {
        std::memset(cc.bits, 0xFF, sizeof cc.bits);
        return cc;
    }
    while (i < length) {
        const char c = text[i];
        // "--" is tested before ranges, so it always means a literal '-' and never starts a range.
        if (c == '-' && i + 1 < length && text[i + 1] == '-') {
            setBit(cc, '-');
            i += 2;
        } else if (i + 2 < length && text[i + 1] == '-') {
            // The ends are compared as signed bytes, so "\x80-\xFF" runs from -128 to -1 and
            // covers bytes 128 to 255.
            const auto lo = static_cast<signed char>(c);
            const auto hi = static_cast<signed char>(text[i + 2]);
            for (int b = lo; b <= hi; ++b)
                setBit(cc, static_cast<unsigned char>(b));
            i += 3;
        } else {
            setBit(cc, static_cast<unsigned char>(c));
            i += 1;
        }
    }
    // Inversion happens after every byte has been set, so "^a-z" matches every byte outside a to
    // z; matchesAll stays false.
    if (invert)
        for (uint64_t &word : cc.bits)
            word = ~word;
    return cc;
}

void pushBytes(vez_Context *C, const char *bytes, uint64_t length)
{
    vez_Variable v;
    vez_MakeString(C, &v, bytes, static_cast<uint32_t>(length));
    vez_corelib::pushOwned(C, &v);
}

} // namespace vez_fmtlib

using namespace vez_fmtlib;

int fmt_charcc(vez_Context *C)
{
    vez_SetFuncName(C, "fmt_charcc");
    char *ch = nullptr, *cls = nullptr;
    int chLength = 0, clsLength = 0;
    if (!vez_LoadArgs(C, "mm", &ch, &chLength, &cls, &clsLength))
        return 0;
    // Only the first byte of argument 1 is tested; any further bytes are ignored.
    if (chLength < 1)
        return vez_Msg(C, VEZ_WARNING, "argument 1 (string) needs at least one character");
    // The class text is compiled again on each call.
    vez_corelib::pushBool(C, compileCharClass(cls, clsLength).matches(static_cast<unsigned char>(ch[0])));
    return 1;
}

namespace {

// Digits of a byte value in a base, at least minDigits of them.
int digitCount(unsigned value, unsigned base, int minDigits)
{
    int n = 0;
    // The loop runs at least minDigits times and keeps going until the value is used up: 255 in
    // base 16 gives 2, and 5 in base 10 with minDigits 3 gives 3.
    while (n < minDigits || value > 0) {
        value /= base;
        ++n;
    }
    return n;
}

} // namespace

int fmt_custom_encode(vez_Context *C)
{
    vez_SetFuncName(C, "fmt_custom_encode");
    char noSuffix[] = "";
    // The suffix defaults to an empty array, since "|im" makes minDigits and the suffix optional.
    char *text = nullptr, *cls = nullptr, *prefix = nullptr, *suffix = noSuffix;
    int textLength = 0, clsLength = 0, prefixLength = 0, suffixLength = 0;
    int64_t format = 0, minDigits = 0;
    if (!vez_LoadArgs(C, "mmmi|im", &text, &textLength, &cls, &clsLength, &prefix, &prefixLength, &format,
                      &minDigits, &suffix, &suffixLength))
        return 0;
    // Validating 1 to 6 keeps bases[format] in range; index 0 is never used.
    if (format < VEZ_FMT_NUMBER_BINARY || format > VEZ_FMT_NUMBER_HEX_LC)
        return vez_Msg(C, VEZ_WARNING, "unknown number type (argument 4)");
    if (minDigits > 8)
        return vez_Msg(C, VEZ_WARNING, "min. number of digits (argument 5) must be less than or equal to 8");
    // A negative minDigits is treated as 0.
    const int digitsAtLeast = minDigits < 0 ? 0 : static_cast<int>(minDigits);
    // HEX, HEX_UC and HEX_LC are all base 16; only HEX_UC picks uppercase digits.
    static const unsigned bases[7] = {0, 2, 8, 10, 16, 16, 16};
    const unsigned base = bases[format];
    const char *digits = format == VEZ_FMT_NUMBER_HEX_UC ? "0123456789ABCDEF" : "0123456789abcdef";
    const CharClass cc = compileCharClass(cls, clsLength);

    // The exact size first, so the limit is checked before anything is
    // allocated (a long prefix times a long text can pass any size).
    uint64_t size = 0;
    // A matched byte costs prefix + digits + suffix and any other byte costs 1. For "a b" with
    // class " ", prefix "%", HEX and minDigits 2, the cost is 1 + 3 + 1 = 5, giving "a%20b".
    for (int i = 0; i < textLength; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        size += cc.matches(b) ? uint64_t(prefixLength) + uint64_t(suffixLength) + digitCount(b, base, digitsAtLeast)
                              : 1;
    }
    if (size > VEZ_MAX_INTERNED_LENGTH)
        return vez_Msg(C, VEZ_WARNING, "output was bigger than allowed to store");

    // The second loop writes exactly the bytes counted by the first, so w ends at out + size.
    char *out = vez_PushStringAlloc(C, static_cast<uint32_t>(size));
    char *w = out;
    for (int i = 0; i < textLength; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!cc.matches(b)) {
            *w++ = static_cast<char>(b);
            continue;
        }
        std::memcpy(w, prefix, static_cast<size_t>(prefixLength));
        w += prefixLength;
        const int n = digitCount(b, base, digitsAtLeast);
        unsigned value = b;
        // Digits are filled from the right; once value reaches 0, digits[0] pads the left with
        // '0', so 10 in decimal with minDigits 3 gives "010".
        for (int d = n - 1; d >= 0; --d) {
            w[d] = digits[value % base];
            value /= base;
        }
        w += n;
        std::memcpy(w, suffix, static_cast<size_t>(suffixLength));
        w += suffixLength;
    }
    vez_FinalizeStringAlloc(C, C->top - 1);
    return 1;
}
