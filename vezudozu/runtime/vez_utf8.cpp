// One UTF-8 character at a time; a bad sequence reports its length so the
// caller can step over it.
#include "vezudozu/runtime/vez_utf8.h"

namespace {

// A continuation byte has the bit pattern 10xxxxxx.
inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

int vez_Utf8Decode(const char *bytes, uint64_t size, uint32_t *codePoint)
{
    if (size == 0)
        return 0;
    const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes);
    unsigned char first = b[0];
    if (first < 0x80) {
        *codePoint = first;
        return 1;
    }
    int need;
    uint32_t value;
    if ((first & 0xE0) == 0xC0) {
        need = 2;
        value = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        need = 3;
        value = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        need = 4;
        value = first & 0x07;
    } else {
        // A stray continuation byte or a lead byte 0xF8 or above counts as a one-byte bad
        // sequence.
        return -1;
    }
    // The bad length is cut to the bytes available: lead 0xE2 with size 2 returns -2.
    int bad = size < static_cast<uint64_t>(need) ? static_cast<int>(size) : need;
    if (size < static_cast<uint64_t>(need))
        return -bad;
    for (int i = 1; i < need; ++i) {
        // A wrong byte inside the sequence still reports the full expected length.
        if (!isContinuation(b[i]))
            return -bad;
        // For C3 A9: (0x03 << 6) | 0x29 = 0xE9.
        value = (value << 6) | (b[i] & 0x3F);
    }
    *codePoint = value;
    return need;
}
