// Colour names for scripts: the CSS extended colour keywords, opaque.
#pragma once

#include "core/util/hashed_string.h"

#include <cstdint>

namespace OrvikOnline {

// 0xRRGGBBAA, alpha in the low byte.
constexpr uint32_t packColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}

// Looks a lower-case colour name up by its hash (so the lookup is
// case-sensitive). Found: `colour` = its value, true. Otherwise `colour` =
// opaque black (0x000000FF), false.
bool lookupColourName(const HashedString &name, uint32_t &colour);

} // namespace OrvikOnline
