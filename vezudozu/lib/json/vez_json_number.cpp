// JSON numbers. Digits are converted exactly by the engine's one decimal
// converter (correctly rounded and independent of the process locale, which
// scripts can change), so "0.3" is the real nearest to 0.3 and every whole number of the 64-bit
// range that is written without a fraction or exponent stays exact.
#include "vezudozu/lib/json/vez_json_number.h"

#include <charconv>
#include <cmath>
#include <string>

#include "vezudozu/runtime/vez_number.h"

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char *skipDigits(const char *p, const char *end)
{
    while (p < end && isDigit(*p))
        ++p;
    return p;
}

struct Span {
    const char *begin = nullptr;
    const char *end = nullptr;
    bool empty() const { return begin == end; }
};

vez_Variable numberValue(double r)
{
    // Whole values inside the 64-bit range become integers; the range test
    // comes first because converting anything outside it is undefined.
    if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) {
        const auto i = static_cast<int64_t>(r);
        if (static_cast<double>(i) == r)
            return vez_MakeInt(i);
    }
    return vez_MakeReal(r);
}

} // namespace

bool vez_JsonReadNumber(const char **cursor, const char *end, vez_Variable *out)
{
    const char *p = *cursor;
    const bool negative = *p == '-';
    if (negative) {
        ++p;
        if (p == end) {  // a text that is only '-' reads as 0
            *cursor = p;
            *out = vez_MakeInt(0);
            return true;
        }
        if (!isDigit(*p))
            return false;
    }
    Span whole{p, nullptr};
    p = *p == '0' ? p + 1 : skipDigits(p, end);
    whole.end = p;

    Span fraction;
    if (p < end && *p == '.') {
        fraction.begin = p + 1;
        p = fraction.end = skipDigits(p + 1, end);
    }
    Span exponent;
    bool exponentNegative = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            exponentNegative = *p++ == '-';
        exponent.begin = p;
        p = exponent.end = skipDigits(p, end);
    }
    *cursor = p;

    if (fraction.empty() && exponent.empty()) {
        int64_t i;
        const char *first = negative ? whole.begin - 1 : whole.begin;
        const auto r = std::from_chars(first, whole.end, i);
        if (r.ec == std::errc() && r.ptr == whole.end) {
            *out = vez_MakeInt(i);
            return true;
        }
    }

    // "1." and "1e" are accepted: the converter leaves empty parts out.
    const vez_DecimalText text{negative,     whole.begin,      whole.end,      fraction.begin,
                               fraction.end, exponentNegative, exponent.begin, exponent.end};
    const double r = vez_DecimalToReal(text);
    *out = numberValue(r);
    return true;
}
