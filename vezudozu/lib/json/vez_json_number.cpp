// JSON numbers. Digits are converted exactly (std::from_chars: correctly
// rounded and independent of the process locale, which scripts can change),
// so "0.3" is the real nearest to 0.3 and every whole number of the 64-bit
// range that is written without a fraction or exponent stays exact.
#include "vezudozu/lib/json/vez_json_number.h"

#include <charconv>
#include <cmath>
#include <string>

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

// The power of ten of the leading significant digit, roughly: enough to
// tell a value too large for a real from one too small. Exponents are
// saturated so that endless digit strings cannot overflow.
double decimalMagnitude(Span whole, Span fraction, bool exponentNegative, Span exponent)
{
    double exp = 0;
    for (const char *p = exponent.begin; p < exponent.end && exp < 1e9; ++p)
        exp = exp * 10 + (*p - '0');
    if (exponentNegative)
        exp = -exp;
    const char *p = whole.begin;
    while (p < whole.end && *p == '0')
        ++p;
    if (p < whole.end)
        return static_cast<double>(whole.end - p) + exp;
    const char *q = fraction.begin;
    while (q < fraction.end && *q == '0')
        ++q;
    return -static_cast<double>(q - fraction.begin) + exp;
}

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

    // "1." and "1e" are accepted: the empty parts are left out of the text
    // handed to the converter, which would not take them.
    std::string text;
    if (negative)
        text += '-';
    text.append(whole.begin, whole.end);
    if (!fraction.empty())
        text.append(".").append(fraction.begin, fraction.end);
    if (!exponent.empty())
        text.append(exponentNegative ? "e-" : "e").append(exponent.begin, exponent.end);

    double r = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), r);
    if (res.ec == std::errc::result_out_of_range) {
        const bool tooLarge = decimalMagnitude(whole, fraction, exponentNegative, exponent) > 0;
        r = tooLarge ? HUGE_VAL : 0.0;
        if (negative)
            r = -r;
    } else if (res.ec != std::errc()) {
        return false;
    }
    *out = numberValue(r);
    return true;
}
