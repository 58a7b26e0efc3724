// Conversions of script values to truth, integer, real and string forms.
#include "vezudozu/vm/vez_convert.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "vezudozu/vm/vez_call_util.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/runtime/vez_number.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/runtime/vez_string_int.h"

// Indexes the table directly by the type id, so the order of names must follow the type ids; the
// sizeof bound sends any id past the last entry to "<bad typeid>" instead of reading beyond the
// table.
const char *vez_TypeName(uint32_t type)
{
    static const char *const names[] = {
        "null", "bool", "int", "real", "string", "function", "C function", "object", "ptr", "thread",
        "C function w/ data",
    };
    return type < sizeof names / sizeof names[0] ? names[type] : "<bad typeid>";
}

int64_t vez_PlainIntValue(const vez_Variable *v)
{
    switch (v->type) {
    case VT_BOOL:
        return v->u.b ? 1 : 0;
    case VT_INT:
        return v->u.i;
    case VT_PTR:
    case VT_THREAD:
        // Pointers and threads give their raw bits read as a signed integer, so an address with
        // the top bit set comes out negative.
        return static_cast<int64_t>(v->u.bits);
    case VT_REAL:
        return vez_RealToInt(v->u.r);
    case VT_STRING:
        return vez_StringToInt(vez_StringBytes(v->u.s), v->u.s->length);
    // Null, functions and objects all give 0, and no script code runs.
    default:
        return 0;
    }
}

// Doubles beyond float range become infinities. For example, 1e39 is above about 3.4e38 and gives
// +inf. NaN fails both comparisons and reaches the plain cast.
float vez_RealToFloat(double r)
{
    if (r > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (r < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(r);
}

int64_t vez_ToInt(vez_Context *, const vez_Variable *v)
{
    return vez_PlainIntValue(v);
}

double vez_ToReal(vez_Context *, const vez_Variable *v)
{
    // Follows the same rules as vez_PlainIntValue, but reals pass through unchanged and strings
    // are parsed as reals.
    switch (v->type) {
    case VT_BOOL:
        return v->u.b ? 1.0 : 0.0;
    case VT_INT:
        return static_cast<double>(v->u.i);
    case VT_PTR:
    case VT_THREAD:
        return static_cast<double>(static_cast<int64_t>(v->u.bits));
    case VT_REAL:
        return v->u.r;
    case VT_STRING:
        return vez_StringToReal(vez_StringBytes(v->u.s), v->u.s->length);
    default:
        return 0.0;
    }
}

namespace {

// The object's convert callback with the code, run on an empty frame under
// the depth limit; the pushed item (if any) is left on the top.
bool convertObject(vez_Context *C, const vez_Variable &obj, int code)
{
    const vez_ObjInterface *iface = obj.u.o->iface;
    if (!iface || !iface->convert)
        return false;
    // The limit is checked before the increment, and depth is restored after the callback whatever
    // it does. On refusal, nothing is pushed.
    if (C->depth >= VEZ_MAX_FRAME_DEPTH) {
        vez_Msg(C, VEZ_ERROR, "max. call stack size reached");
        return false;
    }
    C->depth++;
    vez_Object *o = obj.u.o;
    const vez_FrameCallResult r =
        vez_RunInFrame(C, nullptr, 0, true, [&] { return iface->convert(C, o, code); });
    C->depth--;
    // True only when the callback left an item on the stack; the caller must then take or pop it.
    return r.kept;
}

// Takes the top item off the stack (the reference moves to the result).
vez_Variable takeTop(vez_Context *C)
{
    vez_Variable v = *--C->top;
    *C->top = vez_MakeNull();
    return v;
}

} // namespace

bool vez_ToBool(vez_Context *C, const vez_Variable *v)
{
    // Null gives false; numbers are true when nonzero, strings when nonempty, and pointers when
    // non-null. Functions and unknown type ids are always true.
    switch (v->type) {
    case VT_NULL:
        return false;
    case VT_BOOL:
        return v->u.b != 0;
    case VT_INT:
        return v->u.i != 0;
    case VT_REAL:
        return v->u.r != 0.0;
    case VT_STRING:
        return v->u.s->length != 0;
    case VT_PTR:
    case VT_THREAD:
        return v->u.p != nullptr;
    case VT_OBJECT:
        break;
    default:
        return true;
    }
    const vez_Variable obj = *v;
    // Records the stack height so that results the metamethod pushes above it can be dropped on
    // every path.
    const int base = vez_AbsTop(C);
    int n = 0;
    if (vez_CallMetamethod(C, &obj, "__tobool", nullptr, 0, &n) && n > 0) {
        const vez_Variable r = C->stackBase[base];
        // A result from __tobool counts only when it is a bool; otherwise the convert callback is
        // tried.
        if (r.type == VT_BOOL) {
            vez_PopToAbs(C, base);
            return r.u.b != 0;
        }
    }
    vez_PopToAbs(C, base);
    if (convertObject(C, obj, VT_BOOL)) {
        vez_Variable r = takeTop(C);
        const bool isBool = r.type == VT_BOOL;
        const bool value = isBool && r.u.b != 0;
        // The taken item is released even when it is not a bool, so a rejected result does not
        // keep its reference.
        vez_ReleaseValue(C, &r);
        if (isBool)
            return value;
    }
    // Objects that answer neither way count as true.
    return true;
}

void vez_ToString(vez_Context *C, vez_Variable *out, const vez_Variable *v)
{
    char buffer[64];
    const char *text = buffer;
    switch (v->type) {
    case VT_NULL:
        text = "null";
        break;
    case VT_BOOL:
        text = v->u.b ? "true" : "false";
        break;
    case VT_INT:
        vez_FormatIntText(v->u.i, buffer);
        break;
    case VT_REAL:
        // Uses "%g", so 0.1 gives "0.1" and 1e20 gives "1e+20"; at most 32 bytes of the buffer are
        // written.
        std::snprintf(buffer, 32, "%g", v->u.r);
        break;
    case VT_STRING:
        *out = *v;
        vez_AddRef(*out);
        return;
    case VT_FUNC:
        text = "function";
        break;
    case VT_CFUNC:
        text = "C function";
        break;
    case VT_DFUNC:
        text = "C function w/ data";
        break;
    case VT_PTR:
        std::snprintf(buffer, sizeof buffer, "ptr(%p)", v->u.p);
        break;
    case VT_THREAD:
        std::snprintf(buffer, sizeof buffer, "thread(%p)", static_cast<void *>(v->u.t));
        break;
    case VT_OBJECT: {
        const vez_Variable obj = *v;
        const int base = vez_AbsTop(C);
        int n = 0;
        if (vez_CallMetamethod(C, &obj, "__tostring", nullptr, 0, &n) && n > 0 &&
            C->stackBase[base].type == VT_STRING) {
            *out = C->stackBase[base];
            vez_AddRef(*out);
            vez_PopToAbs(C, base);
            return;
        }
        vez_PopToAbs(C, base);
        if (convertObject(C, obj, VT_STRING)) {
            if (C->top[-1].type == VT_STRING) {
                *out = takeTop(C);
                return;
            }
            // A non-string result from the convert callback is dropped, and the interface name (or
            // "object") is used instead.
            vez_PopOne(C);
        }
        const vez_ObjInterface *iface = obj.u.o->iface;
        text = iface && iface->name ? iface->name : "object";
        break;
    }
    default:
        text = "<bad typeid>";
        break;
    }
    vez_MakeCString(C, out, text);
}

void vez_ToStringInPlace(vez_Context *C, int index)
{
    const int size = vez_StackSize(C);
    // Non-negative indexes count from the frame base and negative ones from the top. With 3 items,
    // -1 means offset 2, while 3 or -4 are out of range and leave the stack unchanged.
    if (index >= 0 ? index >= size : index < -size)
        return;
    const int at = static_cast<int>(C->frameBase - C->stackBase) + (index >= 0 ? index : size + index);
    if (C->stackBase[at].type == VT_STRING)
        return;
    const vez_Variable v = C->stackBase[at];
    vez_Variable s;
    vez_ToString(C, &s, &v);
    vez_Variable old = C->stackBase[at];
    // The slot takes the new string before the old value is released.
    C->stackBase[at] = s;
    vez_ReleaseValue(C, &old);
}
