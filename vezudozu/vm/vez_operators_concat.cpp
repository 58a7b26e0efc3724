// String concatenation: the $ and .. operators and vez_StringConcat.
#include <cstring>

#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_call_util.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/vm/vez_operators.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/runtime/vez_string_int.h"

namespace {

// The text of a null, bool or string item that joins without conversion.
bool plainText(const vez_Variable &v, const char **bytes, uint32_t *length)
{
    switch (v.type) {
    case VT_NULL:
        *bytes = "null";
        *length = 4;
        return true;
    case VT_BOOL:
        *bytes = v.u.b ? "true" : "false";
        *length = v.u.b ? 4 : 5;
        return true;
    case VT_STRING:
        *bytes = vez_StringBytes(v.u.s);
        *length = v.u.s->length;
        return true;
    default:
        return false;
    }
}

} // namespace

int vez_StringConcat(vez_Context *C, int n)
{
    if (n <= 0) {
        vez_Variable empty;
        vez_MakeString(C, &empty, "", 0);
        vez_PushVariable(C, &empty);
        vez_ReleaseValue(C, &empty);
        return 1;
    }
    if (vez_StackSize(C) < n)
        return 0;
    if (n == 1)
        return 1;
    const int first = vez_AbsTop(C) - n;
    // Items are turned into strings in order (an object's conversion may
    // run a script); ints, nulls and bools are written straight into the
    // result instead, without a string of their own.
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        const vez_Variable v = C->stackBase[first + i];
        const char *bytes;
        uint32_t length;
        if (v.type == VT_INT) {
            total += vez_IntTextLength(v.u.i);
        } else if (plainText(v, &bytes, &length)) {
            total += length;
        } else {
            vez_ToStringInPlace(C, first + i - static_cast<int>(C->frameBase - C->stackBase));
            total += C->stackBase[first + i].u.s->length;
        }
    }
    if (total > VEZ_MAX_INTERNED_LENGTH) {
        // Longer texts cannot be script strings; the result is empty.
        vez_Msg(C, VEZ_ERROR, "string too long (%llu bytes)", static_cast<unsigned long long>(total));
        total = 0;
    } else if (!vez_ScriptMayAllocate(C, total)) {
        // Nor may a script's string pass its memory budget: a string
        // doubled again and again would take twice the budget at once.
        vez_Msg(C, VEZ_ERROR, "not enough memory for %llu bytes", static_cast<unsigned long long>(total));
        total = 0;
    }
    vez_Variable joined;
    char *const start = vez_StringBytes(vez_AllocStringVarUncleared(C, &joined, static_cast<uint32_t>(total)));
    char *out = start;
    if (total) {
        for (int i = 0; i < n; ++i) {
            const vez_Variable v = C->stackBase[first + i];
            const char *bytes;
            uint32_t length;
            if (v.type == VT_INT) {
                length = vez_IntTextLength(v.u.i);
                vez_WriteIntText(v.u.i, out, length);
                out += length;
            } else if (plainText(v, &bytes, &length)) {
                std::memcpy(out, bytes, length);
                out += length;
            }
        }
    }
    // Growing a string (s = s $ ...) hashes only what was added when the
    // first item's hash carries over.
    const vez_Variable head = C->stackBase[first];
    if (head.type == VT_STRING && head.u.s->hash != 0)
        vez_FinalizeStringHashed(C, &joined, vez_HashStringExtended(head.u.s->hash, head.u.s->length, start, total));
    else
        vez_FinalizeStringAlloc(C, &joined);
    vez_Variable old = C->stackBase[first];
    C->stackBase[first] = joined;
    vez_ReleaseValue(C, &old);
    vez_PopToAbs(C, first + 1);
    return 1;
}
