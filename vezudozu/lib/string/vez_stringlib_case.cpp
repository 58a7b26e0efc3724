// ASCII case (string_toupper, string_tolower) and string_trim. Bytes 128
// to 255 are left as they are.
#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/lib/string/vez_stringlib_internal.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"

using namespace vez_stringlib;

namespace {

// Copies the string argument and flips bit 0x20 on each byte within from..to, so 'a' (0x61)
// becomes 'A' (0x41); bytes 128 to 255 read as negative chars and never fall in either range.
int mapBytes(vez_Context *C, const char *name, char from, char to)
{
    vez_SetFuncName(C, name);
    char *s;
    int length;
    if (!vez_LoadArgs(C, "m", &s, &length))
        return 0;
    vez_Variable result;
    char *out = allocResult(C, &result, uint64_t(length));
    for (int i = 0; i < length; ++i)
        out[i] = s[i] >= from && s[i] <= to ? static_cast<char>(s[i] ^ 0x20) : s[i];
    return pushFinished(C, &result);
}

} // namespace

int string_toupper(vez_Context *C)
{
    return mapBytes(C, "string_toupper", 'a', 'z');
}

int string_tolower(vez_Context *C)
{
    return mapBytes(C, "string_tolower", 'A', 'Z');
}

int string_trim(vez_Context *C)
{
    vez_SetFuncName(C, "string_trim");
    char *s;
    int length;
    // Defaults when the optional arguments are absent: space, tab, CR and LF.
    char *chars = const_cast<char *>(" \t\r\n");
    int charCount = 4;
    int64_t flags = VEZ_STRING_TRIM_LEFT | VEZ_STRING_TRIM_RIGHT;
    if (!vez_LoadArgs(C, "m|mi", &s, &length, &chars, &charCount, &flags))
        return 0;
    // With neither side flag set, the argument value itself is pushed back without copying.
    if ((flags & (VEZ_STRING_TRIM_LEFT | VEZ_STRING_TRIM_RIGHT)) == 0) {
        vez_PushVariable(C, &C->frameBase[0]);
        return 1;
    }
    // Lookup table indexed by unsigned byte; a repeated trim character just sets its entry again.
    bool trimmed[256] = {};
    for (int i = 0; i < charCount; ++i)
        trimmed[static_cast<unsigned char>(chars[i])] = true;
    int first = 0, end = length;
    if (flags & VEZ_STRING_TRIM_LEFT)
        while (first < end && trimmed[static_cast<unsigned char>(s[first])])
            ++first;
    if (flags & VEZ_STRING_TRIM_RIGHT)
        while (end > first && trimmed[static_cast<unsigned char>(s[end - 1])])
            --end;
    pushBytes(C, s + first, uint64_t(end - first));
    return 1;
}
