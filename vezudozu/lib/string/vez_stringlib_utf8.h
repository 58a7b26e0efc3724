// The UTF-8 pieces shared by the string library's functions and its
// iterator type.
#pragma once

#include <cstdint>

namespace vez_stringlib {

// Decodes the character at bytes (size > 0): its byte count, never 0, and
// its code point, or U+FFFD for an invalid sequence (whose byte count is
// what the decoder reports).
uint32_t decodeAt(const char *bytes, uint64_t size, uint32_t *codePoint);

} // namespace vez_stringlib
