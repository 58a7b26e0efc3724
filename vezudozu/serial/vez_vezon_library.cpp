// Mode 3 of the serializer and the script functions vezon_encode and
// vezon_decode.
#include <cstdio>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/serial/vez_vezon.h"

namespace {

// The warning of a failed read: the byte offset and up to 8 bytes from
// there, bytes outside printable ASCII shown as '?'.
void reportParseError(vez_Context *C, const uint8_t *start, const uint8_t *end, const uint8_t *at)
{
    // Nine zeroed bytes keep the shown text terminated even when all 8 are filled. The loop stops
    // at the end of the text.
    char shown[9] = {};
    for (int i = 0; i < 8 && at + i < end; ++i) {
        const uint8_t c = at[i];
        shown[i] = c >= 32 && c <= 126 ? char(c) : '?';
    }
    // The position is the byte offset from the start of the text.
    vez_Msg(C, VEZ_WARNING, "failed to parse VEZON (position %d, %.8s...", static_cast<int>(at - start), shown);
}

void serializeText(vez_Context *C, const vez_Variable *v)
{
    vez_SerializeMode3(C, v, nullptr, 0);
}

int unserializeText(vez_Context *C, const uint8_t *start, const uint8_t *end)
{
    // On failure the pushed items stay on the stack, as vez_UnserializeMode3 leaves them.
    const uint8_t *error = vez_UnserializeMode3(C, start, end);
    if (!error)
        return 1;
    reportParseError(C, start, end, error);
    return 0;
}

// The handlers are installed by vez_LoadVezonLibrary.
const vez_TextFormHandlers TEXT_FORM = {serializeText, unserializeText, vez_SerializeObjectMode3};

int vezon_encode(vez_Context *C)
{
    vez_SetFuncName(C, "vezon_encode");
    const char *indent = nullptr;
    int indentLength = 0;
    if (!vez_LoadArgs(C, "?v|m", &indent, &indentLength))
        return 0;
    const vez_Variable value = vez_PeekStackItem(C, 0);
    const int before = vez_StackSize(C);
    vez_SerializeMode3(C, &value, indent, indentLength);
    // The results are whatever mode 3 pushed: the text, or null on failure.
    return vez_StackSize(C) - before;
}

int vezon_decode(vez_Context *C)
{
    vez_SetFuncName(C, "vezon_decode");
    const char *text = nullptr;
    int length = 0;
    if (!vez_LoadArgs(C, "m", &text, &length))
        return 0;
    const uint8_t *start = reinterpret_cast<const uint8_t *>(text);
    const uint8_t *end = start + length;
    const int base = vez_StackSize(C);
    const uint8_t *error = vez_UnserializeMode3(C, start, end);
    if (error) {
        // Everything the reader pushed since base is dropped before the warning, and no result is
        // returned.
        vez_Pop(C, vez_StackSize(C) - base);
        reportParseError(C, start, end, error);
        return 0;
    }
    return 1;
}

} // namespace

void vez_LoadVezonLibrary(vez_Context *C)
{
    vez_SetTextFormHandlers(&TEXT_FORM);
    const struct {
        const char *name;
        vez_CFunc fn;
    } functions[] = {{"vezon_encode", vezon_encode}, {"vezon_decode", vezon_decode}};
    for (const auto &f : functions) {
        const vez_Variable fn = vez_MakeCFunc(f.fn);
        // Each function is both set as a global and registered as a symbol.
        vez_SetGlobalByName(C, f.name, &fn);
        vez_RegisterSymbol(C, "", f.name, &fn);
    }
}
