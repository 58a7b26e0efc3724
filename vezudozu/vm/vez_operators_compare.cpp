// Three-way comparison and equality.
#include <algorithm>
#include <cstring>

#include "vezudozu/vm/vez_call_util.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/vm/vez_operators.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

int realOrder(double a, double b)
{
    if (a == b)
        return 0;
    return a < b ? -1 : 1;  // NaN compares as greater
}

// Reduces a metamethod's or expr's number to an order: -42.5 gives -1, and NaN gives 1 as both
// tests fail.
int sign(double n)
{
    if (n == 0)
        return 0;
    return n < 0 ? -1 : 1;
}

// The number a metamethod or expr result gives, when it is one.
bool numberOf(const vez_Variable &v, double *n)
{
    // Only ints and reals count; any other result means the try gave no value.
    if (v.type == VT_INT) {
        *n = static_cast<double>(v.u.i);
        return true;
    }
    if (v.type == VT_REAL) {
        *n = v.u.r;
        return true;
    }
    return false;
}

// What a try at comparing came to.
enum class Try { None, Got, Failed };

Try compareByMetamethod(vez_Context *C, const vez_Variable &obj, const vez_Variable *operands, int *result)
{
    const int base = vez_AbsTop(C);
    int n = 0;
    double value;
    Try got = Try::None;
    // A result that is not a number leaves None, so the other operand's metamethod is still asked.
    const vez_MetaCall call = vez_CallMetamethod(C, &obj, "__compare", operands, 2, &n);
    if (call == VEZ_META_FAILED) {
        got = Try::Failed;
    } else if (call == VEZ_META_CALLED && n > 0 && numberOf(C->stackBase[base], &value)) {
        *result = sign(value);
        got = Try::Got;
    }
    vez_PopToAbs(C, base);
    return got;
}

bool compareByExpr(vez_Context *C, const vez_Variable &obj, const vez_Variable *operands, int *result)
{
    if (obj.type != VT_OBJECT || !obj.u.o->iface || !obj.u.o->iface->expr)
        return false;
    vez_Object *o = obj.u.o;
    const vez_ObjInterface *iface = o->iface;
    // The code 5 reaches the callback only through C->callbackArg.
    C->callbackArg = 5;
    const vez_FrameCallResult r = vez_RunInFrame(C, operands, 2, true, [&] { return iface->expr(C, o); });
    if (!r.kept)
        return false;
    double value;
    const bool got = numberOf(C->top[-1], &value);
    // The result is popped whether or not it was a number.
    vez_PopOne(C);
    if (got)
        *result = sign(value);
    return got;
}

int compareStrings(const vez_String *a, const vez_String *b)
{
    // The same string object is equal without reading its bytes.
    if (a == b)
        return 0;
    // Byte-wise order, and on an equal prefix the shorter is first: "ab" comes before "abc".
    const int c = std::memcmp(vez_StringBytes(a), vez_StringBytes(b), std::min(a->length, b->length));
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (a->length == b->length)
        return 0;
    return a->length < b->length ? -1 : 1;
}

// Null and any other type give 0.0, so null orders equal to 0 and to false.
double realValue(const vez_Variable &v)
{
    switch (v.type) {
    case VT_BOOL:
        return v.u.b ? 1.0 : 0.0;
    case VT_INT:
        return static_cast<double>(v.u.i);
    case VT_REAL:
        return v.u.r;
    default:
        return 0.0;
    }
}

} // namespace

int vez_Compare(vez_Context *C, const vez_Variable *aIn, const vez_Variable *bIn)
{
    const vez_Variable a = *aIn, b = *bIn;
    if (a.type == VT_INT && b.type == VT_INT)
        return a.u.i == b.u.i ? 0 : (a.u.i < b.u.i ? -1 : 1);
    if (a.type == VT_REAL && b.type == VT_REAL)
        return realOrder(a.u.r, b.u.r);
    if (a.type == VT_OBJECT || b.type == VT_OBJECT) {
        const vez_Variable operands[2] = {a, b};
        int r;
        // A failed call ends the tries: the plain order below decides.
        Try meta = compareByMetamethod(C, a, operands, &r);
        // Only when a gave no answer at all is b's metamethod asked.
        if (meta == Try::None)
            meta = compareByMetamethod(C, b, operands, &r);
        if (meta == Try::Got)
            return r;
        // The expr callbacks are tried only when no metamethod call failed.
        if (meta == Try::None && (compareByExpr(C, a, operands, &r) || compareByExpr(C, b, operands, &r)))
            return r;
    } else if (!vez_IsOpaqueType(a.type) && !vez_IsOpaqueType(b.type)) {
        // With no string among them the operands order as numbers, bools and nulls included.
        if (a.type != VT_STRING && b.type != VT_STRING)
            return realOrder(realValue(a), realValue(b));
        // Null orders before any string, the empty one too.
        if (a.type == VT_NULL)
            return -1;
        if (b.type == VT_NULL)
            return 1;
        // Both sides are compared as text: 10 against "9" compares "10" with "9" and orders it
        // first.
        vez_Variable sa, sb;
        vez_ToString(C, &sa, &a);
        vez_ToString(C, &sb, &b);
        const int r = compareStrings(sa.u.s, sb.u.s);
        vez_ReleaseValue(C, &sa);
        vez_ReleaseValue(C, &sb);
        return r;
    }
    // The last resort, for opaque types and objects no try decided: type codes first, then the raw
    // bits of the value.
    if (a.type != b.type)
        return a.type < b.type ? -1 : 1;
    if (a.u.bits == b.u.bits)
        return 0;
    return a.u.bits < b.u.bits ? -1 : 1;
}

bool vez_Equal(vez_Context *C, const vez_Variable *a, const vez_Variable *b)
{
    if (a->type == VT_INT && b->type == VT_INT)
        return a->u.i == b->u.i;
    if (a->type == VT_REAL && b->type == VT_REAL)
        return a->u.r == b->u.r;
    // Mixed types go through the ordering, so 1 equals 1.0 and null equals 0.
    return vez_Compare(C, a, b) == 0;
}

bool vez_StrictEqual(vez_Context *C, const vez_Variable *a, const vez_Variable *b)
{
    if (a->type != b->type)
        return false;
    // Objects of different interfaces are never strictly equal, even where the ordering would give
    // 0.
    if (a->type == VT_OBJECT && a->u.o->iface != b->u.o->iface)
        return false;
    if (a->type == VT_INT)
        return a->u.i == b->u.i;
    if (a->type == VT_REAL)
        return a->u.r == b->u.r;
    return vez_Compare(C, a, b) == 0;
}
