// Strings built at their final length: string_reverse, string_repeat and
// string_pad. Sizes asked for by scripts are checked against the string
// limit and what the script may allocate before anything is allocated, and
// the result is written in large copies under the run deadline
// (vez_native_steps.h).
#include <algorithm>
#include <cstring>

#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/lib/string/vez_stringlib_internal.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/vm/vez_native_steps.h"

using namespace vez_stringlib;

namespace {

// Fills out[0, total) with the first `period` bytes of out repeated (they
// are written already), doubling the copied run each time: a handful of
// large copies, whatever the period. False when the script was stopped.
bool repeatPeriod(vez_Context *C, vez_NativeSteps &steps, char *out, uint64_t period, uint64_t total)
{
    for (uint64_t done = period; done < total;) {
        const uint64_t k = done < total - done ? done : total - done;
        if (!steps.copy(C, out + done, out, k))
            return false;
        done += k;
    }
    return true;
}

int pushOrDrop(vez_Context *C, vez_Variable *result, bool written)
{
    if (written)
        return pushFinished(C, result);
    vez_ReleaseValue(C, result);
    return 0;
}

}  // namespace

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
    vez_NativeSteps steps;
    const bool written =
        steps.copy(C, out, s, uint64_t(length)) && repeatPeriod(C, steps, out, uint64_t(length), total);
    return pushOrDrop(C, &result, written);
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
    // Byte p outside the text is pad[p % padLength]: the pad repeated from
    // the start over the whole result, then the text over its place.
    vez_NativeSteps steps;
    const uint64_t period = std::min<uint64_t>(uint64_t(padLength), uint64_t(size));
    const bool written = steps.copy(C, out, pad, period) && repeatPeriod(C, steps, out, period, uint64_t(size)) &&
                         steps.copy(C, out + lead, s, uint64_t(length));
    return pushOrDrop(C, &result, written);
}
