// Arithmetic, bit operations, negation, increment and decrement. Integer
// arithmetic wraps in 64 bits; it is done on unsigned values so that no
// overflow is undefined.
#include "vezudozu/vm/vez_operators.h"

#include <cmath>
#include <cstring>

#include "vezudozu/vm/vez_call_util.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/runtime/vez_object.h"

namespace {

// Indexed by the VEZ_ARITH codes 0 to 4, so the order must follow that enum.
const char *const arithMetamethods[5] = {"__add", "__sub", "__mul", "__div", "__mod"};

// Turns the unsigned result back into a signed one: INT64_MAX + 1, added unsigned, comes back as
// INT64_MIN.
int64_t wrap(uint64_t v)
{
    return static_cast<int64_t>(v);
}

// Always false, which its callers return as vez_Arith's failure value 0.
bool divisionByZero(vez_Context *C, vez_Variable *out)
{
    vez_Msg(C, VEZ_ERROR, "Division by 0");
    *out = vez_MakeNull();
    return false;
}

bool intArith(vez_Context *C, vez_Variable *out, int64_t a, int64_t b, int op)
{
    // Add, subtract and multiply run on unsigned copies so that overflow wraps instead of being
    // undefined.
    const uint64_t x = static_cast<uint64_t>(a), y = static_cast<uint64_t>(b);
    switch (op) {
    case VEZ_ARITH_ADD:
        *out = vez_MakeInt(wrap(x + y));
        return true;
    case VEZ_ARITH_SUB:
        *out = vez_MakeInt(wrap(x - y));
        return true;
    case VEZ_ARITH_MUL:
        *out = vez_MakeInt(wrap(x * y));
        return true;
    // Integer division gives a real: 7 / 2 gives 3.5, and only a zero divisor fails.
    case VEZ_ARITH_DIV:
        if (b == 0)
            return divisionByZero(C, out);
        *out = vez_MakeReal(static_cast<double>(a) / static_cast<double>(b));
        return true;
    // Covers VEZ_ARITH_MOD, as vez_Arith has already mapped other codes to addition. The sign
    // follows the dividend: -7 % 3 is -1.
    default:
        if (b == 0)
            return divisionByZero(C, out);
        // The remainder by -1 is always 0 (and INT64_MIN % -1 would trap).
        *out = vez_MakeInt(b == -1 ? 0 : a % b);
        return true;
    }
}

bool realArith(vez_Context *C, vez_Variable *out, double a, double b, int op)
{
    switch (op) {
    case VEZ_ARITH_ADD:
        *out = vez_MakeReal(a + b);
        return true;
    case VEZ_ARITH_SUB:
        *out = vez_MakeReal(a - b);
        return true;
    case VEZ_ARITH_MUL:
        *out = vez_MakeReal(a * b);
        return true;
    case VEZ_ARITH_DIV:
        if (b == 0.0)
            return divisionByZero(C, out);
        *out = vez_MakeReal(a / b);
        return true;
    default:
        // Also catches -0.0, which compares equal to 0.0; fmod keeps the sign of a.
        if (b == 0.0)
            return divisionByZero(C, out);
        *out = vez_MakeReal(std::fmod(a, b));
        return true;
    }
}

// The object's interface expr with the operator code and the operands as
// frame items; the pushed result in *out.
bool objectExpr(vez_Context *C, vez_Variable *out, const vez_Variable &obj, const vez_Variable *items, int n,
                int code)
{
    // False whenever the object has no expr callback, so the caller moves on to its next try.
    if (obj.type != VT_OBJECT)
        return false;
    const vez_ObjInterface *iface = obj.u.o->iface;
    if (!iface || !iface->expr)
        return false;
    vez_Object *o = obj.u.o;
    // The operator code reaches the callback only through C->callbackArg, so it is set just before
    // the call.
    C->callbackArg = code;
    const vez_FrameCallResult r = vez_RunInFrame(C, items, n, true, [&] { return iface->expr(C, o); });
    // Without a kept result nothing is taken; otherwise the result is popped into *out and its
    // stack slot nulled, so ownership moves to *out.
    if (!r.kept)
        return false;
    *out = *--C->top;
    *C->top = vez_MakeNull();
    return true;
}

// What a try at an operator's value came to.
enum class Try { None, Got, Failed };

// The first result of a metamethod call into *out.
Try metamethodValue(vez_Context *C, vez_Variable *out, const vez_Variable &obj, const char *name,
                    const vez_Variable *args, int n)
{
    // The absolute stack position before the call: results start here, and vez_PopToAbs returns
    // the stack to it on every outcome.
    const int base = vez_AbsTop(C);
    int results = 0;
    Try got = Try::None;
    const vez_MetaCall call = vez_CallMetamethod(C, &obj, name, args, n, &results);
    // A called metamethod that returns no value counts as None, so the next try still runs.
    if (call == VEZ_META_FAILED) {
        got = Try::Failed;
    } else if (call == VEZ_META_CALLED && results > 0) {
        *out = C->stackBase[base];
        // Its own reference, since the results on the stack are popped below.
        vez_AddRef(*out);
        got = Try::Got;
    }
    vez_PopToAbs(C, base);
    return got;
}

// The operands' metamethods in turn: the first that gives a value wins, a
// failed call ends the operator.
Try binaryMetamethodValue(vez_Context *C, vez_Variable *out, const char *name, const vez_Variable *operands)
{
    // The left operand's metamethod is tried first and the right one only when the left gave no
    // value and did not fail; both receive the two operands in their order.
    const Try first = metamethodValue(C, out, operands[0], name, operands, 2);
    if (first != Try::None)
        return first;
    return metamethodValue(C, out, operands[1], name, operands, 2);
}

int64_t intOf(const vez_Variable &v)
{
    return vez_PlainIntValue(&v);
}

} // namespace

int vez_Arith(vez_Context *C, vez_Variable *out, const vez_Variable *aIn, const vez_Variable *bIn, int op)
{
    // Copies of the operands, so the results written to *out cannot disturb them even when out
    // points at aIn or bIn.
    const vez_Variable a = *aIn, b = *bIn;
    // Codes out of range become addition, which also keeps arithMetamethods[op] in bounds.
    if (op < VEZ_ARITH_ADD || op > VEZ_ARITH_MOD)
        op = VEZ_ARITH_ADD;
    if (a.type == VT_INT && b.type == VT_INT)
        return intArith(C, out, a.u.i, b.u.i, op);
    if (a.type == VT_REAL && b.type == VT_REAL)
        return realArith(C, out, a.u.r, b.u.r, op);
    // Objects: the metamethods first, then the expr callback of a and then of b. A failed
    // metamethod call ends at once with 0 and no message of its own here.
    if (a.type == VT_OBJECT || b.type == VT_OBJECT) {
        const vez_Variable operands[2] = {a, b};
        const Try meta = binaryMetamethodValue(C, out, arithMetamethods[op], operands);
        if (meta == Try::Got)
            return 1;
        if (meta == Try::Failed) {
            *out = vez_MakeNull();
            return 0;
        }
        if (objectExpr(C, out, a, operands, 2, op) || objectExpr(C, out, b, operands, 2, op))
            return 1;
    } else if (!vez_IsOpaqueType(a.type) && !vez_IsOpaqueType(b.type)) {
        // Any real or string operand makes the operation real: "3" + 1 gives a real through
        // vez_ToReal; otherwise, as with a bool and an int, it is done on integers.
        if (a.type == VT_REAL || b.type == VT_REAL || a.type == VT_STRING || b.type == VT_STRING)
            return realArith(C, out, vez_ToReal(C, &a), vez_ToReal(C, &b), op);
        return intArith(C, out, intOf(a), intOf(b), op);
    }
    // Reached by objects that no try handled and by any opaque operand, such as a function.
    vez_Msg(C, VEZ_ERROR, "Specified arithmetic operation is not supported on the given set of arguments");
    *out = vez_MakeNull();
    return 0;
}

void vez_BitAnd(vez_Context *, vez_Variable *out, const vez_Variable *a, const vez_Variable *b)
{
    *out = vez_MakeInt(wrap(static_cast<uint64_t>(intOf(*a)) & static_cast<uint64_t>(intOf(*b))));
}

void vez_BitOr(vez_Context *, vez_Variable *out, const vez_Variable *a, const vez_Variable *b)
{
    *out = vez_MakeInt(wrap(static_cast<uint64_t>(intOf(*a)) | static_cast<uint64_t>(intOf(*b))));
}

void vez_BitXor(vez_Context *, vez_Variable *out, const vez_Variable *a, const vez_Variable *b)
{
    *out = vez_MakeInt(wrap(static_cast<uint64_t>(intOf(*a)) ^ static_cast<uint64_t>(intOf(*b))));
}

// The count is masked to 0 to 63: a count of 65 shifts by 1 and a count of -1 shifts by 63.
void vez_ShiftLeft(vez_Context *, vez_Variable *out, const vez_Variable *a, const vez_Variable *b)
{
    *out = vez_MakeInt(wrap(static_cast<uint64_t>(intOf(*a)) << (static_cast<uint64_t>(intOf(*b)) & 63u)));
}

void vez_ShiftRight(vez_Context *, vez_Variable *out, const vez_Variable *a, const vez_Variable *b)
{
    // Arithmetic shift: the sign fills in from the left.
    *out = vez_MakeInt(intOf(*a) >> (static_cast<uint64_t>(intOf(*b)) & 63u));
}

void vez_BitInvert(vez_Context *, vez_Variable *out, const vez_Variable *a)
{
    *out = vez_MakeInt(~intOf(*a));
}

void vez_BoolInvert(vez_Context *C, vez_Variable *out, const vez_Variable *a)
{
    *out = vez_MakeBool(!vez_ToBool(C, a));
}

int vez_Negate(vez_Context *C, vez_Variable *out, const vez_Variable *aIn)
{
    const vez_Variable a = *aIn;
    switch (a.type) {
    case VT_NULL:
        *out = vez_MakeNull();
        return 1;
    case VT_BOOL:
    case VT_INT:
        *out = vez_MakeInt(wrap(0u - static_cast<uint64_t>(intOf(a))));
        return 1;
    case VT_REAL:
        *out = vez_MakeReal(-a.u.r);
        return 1;
    case VT_OBJECT: {
        // __negate gets no arguments; a failed call goes to the null result without the negation
        // message.
        const Try meta = metamethodValue(C, out, a, "__negate", nullptr, 0);
        if (meta == Try::Got)
            return 1;
        if (meta == Try::Failed)
            break;
        // The expr fallback with the object as its only item.
        if (objectExpr(C, out, a, &a, 1, 6))
            return 1;
        vez_Msg(C, VEZ_ERROR, "Given object does not support negation.");
        break;
    }
    default:
        // Unsupported types only warn, yet the result is still 0 with a null value.
        vez_Msg(C, VEZ_WARNING, "Negating variable of type %s is not supported.", vez_TypeName(a.type));
        break;
    }
    *out = vez_MakeNull();
    return 0;
}

int vez_IncDec(vez_Context *C, vez_Variable *out, const vez_Variable *a, int delta)
{
    if (a->type == VT_INT) {
        *out = vez_MakeInt(wrap(static_cast<uint64_t>(a->u.i) + static_cast<uint64_t>(static_cast<int64_t>(delta))));
        return 1;
    }
    if (a->type == VT_REAL) {
        *out = vez_MakeReal(a->u.r + delta);
        return 1;
    }
    vez_Msg(C, VEZ_ERROR, "Cannot %screment non-numeric variables!", delta > 0 ? "in" : "de");
    *out = vez_MakeNull();
    return 0;
}
