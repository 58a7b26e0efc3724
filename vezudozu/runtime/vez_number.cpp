// Numeric text: hexadecimal, octal and binary integers, signed decimal
// integers (wrapping modulo 2^64) and reals with fraction and exponent.
#include "vezudozu/runtime/vez_number.h"

#include <cmath>

namespace {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c, int base)
{
    const int v = vez_HexDigitValue(c);
    return v < base ? v : -1;
}

} // namespace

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
    if (r >= 9223372036854775807.0)
        return INT64_MAX;
    if (r <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

int vez_ParseRealNumber(const char **cursor, const char *end, double *realOut)
{
    const char *p = *cursor;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p >= end || !isDigit(*p))
        return 0;
    double value = 0;
    while (p < end && isDigit(*p))
        value = value * 10 + (*p++ - '0');
    if (p < end && *p == '.') {
        ++p;
        double m = 1;
        while (p < end && isDigit(*p)) {
            m /= 10;
            value += (*p++ - '0') * m;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        // The exponent counts only with an explicit sign (as %g writes it).
        if (p < end && (*p == '+' || *p == '-')) {
            double sign = *p == '-' ? -1 : 1;
            ++p;
            double exponent = 0;
            while (p < end && isDigit(*p))
                exponent = exponent * 10 + (*p++ - '0');
            value *= std::pow(10.0, sign * exponent);
        }
    }
    *cursor = p;
    *realOut = negative ? -value : value;
    return 2;
}

int vez_ParseNumber(const char **cursor, const char *end, int64_t *intOut, double *realOut)
{
    const char *p = *cursor;
    if (p >= end)
        return 0;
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
        return static_cast<double>(i);
    case 2:
        return r;
    default:
        return 0;
    }
}
