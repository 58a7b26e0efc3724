// Strings built at their final length: string_reverse, string_repeat and
// string_pad. Sizes asked for by scripts are checked against the string
// limit before anything is allocated.
#include <cstring>

#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/lib/string/vez_stringlib_internal.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"

using namespace vez_stringlib;

int string_reverse(vez_Context *C)
{
    vez_SetFuncName(C, "string_reverse");
    char *s;
    int length;
    if (!vez_LoadArgs(C, "m", &s, &length))
        return 0;
    vez_Variable result;
    char *out = allocResult(C, &result, uint64_t(length));
    for (int i = 0; i < length; ++i)
        out[i] = s[length - 1 - i];
    return pushFinished(C, &result);
}

int string_repeat(vez_Context *C)
{
    vez_SetFuncName(C, "string_repeat");
    char *s;
    int length;
    int64_t count;
    if (!vez_LoadArgs(C, "mi", &s, &length, &count))
        return 0;
    if (count < 0)
        return vez_Msg(C, VEZ_WARNING, "argument 2 (count) must be at least 0");
    if (length == 0 || count == 0) {
        pushEmpty(C);
        return 1;
    }
    if (uint64_t(count) > kMaxString / uint64_t(length) || !vez_ScriptMayAllocate(C, uint64_t(count) * uint64_t(length)))
        return tooLong(C);
    const uint64_t total = uint64_t(count) * uint64_t(length);
    vez_Variable result;
    char *out = allocResult(C, &result, total);
    for (uint64_t at = 0; at < total; at += uint64_t(length))
        std::memcpy(out + at, s, size_t(length));
    return pushFinished(C, &result);
}

int string_pad(vez_Context *C)
{
    vez_SetFuncName(C, "string_pad");
    char *s;
    int length;
    int64_t size;
    char *pad = const_cast<char *>(" ");
    int padLength = 1;
    int64_t flags = VEZ_STRING_PAD_RIGHT;
    if (!vez_LoadArgs(C, "mi|mi", &s, &length, &size, &pad, &padLength, &flags))
        return 0;
    const int64_t bits = flags & (VEZ_STRING_PAD_LEFT | VEZ_STRING_PAD_RIGHT);
    if (size <= length || bits == 0) {
        vez_PushVariable(C, &C->frameBase[0]);
        return 1;
    }
    if (padLength == 0)
        return vez_Msg(C, VEZ_WARNING, "argument 3 (pad) length must be bigger than 0");
    if (uint64_t(size) > kMaxString || !vez_ScriptMayAllocate(C, uint64_t(size)))
        return tooLong(C);
    const int64_t spare = size - length;
    const int64_t lead = bits == VEZ_STRING_PAD_LEFT ? spare : bits == VEZ_STRING_PAD_RIGHT ? 0 : (spare + 1) / 2;
    vez_Variable result;
    char *out = allocResult(C, &result, uint64_t(size));
    for (int64_t p = 0; p < size; ++p)
        out[p] = p >= lead && p < lead + length ? s[p - lead] : pad[p % padLength];
    return pushFinished(C, &result);
}
