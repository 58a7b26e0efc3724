// Helpers shared by the fmt library's files.
#pragma once

#include <cstdint>

#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/runtime/vez_value.h"

namespace vez_fmtlib {

// A character class compiled into a 256-bit set. Class text: a leading '^'
// inverts; "a-z" is an inclusive range (bytes compared as signed 8-bit
// values); "--" stands for '-'; any other byte, and a '-' that forms no
// range, matches itself. An empty class (or only "^") matches every byte.
struct CharClass {
    uint64_t bits[4];
    bool matchesAll;

    bool matches(unsigned char byte) const { return (bits[byte >> 6] >> (byte & 63)) & 1u; }
};

// Compiles a class text of `length` bytes.
CharClass compileCharClass(const char *text, int length);

// Pushes a string made from `length` bytes (length <= the string limit).
void pushBytes(vez_Context *C, const char *bytes, uint64_t length);

} // namespace vez_fmtlib
