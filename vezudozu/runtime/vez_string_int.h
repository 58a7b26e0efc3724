// The decimal text of an int, as "%" PRId64 writes it, without printf:
// string joins size the result first and then write each int in place.
#pragma once

#include <cstdint>

inline uint64_t vez_IntMagnitude(int64_t value)
{
    return value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// Bytes of the text (sign included): 1 to 20.
inline uint32_t vez_IntTextLength(int64_t value)
{
    uint64_t magnitude = vez_IntMagnitude(value);
    uint32_t n = value < 0 ? 2 : 1;
    while (magnitude >= 10000u) {
        magnitude /= 10000u;
        n += 4;
    }
    if (magnitude >= 1000u)
        return n + 3;
    if (magnitude >= 100u)
        return n + 2;
    return magnitude >= 10u ? n + 1 : n;
}

// Writes the text into out[0 .. length), length from vez_IntTextLength.
inline void vez_WriteIntText(int64_t value, char *out, uint32_t length)
{
    uint64_t magnitude = vez_IntMagnitude(value);
    char *p = out + length;
    do {
        *--p = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude);
    if (value < 0)
        *--p = '-';
}

// Writes the text and its terminator (out holds at least 21 bytes);
// returns the text's length.
inline uint32_t vez_FormatIntText(int64_t value, char *out)
{
    const uint32_t length = vez_IntTextLength(value);
    vez_WriteIntText(value, out, length);
    out[length] = 0;
    return length;
}
