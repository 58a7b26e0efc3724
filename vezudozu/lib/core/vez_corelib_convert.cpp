// Core functions that convert values and test their types.
#include <charconv>

#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_funcs.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/runtime/vez_number.h"
#include "vezudozu/runtime/vez_string.h"

using namespace vez_corelib;

namespace {

// Gives the first argument, or null when the call has none, so every converter here can also be
// called with no arguments without reading outside the frame.
vez_Variable arg0(vez_Context *C)
{
    return frameSize(C) > 0 ? C->frameBase[0] : vez_MakeNull();
}

// True only for exactly one argument. Otherwise it warns with the count given, and the caller
// returns 0 so no result is pushed.
bool exactlyOne(vez_Context *C)
{
    if (frameSize(C) == 1)
        return true;
    vez_Msg(C, VEZ_WARNING, "function expects exactly %d arguments, %d given", 1, frameSize(C));
    return false;
}

// Whether the text starts with a number of at least one byte.
int parseLeading(const vez_String *s, int64_t *i, double *r)
{
    // The parser moves the cursor, but that position is dropped. Callers use only the kind it
    // returns, and parseNumber reads it as 1 for an integer (in i), 2 for a real (in r) and 0 for
    // nothing read.
    const char *cursor = vez_StringBytes(s);
    return vez_ParseNumber(&cursor, cursor + s->length, i, r);
}

// Whether the decimal integer at the start of the text fits 64 bits (the
// number parser wraps it). Hexadecimal, octal and binary texts are bit
// patterns and always count as fitting.
bool leadingIntegerFits(const vez_String *s)
{
    const char *p = vez_StringBytes(s);
    const char *end = p + s->length;
    // The prefix test needs three bytes, so a bare "0x" falls through to from_chars, which reads
    // its "0" and counts as fitting.
    if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b'))
        return true;
    // from_chars rejects a leading '+'. Without this skip, "+99999999999999999999" would return
    // invalid_argument rather than out of range and so count as fitting.
    if (p < end && *p == '+')
        ++p;
    int64_t value;
    // Only overflow counts as not fitting; unparsable or partly parsed text counts as fitting. For
    // example, "9223372036854775808" overflows and gives false, while "-9223372036854775808" fits.
    return std::from_chars(p, end, value).ec != std::errc::result_out_of_range;
}

bool realFitsInt(double r)
{
    // NaN fails both comparisons and is out of range. 9223372036854775808.0 (2^63) is itself
    // excluded, so a value that passes can be cast to int64_t with defined behavior.
    return r > -9223372036854775809.0 && r < 9223372036854775808.0;
}

// Warns, then still pushes one result (null), so parseint always returns exactly one value.
int numberOutOfRange(vez_Context *C)
{
    vez_Msg(C, VEZ_WARNING, "number out of range");
    pushNull(C);
    return 1;
}

// parseint / parsereal: pushes the result (null when nothing was read).
int parseNumber(vez_Context *C, bool asInt)
{
    const vez_Variable v = arg0(C);
    switch (v.type) {
    case VT_STRING: {
        int64_t i = 0;
        double r = 0;
        // The parse runs for both parseint and parsereal. Only parseint then applies the 64-bit
        // range checks.
        const int kind = parseLeading(v.u.s, &i, &r);
        // parseint says so when the number has no 64-bit integer value.
        if (asInt && ((kind == 1 && !leadingIntegerFits(v.u.s)) || (kind == 2 && !realFitsInt(r))))
            return numberOutOfRange(C);
        // Example: parseint("3.9") gives kind 2 with r = 3.9, which is in range, so the cast
        // truncates it to 3. parsereal("12") gives kind 1 and pushes 12.0.
        if (kind == 1)
            asInt ? pushInt(C, i) : pushReal(C, static_cast<double>(i));
        else if (kind == 2)
            asInt ? pushInt(C, static_cast<int64_t>(r)) : pushReal(C, r);
        else
            pushNull(C);
        return 1;
    }
    case VT_REAL:
        // The range test must come before vez_ToInt, which would otherwise cast an unrepresentable
        // real.
        if (asInt && !realFitsInt(v.u.r))
            return numberOutOfRange(C);
        // Reals in range join bools, ints and objects in the engine's generic conversions.
        [[fallthrough]];
    case VT_BOOL:
    case VT_INT:
    case VT_OBJECT:
        asInt ? pushInt(C, vez_ToInt(C, &v)) : pushReal(C, vez_ToReal(C, &v));
        return 1;
    // Every type not listed above gives null, including pointers, threads and a missing argument.
    default:
        pushNull(C);
        return 1;
    }
}

// Compares the object's interface by pointer identity. Non-objects and a missing argument give
// false.
bool hasInterface(vez_Context *C, const vez_ObjInterface *iface)
{
    const vez_Variable v = arg0(C);
    return v.type == VT_OBJECT && v.u.o->iface == iface;
}

} // namespace

int vez_core_tobool(vez_Context *C)
{
    vez_SetFuncName(C, "tobool");
    const vez_Variable v = arg0(C);
    pushBool(C, vez_ToBool(C, &v));
    return 1;
}

// Unlike parseint, this has no range check or warning; the result is whatever vez_GetInt makes of
// slot 0.
int vez_core_toint(vez_Context *C)
{
    vez_SetFuncName(C, "toint");
    pushInt(C, vez_GetInt(C, 0));
    return 1;
}

int vez_core_toreal(vez_Context *C)
{
    vez_SetFuncName(C, "toreal");
    pushReal(C, vez_GetReal(C, 0));
    return 1;
}

int vez_core_tostring(vez_Context *C)
{
    vez_SetFuncName(C, "tostring");
    const int n = frameSize(C);
    // With no arguments, a null is pushed so that slot 0 exists; it is then converted to a string.
    if (n == 0)
        pushNull(C);
    else if (n > 1)
        vez_Pop(C, n - 1);
    if (C->frameBase[0].type != VT_STRING)
        vez_ToStringInPlace(C, 0);
    return 1;
}

int vez_core_toptr(vez_Context *C)
{
    vez_SetFuncName(C, "toptr");
    const vez_Variable v = arg0(C);
    void *p = nullptr;
    switch (v.type) {
    case VT_BOOL:
        // A bool becomes the address 1 or 0.
        p = reinterpret_cast<void *>(static_cast<uintptr_t>(v.u.b ? 1 : 0));
        break;
    case VT_INT:
    case VT_PTR:
    case VT_THREAD:
        // These types are reinterpreted from their raw bits.
        p = reinterpret_cast<void *>(static_cast<uintptr_t>(v.u.bits));
        break;
    case VT_REAL:
        // Out-of-range reals have no unsigned value: they give null.
        if (v.u.r >= 0 && v.u.r < 18446744073709551616.0)
            p = reinterpret_cast<void *>(static_cast<uintptr_t>(static_cast<uint64_t>(v.u.r)));
        break;
    case VT_STRING:
        // Points into the string's own bytes; no copy is made.
        p = vez_StringBytes(v.u.s);
        break;
    case VT_OBJECT:
        // An object gives its data pointer, not the object itself.
        p = v.u.o->data;
        break;
    default:
        break;
    }
    // A pointer is always pushed. Types not handled above give a null pointer.
    const vez_Variable out = vez_MakePtr(p);
    vez_PushVariable(C, &out);
    return 1;
}

int vez_core_parseint(vez_Context *C)
{
    vez_SetFuncName(C, "parseint");
    return parseNumber(C, true);
}

int vez_core_parsereal(vez_Context *C)
{
    vez_SetFuncName(C, "parsereal");
    return parseNumber(C, false);
}

int vez_core_chr(vez_Context *C)
{
    vez_SetFuncName(C, "chr");
    // The low byte of any integer: chr(322) is "B".
    int64_t c = 0;
    // On an argument error, nothing is pushed.
    if (!vez_LoadArgs(C, "i", &c))
        return 0;
    // Keeps only the low eight bits, so negative numbers wrap: chr(-1) is the byte 255.
    const char byte = static_cast<char>(static_cast<uint8_t>(static_cast<uint64_t>(c)));
    vez_PushBytes(C, &byte, 1);
    return 1;
}

int vez_core_typeof(vez_Context *C)
{
    vez_SetFuncName(C, "typeof");
    if (!exactlyOne(C))
        return 0;
    const vez_Variable v = C->frameBase[0];
    vez_PushTypeName(C, &v);
    return 1;
}

int vez_core_typeid(vez_Context *C)
{
    vez_SetFuncName(C, "typeid");
    if (!exactlyOne(C))
        return 0;
    // Pushes the raw type enum value as an integer.
    pushInt(C, C->frameBase[0].type);
    return 1;
}

// Objects give their interface pointer, and every other value gives a null pointer. arg0 still
// guards slot 0, because '>' does not check that the argument is there.
int vez_core_typeptr(vez_Context *C)
{
    vez_SetFuncName(C, "typeptr");
    if (!vez_LoadArgs(C, ">."))
        return 0;
    const vez_Variable v = arg0(C);
    const vez_Variable out =
        vez_MakePtr(v.type == VT_OBJECT ? const_cast<vez_ObjInterface *>(v.u.o->iface) : nullptr);
    vez_PushVariable(C, &out);
    return 1;
}

int vez_core_typeptr_by_name(vez_Context *C)
{
    vez_SetFuncName(C, "typeptr_by_name");
    char *name = nullptr;
    if (!vez_LoadArgs(C, "s", &name))
        return 0;
    // Pushes whatever vez_FindType returns for the name, wrapped as a pointer.
    const vez_Variable out = vez_MakePtr(const_cast<vez_ObjInterface *>(vez_FindType(C, name)));
    vez_PushVariable(C, &out);
    return 1;
}

// Bools, ints, reals, pointers and threads always count as numeric. A string counts only when the
// parser reads a number from its start. All other types give false.
int vez_core_is_numeric(vez_Context *C)
{
    vez_SetFuncName(C, "is_numeric");
    if (!exactlyOne(C))
        return 0;
    const vez_Variable v = C->frameBase[0];
    bool numeric = false;
    switch (v.type) {
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_PTR:
    case VT_THREAD:
        numeric = true;
        break;
    case VT_STRING: {
        int64_t i;
        double r;
        numeric = parseLeading(v.u.s, &i, &r) != 0;
        break;
    }
    default:
        break;
    }
    pushBool(C, numeric);
    return 1;
}

int vez_core_is_callable(vez_Context *C)
{
    vez_SetFuncName(C, "is_callable");
    if (!exactlyOne(C))
        return 0;
    pushBool(C, vez_IsCallableItem(C, 0) != 0);
    return 1;
}

// There is no argument count check: extra arguments are ignored, and none gives false.
int vez_core_is_array(vez_Context *C)
{
    vez_SetFuncName(C, "is_array");
    pushBool(C, hasInterface(C, &vez_ArrayInterface));
    return 1;
}

int vez_core_is_dict(vez_Context *C)
{
    vez_SetFuncName(C, "is_dict");
    pushBool(C, hasInterface(C, &vez_DictInterface));
    return 1;
}

int vez_core_is_map(vez_Context *C)
{
    vez_SetFuncName(C, "is_map");
    pushBool(C, hasInterface(C, &vez_MapInterface));
    return 1;
}
