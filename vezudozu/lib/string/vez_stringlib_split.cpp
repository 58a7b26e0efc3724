// Splitting and joining: string_explode, string_implode and
// string_frombytes (a string from byte values).
#include <cstring>
#include <string_view>

#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/lib/string/vez_stringlib_internal.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/vm/vez_native_steps.h"

using namespace vez_stringlib;
using namespace vez_corelib;

namespace {

void appendPiece(vez_Context *C, vez_ArrayData *array, const char *bytes, uint64_t length)
{
    vez_Variable piece;
    vez_MakeString(C, &piece, length ? bytes : "", static_cast<uint32_t>(length));
    vez_ArrayInsertValue(C, array, array->size, &piece);
    vez_ReleaseValue(C, &piece);
}

} // namespace

int string_explode(vez_Context *C)
{
    vez_SetFuncName(C, "string_explode");
    char *s, *separator;
    int length, separatorLength;
    if (!vez_LoadArgs(C, "mm", &s, &length, &separator, &separatorLength))
        return 0;
    vez_Variable result;
    vez_ArrayData *array = vez_NewArray(C, &result, 0, 0);
    pushOwned(C, &result);
    // Every piece is an item and a string: counted before any is made. A
    // script stopped meanwhile (the run deadline, the memory budget) ends
    // the loops; the unfinished array is dropped.
    vez_NativeSteps steps;
    auto dropped = [&] {
        vez_PopOne(C);
        return 0;
    };
    if (separatorLength == 0) {
        if (!mayHoldItems(C, int64_t(length) * 3))
            return 0;
        vez_ArrayReserve(C, array, length);
        for (int i = 0; i < length; ++i) {
            appendPiece(C, array, s + i, 1);
            if (!steps.mayGoOn(C))
                return dropped();
        }
        return 1;
    }
    const std::string_view text(s, size_t(length)), needle(separator, size_t(separatorLength));
    int64_t pieces = 1;
    for (size_t at = findBytes(text, needle, 0); at != std::string_view::npos;
         at = findBytes(text, needle, at + needle.size()))
        ++pieces;
    if (!mayHoldItems(C, pieces * 3))
        return 0;
    size_t from = 0;
    for (size_t at = findBytes(text, needle, 0); at != std::string_view::npos; at = findBytes(text, needle, from)) {
        appendPiece(C, array, s + from, at - from);
        if (!steps.mayGoOn(C, 1 + (at + needle.size() - from) / VEZ_NATIVE_BYTES_PER_STEP))
            return dropped();
        from = at + needle.size();
    }
    appendPiece(C, array, s + from, text.size() - from);
    return 1;
}

int string_implode(vez_Context *C)
{
    vez_SetFuncName(C, "string_implode");
    int count;
    vez_Variable array;
    if (!vez_LoadArgs(C, "a<v?m", &count, &array))
        return 0;
    // Elements are turned into text one at a time, so a large array never
    // needs a stack slot per element; an element's conversion may run script
    // code, so the array's size is read again each time.
    // The separators alone may already pass the limit.
    if (count > 1 && uint64_t(count - 1) * C->frameBase[1].u.s->length > kMaxString)
        return tooLong(C);
    vez_MemBuf out{};
    vez_NativeSteps steps;
    // Whether k more bytes fit the string limit and, when the buffer has to
    // grow, what the script may allocate: the result's length is the
    // script's choice (one long string many times over).
    auto fits = [&](uint64_t k) {
        const uint64_t needed = out.size + k;
        return needed <= kMaxString && (needed <= out.capacity || vez_ScriptMayAllocate(C, needed));
    };
    auto append = [&](const vez_String *text) {
        if (!text->length)
            return;
        vez_MemBufMakeRoom(&out, C, text->length);
        steps.copy(C, out.data + out.size, vez_StringBytes(text), text->length);
        out.size += text->length;
    };
    bool overflow = false;
    for (int32_t i = 0; i < vez_GetArrayData(array.u.o)->size && !steps.stopped(); ++i) {
        if (i > 0) {
            const vez_String *separator = C->frameBase[1].u.s;
            if (!fits(separator->length)) {
                overflow = true;
                break;
            }
            append(separator);
        }
        vez_PushVariable(C, &vez_GetArrayData(array.u.o)->items[i]);
        vez_ToStringInPlace(C, -1);
        const vez_String *piece = C->top[-1].u.s;
        const bool pieceFits = fits(piece->length);
        if (pieceFits) {
            append(piece);
            steps.mayGoOn(C);
        }
        vez_PopOne(C);
        if (!pieceFits) {
            overflow = true;
            break;
        }
    }
    if (overflow || steps.stopped()) {
        vez_MemBufFree(&out, C);
        return steps.stopped() ? 0 : tooLong(C);
    }
    pushBytes(C, out.data, out.size);
    vez_MemBufFree(&out, C);
    return 1;
}

int string_frombytes(vez_Context *C)
{
    vez_SetFuncName(C, "string_frombytes");
    if (frameSize(C) != 1)
        return vez_ArgError(C, 0, 0, "array or int", "");
    const vez_Variable arg = C->frameBase[0];
    if (vez_IsArrayVar(arg)) {
        const vez_ArrayData *d = vez_GetArrayData(arg.u.o);
        vez_Variable result;
        char *out = allocResult(C, &result, uint64_t(d->size));
        for (int32_t i = 0; i < d->size; ++i) {
            const uint64_t value = static_cast<uint64_t>(vez_ToInt(C, &d->items[i]));
            if (value > 255) {
                vez_ReleaseValue(C, &result);
                return vez_Msg(C, VEZ_WARNING, "invalid byte value");
            }
            out[i] = static_cast<char>(value);
        }
        return pushFinished(C, &result);
    }
    int64_t value;
    if (!vez_ParseInt(C, 0, &value))
        return vez_ArgError(C, 0, 0, "array or int", "");
    if (static_cast<uint64_t>(value) > 255)
        return vez_Msg(C, VEZ_WARNING, "invalid byte value");
    const char byte = static_cast<char>(value);
    pushBytes(C, &byte, 1);
    return 1;
}
