/*
 * Reads the leading decimal number of a word. leadingInteger adds digits in 64 bits and then
 * clamps to 32 bits. leadingNumber scans the longest valid prefix by hand and hands only that
 * prefix to strtod, so a word without digits, or a result that is not finite, reads as 0.
 */
#include "engine/level/leading_number.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace OrvikOnline {

namespace {

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int32_t leadingInteger(const std::string &word)
{
    size_t i = 0;
    while (i < word.size() && isSpace(word[i]))
        ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';
    int64_t value = 0;
    for (; i < word.size() && isDigit(word[i]); ++i) {
        // Once the value passes INT32_MAX it stops growing, so the 64-bit sum cannot overflow. For
        // example, "99999999999" stops at 9999999999 and then clamps to INT32_MAX.
        if (value <= std::numeric_limits<int32_t>::max())
            value = value * 10 + (word[i] - '0');
    }
    // Negating before clamping lets "-2147483648" come back exactly as INT32_MIN.
    const int64_t signedValue = negative ? -value : value;
    if (signedValue > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (signedValue < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(signedValue);
}

double leadingNumber(const std::string &word)
{
    size_t i = 0;
    while (i < word.size() && isSpace(word[i]))
        ++i;
    const size_t start = i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    size_t digits = 0;
    for (; i < word.size() && isDigit(word[i]); ++i)
        ++digits;
    if (i < word.size() && word[i] == '.')
        for (++i; i < word.size() && isDigit(word[i]); ++i)
            ++digits;
    // A sign or point with no digits, such as "-." or "e5", reads as 0.
    if (digits == 0)
        return 0.0;
    size_t end = i;
    // The exponent counts only when a digit follows it, so "1e" and "2e+" read as 1 and 2.
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        size_t j = i + 1;
        if (j < word.size() && (word[j] == '+' || word[j] == '-'))
            ++j;
        if (j < word.size() && isDigit(word[j])) {
            while (j < word.size() && isDigit(word[j]))
                ++j;
            end = j;
        }
    }
    // strtod sees only the scanned prefix, so "0x10" reads as 0 and "1e999" becomes infinity,
    // which the next line turns into 0.
    const double value = std::strtod(word.substr(start, end - start).c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace OrvikOnline
