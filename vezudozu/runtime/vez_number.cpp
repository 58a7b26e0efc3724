// Numeric text: hexadecimal, octal and binary integers, signed decimal
// integers (wrapping modulo 2^64) and reals with fraction and exponent.
#include "vezudozu/runtime/vez_number.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Goes through vez_HexDigitValue and rejects any digit not below the base, so '9' in base 8 or 'a'
// in base 2 gives -1, which ends the digit run; non-digit bytes are already -1.
int digitValue(char c, int base)
{
    const int v = vez_HexDigitValue(c);
    return v < base ? v : -1;
}

// The power of ten of the leading significant digit, roughly: enough to
// tell a value too large for a real from one too small. Exponents are
// saturated so that endless digit strings cannot overflow.
double decimalMagnitude(const vez_DecimalText &t)
{
    // Stops adding exponent digits once the value reaches 1e9, which is far enough past any real's
    // range to keep the sign of the result right.
    double exp = 0;
    for (const char *p = t.exponent; p < t.exponentEnd && exp < 1e9; ++p)
        exp = exp * 10 + (*p - '0');
    if (t.exponentNegative)
        exp = -exp;
    const char *p = t.whole;
    while (p < t.wholeEnd && *p == '0')
        ++p;
    // The count of whole digits after leading zeros, plus the exponent: "00123.4e+5" gives 3 + 5 =
    // 8. With no nonzero whole digit, the leading fraction zeros count down instead: "0.0001e-400"
    // gives -3 - 400 = -403.
    if (p < t.wholeEnd)
        return static_cast<double>(t.wholeEnd - p) + exp;
    const char *q = t.fraction;
    while (q < t.fractionEnd && *q == '0')
        ++q;
    return -static_cast<double>(q - t.fraction) + exp;
}

} // namespace

double vez_DecimalToReal(const vez_DecimalText &t)
{
    // std::from_chars is correctly rounded and ignores the locale; it takes
    // neither an empty fraction nor an empty exponent, so those are left out.
    std::string text(t.whole, t.wholeEnd);
    // An empty whole part before a fraction becomes "0", so ".5" is parsed as "0.5".
    if (text.empty())
        text = "0";
    if (t.fraction != t.fractionEnd)
        text.append(".").append(t.fraction, t.fractionEnd);
    if (t.exponent != t.exponentEnd)
        text.append(t.exponentNegative ? "e-" : "e").append(t.exponent, t.exponentEnd);
    double r = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), r);
    // Out of range leaves r at 0; the sign of the magnitude decides between them: "1e+400" gives 1
    // + 400 > 0, an infinity, and "1e-400" gives a zero. The text's sign is applied after, so
    // negative text gives -inf or -0.0.
    if (res.ec == std::errc::result_out_of_range)
        r = decimalMagnitude(t) > 0 ? HUGE_VAL : 0.0;
    return t.negative ? -r : r;
}

int vez_HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int64_t vez_RealToInt(double r)
{
    if (std::isnan(r))
        return 0;
    // 9223372036854775807.0 rounds to 2^63, so every real from 2^63 up saturates; the rest cast
    // with truncation toward zero.
    if (r >= 9223372036854775807.0)
        return INT64_MAX;
    if (r <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

int vez_ParseRealNumber(const char **cursor, const char *end, double *realOut)
{
    const char *p = *cursor;
    vez_DecimalText t{};
    if (p < end && (*p == '+' || *p == '-')) {
        t.negative = *p == '-';
        ++p;
    }
    // At least one digit must follow the optional sign: "+.5" and ".5" give 0 with the cursor
    // kept.
    if (p >= end || !isDigit(*p))
        return 0;
    t.whole = p;
    while (p < end && isDigit(*p))
        ++p;
    t.wholeEnd = p;
    // The fraction and exponent start as empty ranges at p, so missing parts are left out by
    // vez_DecimalToReal; "1." keeps its dot with an empty fraction.
    t.fraction = t.fractionEnd = p;
    if (p < end && *p == '.') {
        t.fraction = ++p;
        while (p < end && isDigit(*p))
            ++p;
        t.fractionEnd = p;
    }
    t.exponent = t.exponentEnd = p;
    if (p < end && (*p == 'e' || *p == 'E')) {
        // The 'e' is consumed even without a sign, which is why "1e5" leaves the cursor on '5'.
        ++p;
        // The exponent counts only with an explicit sign (as %g writes it).
        if (p < end && (*p == '+' || *p == '-')) {
            t.exponentNegative = *p == '-';
            t.exponent = ++p;
            while (p < end && isDigit(*p))
                ++p;
            t.exponentEnd = p;
        }
    }
    *cursor = p;
    *realOut = vez_DecimalToReal(t);
    return 2;
}

int vez_ParseNumber(const char **cursor, const char *end, int64_t *intOut, double *realOut)
{
    const char *p = *cursor;
    if (p >= end)
        return 0;
    // A prefix needs three bytes: "0x" alone reads as 0 with the cursor on 'x', while "0xg" gives
    // 0 with the cursor after "0x". Prefixed values take no sign and wrap: "0xffffffffffffffff"
    // gives -1.
    if (end - p >= 3 && p[0] == '0') {
        int base = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : p[1] == 'b' ? 2 : 0;
        if (base) {
            p += 2;
            uint64_t value = 0;
            int d;
            while (p < end && (d = digitValue(*p, base)) >= 0) {
                value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
                ++p;
            }
            *cursor = p;
            *intOut = static_cast<int64_t>(value);
            return 1;
        }
    }
    const char *start = p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (p >= end || !isDigit(*p))
        return 0;
    const char *digits = p;
    while (p < end && isDigit(*p))
        ++p;
    // A dot or 'e' after the digits hands the text back to the real parser from start, sign
    // included; it always returns 2 here, since a digit follows the sign.
    if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) {
        const char *realCursor = start;
        int r = vez_ParseRealNumber(&realCursor, end, realOut);
        if (r)
            *cursor = realCursor;
        return r;
    }
    uint64_t value = 0;
    for (const char *q = digits; q < p; ++q)
        value = value * 10 + static_cast<uint64_t>(*q - '0');
    // Negation is modulo 2^64 too, so "-9223372036854775808" gives INT64_MIN.
    if (negative)
        value = 0 - value;
    *cursor = p;
    *intOut = static_cast<int64_t>(value);
    return 1;
}

int64_t vez_StringToInt(const char *bytes, uint64_t length)
{
    const char *p = bytes;
    int64_t i = 0;
    double r = 0;
    switch (vez_ParseNumber(&p, bytes + length, &i, &r)) {
    case 1:
        return i;
    case 2:
        // Reals truncate toward zero: "3.9" gives 3, "-2.5" gives -2.
        return vez_RealToInt(r);
    default:
        return 0;
    }
}

double vez_StringToReal(const char *bytes, uint64_t length)
{
    const char *p = bytes;
    int64_t i = 0;
    double r = 0;
    switch (vez_ParseNumber(&p, bytes + length, &i, &r)) {
    case 1:
        // Integers beyond 2^53 round to the nearest double.
        return static_cast<double>(i);
    case 2:
        return r;
    default:
        return 0;
    }
}
