// Decoding one UTF-8 character.
#pragma once

#include <cstdint>

// Decodes at most `size` bytes: the byte count used (1-4), 0 for size 0, or
// minus the length of an invalid sequence. Overlong forms, surrogates and
// values above 0x10FFFF are accepted as decoded.
int vez_Utf8Decode(const char *bytes, uint64_t size, uint32_t *codePoint);
