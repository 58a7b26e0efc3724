// Entry points of serialization: choosing the form, the running record that
// nested calls join, and the two calls through which object types describe
// their own creation.
#include "vezudozu/serial/vez_serialize.h"

#include <cstring>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/serial/vez_serialize_internal.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/serial/vez_valuetable.h"

using namespace vez_serial;

namespace {

// Text-form handlers set by vez_SetTextFormHandlers. While this is null, every mode-3 branch below
// falls through to the bad-mode message.
const vez_TextFormHandlers *textForm = nullptr;

// Mode 0 means "inherit". It takes the running record's mode when a serialization is in progress,
// else the value-table form. For example, a callback calling vez_SerializeExt(C, v, 0) inside a
// mode-1 record gets mode 1.
int resolveMode(vez_Context *C, int mode)
{
    if (mode != 0)
        return mode;
    return C->serialization ? C->serialization->mode : VEZ_SERIALIZE_VALUETABLE;
}

} // namespace

void vez_SetTextFormHandlers(const vez_TextFormHandlers *handlers)
{
    textForm = handlers;
}

void vez_SerializeExt(vez_Context *C, const vez_Variable *v, int mode)
{
    mode = resolveMode(C, mode);
    // Each known mode hands off and returns. An unknown mode, or mode 3 with no handlers attached,
    // breaks out of the switch to the failure path below.
    switch (mode) {
    case VEZ_SERIALIZE_OPSTREAM:
        vez_SerializeMode1(C, v);
        return;
    case VEZ_SERIALIZE_VALUETABLE:
        vez_SerializeMode2(C, v);
        return;
    case VEZ_SERIALIZE_VEZON:
        if (textForm) {
            textForm->serialize(C, v);
            return;
        }
        break;
    default:
        break;
    }
    // The null keeps the "one item pushed" outcome of a failed start, so callers that count the
    // stack still find a result.
    vez_PushNulls(C, 1);
    vez_Msg(C, VEZ_APIERR, "vez_SerializeExt: bad mode (%d)", mode);
}

int vez_UnserializeExt(vez_Context *C, const vez_Variable *data, int mode)
{
    vez_Variable text = vez_MakeNull();
    // Only bool, int, real, string and object are converted. Every other type leaves text null and
    // is refused just below.
    switch (data->type) {
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_STRING:
    case VT_OBJECT:
        vez_ToString(C, &text, data);
        break;
    default:
        break;
    }
    // A non-string and an empty string are refused alike. text is released on this path as well as
    // after a read.
    if (text.type != VT_STRING || text.u.s->length == 0) {
        vez_ReleaseValue(C, &text);
        vez_PushNulls(C, 1);
        vez_Msg(C, VEZ_APIERR, "vez_Unserialize: variable does not resolve to a non-empty string");
        return 0;
    }
    mode = resolveMode(C, mode);
    const uint8_t *start = reinterpret_cast<const uint8_t *>(vez_StringBytes(text.u.s));
    const uint8_t *end = start + text.u.s->length;

    // Readers run on a frame of their own. Whatever they push lands above the frame base, and
    // closeFrame drops it all, so a failed read leaves nothing behind.
    const int64_t savedBase = openFrame(C);
    int ok = 0;
    switch (mode) {
    case VEZ_SERIALIZE_OPSTREAM:
        ok = vez_UnserializeMode1(C, start, end);
        break;
    case VEZ_SERIALIZE_VALUETABLE:
        ok = vez_UnserializeMode2(C, start, end);
        break;
    case VEZ_SERIALIZE_VEZON:
        if (textForm) {
            ok = textForm->unserialize(C, start, end);
            break;
        }
        // Mode 3 without handlers reports a bad mode with ok still 0, so the caller gets null.
        [[fallthrough]];
    default:
        vez_Msg(C, VEZ_APIERR, "vez_UnserializeExt: bad mode (%d)", mode);
        break;
    }
    vez_Variable result = vez_MakeNull();
    // Success needs both the reader's 1 and at least one item in its frame. The topmost item is
    // taken, and anything under it goes with closeFrame.
    if (ok && C->top > C->frameBase)
        vez_PopVariable(C, &result);
    else
        ok = 0;
    closeFrame(C, savedBase);
    vez_ReleaseValue(C, &text);
    // The result is pushed only after the frame is closed, so exactly one item (the value, or
    // null) ends up on the caller's stack.
    vez_ReserveStack(C, 1);
    *C->top++ = result;
    return ok;
}

bool vez_SerializationStopped(vez_Context *C)
{
    vez_Serialization *S = C->serialization;
    // Outside a record nothing stops. Once the step counter refuses, ok is cleared, so pushResult
    // later yields null.
    if (!S || S->steps.mayGoOn(C))
        return false;
    S->ok = 0;
    return true;
}

void vez_SerializeObject(vez_Context *C, int argCount, const char *name)
{
    vez_Serialization *S = C->serialization;
    if (!S) {
        vez_Msg(C, VEZ_APIERR, "vez_SerializeObject: called outside the serialization process");
        return;
    }
    const size_t length = std::strlen(name);
    // The name's length goes into one byte of the record, so longer names cannot be written.
    if (length > size_t(VEZ_SERIALIZE_MAX_NAME)) {
        // Nothing is recorded, so the output could not rebuild the object.
        S->ok = 0;
        vez_Msg(C, VEZ_APIERR, "vez_SerializeObject: function name length exceeds 255");
        return;
    }
    switch (S->mode) {
    case VEZ_SERIALIZE_OPSTREAM:
        // A negative count cannot be stored as the record's unsigned argument count, so the whole
        // record fails.
        if (argCount < 0) {
            S->ok = 0;
            vez_Msg(C, VEZ_APIERR, "vez_SerializeObject: specified more arguments than there are serialized items");
            return;
        }
        // The mode-1 creation record is 'C', argCount as 4 little-endian bytes, the name length as
        // 1 byte, then the name with its terminating zero. For "dict" with 6 arguments that is
        // 1+4+1+5 = 11 bytes.
        vez_MemBufAppendByte(&S->out, C, char(OP_CREATE));
        appendU32(&S->out, C, uint32_t(argCount));
        vez_MemBufAppendByte(&S->out, C, char(length));
        vez_MemBufAppend(&S->out, C, name, length + 1);
        return;
    case VEZ_SERIALIZE_VALUETABLE:
        vez_SerializeObjectMode2(C, argCount, name);
        return;
    case VEZ_SERIALIZE_VEZON:
        if (textForm) {
            textForm->serializeObject(C, argCount, name);
            return;
        }
        break;
    default:
        break;
    }
    vez_Msg(C, VEZ_APIERR, "vez_SerializeObjectExt: bad mode (%d)", S->mode);
}

void vez_SerializeObjIndex(vez_Context *C, const vez_Variable *key, const vez_Variable *value)
{
    vez_Serialization *S = C->serialization;
    if (!S) {
        vez_Msg(C, VEZ_APIERR, "vez_SerializeObject: called outside the serialization process");
        return;
    }
    // Key, then value, then the index operation, so a reader has both operands before it applies
    // them. The value goes through mode 0, which resolves to the running mode. Mode 3 is refused
    // here even when handlers are attached.
    switch (S->mode) {
    case VEZ_SERIALIZE_OPSTREAM:
        vez_SerializeMode1(C, key);
        vez_SerializeExt(C, value, 0);
        vez_MemBufAppendByte(&S->out, C, char(OP_INDEX));
        return;
    case VEZ_SERIALIZE_VALUETABLE:
        vez_SerializeMode2(C, key);
        vez_SerializeExt(C, value, 0);
        vez_SerializeIndexMode2(C);
        return;
    case VEZ_SERIALIZE_VEZON:
        vez_Msg(C, VEZ_APIERR, "vez_SerializeObjIndex: mode 3 is not supported");
        return;
    default:
        vez_Msg(C, VEZ_APIERR, "vez_SerializeObjectExt: bad mode (%d)", S->mode);
        return;
    }
}
