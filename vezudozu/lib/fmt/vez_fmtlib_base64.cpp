// Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/fmt/vez_fmtlib_internal.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// Indexed by a 6-bit value; the encoder only reads indices 0 to 63, because a 24-bit group shifted
// right by 18 is at most 63 and the other lookups are masked with 63.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

// Three contiguous ranges and two single characters, mirroring kAlphabet: 'A' gives 0, 'a' gives
// 26, '0' gives 52.
int vez_Base64Digit(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

int fmt_base64_encode(vez_Context *C)
{
    vez_SetFuncName(C, "fmt_base64_encode");
    char *data = nullptr;
    int length = 0;
    if (!vez_LoadArgs(C, "m", &data, &length))
        return 0;
    // Four characters for every started group of three bytes, so 5 bytes give (5 + 2) / 3 * 4 = 8.
    // The sum is done in 64 bits so a length near INT_MAX cannot wrap before the limit check.
    const uint64_t size = (uint64_t(length) + 2) / 3 * 4;
    if (size > VEZ_MAX_INTERNED_LENGTH)
        return vez_Msg(C, VEZ_WARNING, "generated more string data than allowed to store");
    char *out = vez_PushStringAlloc(C, static_cast<uint32_t>(size));
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    uint64_t w = 0;
    for (int i = 0; i < length; i += 3) {
        const int left = length - i;
        // In the last, short group the missing bytes count as zero; left is then 1 or 2. One byte
        // 0x4D gives group 0x4D0000, whose six-bit pieces 19 and 16 give "TQ==".
        const uint32_t group = uint32_t(in[i]) << 16 | (left > 1 ? uint32_t(in[i + 1]) << 8 : 0) |
                               (left > 2 ? uint32_t(in[i + 2]) : 0);
        out[w++] = kAlphabet[group >> 18];
        out[w++] = kAlphabet[(group >> 12) & 63];
        // Only the characters whose bits come from real input are taken from the alphabet; the
        // rest of the four become '=' padding.
        out[w++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out[w++] = left > 2 ? kAlphabet[group & 63] : '=';
    }
    // The string just pushed sits at C->top - 1; its bytes were filled in place before it is
    // finalized.
    vez_FinalizeStringAlloc(C, C->top - 1);
    return 1;
}

int fmt_base64_decode(vez_Context *C)
{
    vez_SetFuncName(C, "fmt_base64_decode");
    char *text = nullptr;
    int length = 0;
    if (!vez_LoadArgs(C, "m", &text, &length))
        return 0;
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    // At most three bytes per four characters: never more than the text.
    char *out = static_cast<char *>(vez_Alloc(C, static_cast<size_t>(length) + 1));
    uint64_t w = 0;
    int i = 0;
    // Only whole four-character groups are decoded; a trailing one to three characters fall
    // through to the extra-bytes warning.
    while (length - i >= 4) {
        int padding = 0;
        // "xx==" leaves two positions without data and "xxx=" one; those positions add zero bits
        // to the group.
        if (in[i + 3] == '=')
            padding = in[i + 2] == '=' ? 2 : 1;
        uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            int v = 0;
            if (k < 4 - padding) {
                v = vez_Base64Digit(in[i + k]);
                // The reported position is 1-based, counting from the start of the text.
                if (v < 0) {
                    vez_Free(C, out);
                    return vez_Msg(C, VEZ_WARNING, "fmt_base64_decode() - wrong byte value at position %d",
                                   i + k + 1);
                }
            }
            group = group << 6 | uint32_t(v);
        }
        // The group holds 24 bits, high byte first; "TQ==" gives 0x4D0000, and with padding 2 only
        // the byte 0x4D is kept.
        const char bytes[3] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8),
                               static_cast<char>(group)};
        for (int k = 0; k < 3 - padding; ++k)
            out[w++] = bytes[k];
        i += 4;
        // A padded group ends the data, so anything after it counts as extra.
        if (padding)
            break;
    }
    // Extra input only warns: the bytes decoded so far are still returned.
    if (i < length)
        vez_Msg(C, VEZ_WARNING, "extra bytes detected and ignored");
    vez_fmtlib::pushBytes(C, out, w);
    vez_Free(C, out);
    return 1;
}
