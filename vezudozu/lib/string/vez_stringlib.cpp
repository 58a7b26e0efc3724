// Registering the string library, and the result helpers its files share.
#include "vezudozu/lib/string/vez_stringlib.h"

#include <cstring>
#include <iterator>

#include "vezudozu/lib/string/vez_stringlib_internal.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// The six flag constants, published as script globals by vez_LoadStringLibrary.
const vez_ConstantDef kStringConstants[] = {
    {"STRING_NO_REV_INDEX", VEZ_STRING_NO_REV_INDEX}, {"STRING_STRICT_RANGES", VEZ_STRING_STRICT_RANGES},
    {"STRING_PAD_LEFT", VEZ_STRING_PAD_LEFT},         {"STRING_PAD_RIGHT", VEZ_STRING_PAD_RIGHT},
    {"STRING_TRIM_LEFT", VEZ_STRING_TRIM_LEFT},       {"STRING_TRIM_RIGHT", VEZ_STRING_TRIM_RIGHT},
};

// Each script name is paired with the native function that implements it.
const vez_FunctionDef kStringFunctions[] = {
    {"string_cut", string_cut},
    {"string_part", string_part},
    {"string_reverse", string_reverse},
    {"string_pad", string_pad},
    {"string_repeat", string_repeat},
    {"string_count", string_count},
    {"string_find", string_find},
    {"string_find_rev", string_find_rev},
    {"string_replace", string_replace},
    {"string_translate", string_translate},
    {"string_trim", string_trim},
    {"string_toupper", string_toupper},
    {"string_tolower", string_tolower},
    {"string_compare", string_compare},
    {"string_implode", string_implode},
    {"string_explode", string_explode},
    {"string_frombytes", string_frombytes},
    {"string_utf8_decode", string_utf8_decode},
    {"string_utf8_encode", string_utf8_encode},
    {"string_utf8_offset", string_utf8_offset},
    {"string_utf8_length", string_utf8_length},
    {"string_utf8_iterator", string_utf8_iterator},
    {"string_format", string_format},
};

} // namespace

void vez_LoadStringLibrary(vez_Context *C)
{
    vez_PublishConstants(C, kStringConstants, std::size(kStringConstants));
    vez_PublishFunctions(C, kStringFunctions, std::size(kStringFunctions));
    // Serialized utf8_iterator objects are rebuilt through this function.
    vez_RegisterSerialCreator(C, "string_utf8_iterator", string_utf8_iterator);
}

namespace vez_stringlib {

// Warns and hands back vez_Msg's result, so a caller can end with `return tooLong(C);` and return
// no value.
int tooLong(vez_Context *C)
{
    return vez_Msg(C, VEZ_WARNING, "generated more string data than allowed to store");
}

bool isStringable(uint32_t type)
{
    return type == VT_BOOL || type == VT_INT || type == VT_REAL || type == VT_STRING || type == VT_OBJECT;
}

void pushBytes(vez_Context *C, const char *bytes, uint64_t length)
{
    // An empty result passes a literal "" so a null pointer is never handed on for length 0; the
    // length must fit in an int because of the cast.
    vez_PushBytes(C, length ? bytes : "", static_cast<int>(length));
}

void pushEmpty(vez_Context *C)
{
    vez_PushBytes(C, "", 0);
}

char *allocResult(vez_Context *C, vez_Variable *out, uint64_t length)
{
    // Allocates a string variable of `length` bytes and returns its writable bytes; the caller
    // fills them, then calls pushFinished or releases the variable, as pushOrDrop does.
    return vez_StringBytes(vez_AllocStringVar(C, out, static_cast<uint32_t>(length)));
}

size_t findBytes(std::string_view text, std::string_view needle, size_t from)
{
    // The bounds test runs before memmem so that text.size() - from cannot wrap: a 4-byte needle
    // from offset 2 of a 5-byte text (3 bytes left) gives npos at once.
    if (from > text.size() || needle.size() > text.size() - from)
        return std::string_view::npos;
    const void *at = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    // The hit is turned into an offset from the start of the text, not from `from`: needle "c" in
    // "abcabc" from 3 gives 5.
    return at ? static_cast<size_t>(static_cast<const char *>(at) - text.data()) : std::string_view::npos;
}

// Finalizes the filled string, pushes it and drops the local reference; returns 1, the number of
// values returned.
int pushFinished(vez_Context *C, vez_Variable *result)
{
    vez_FinalizeStringAlloc(C, result);
    vez_PushVariable(C, result);
    vez_ReleaseValue(C, result);
    return 1;
}

} // namespace vez_stringlib
