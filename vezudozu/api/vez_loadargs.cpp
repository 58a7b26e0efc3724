// The argument loader: walks a format of modifiers and item letters over
// the arguments of the current frame.
#include "vezudozu/api/vez_loadargs.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// Cursor state shared by the format loop, loadItem and skipItem: the copied argument list, the
// current frame position, the frame size and the modifier flags. The loop clears strict and
// checkOnly after each item that loads. The other flags stay set until a later modifier changes
// them or the format ends.
struct Walk {
    vez_Context *C;
    va_list ap;
    int pos;
    int size;
    bool optional = false;
    bool strict = false;
    bool checkOnly = false;
    int range = 0;  // 1 check, -1 clamp, 0 off
    bool isSigned = true;
    // Only affects messages. Position 0 is reported as 'this', positions are not shifted to
    // 1-based, and the '.' message subtracts one from both counts.
    bool method = false;

    const vez_Variable *arg() const
    {
        // A position outside the frame gives null, and every item treats null as a missing
        // argument.
        return pos >= 0 && pos < size ? C->frameBase + pos : nullptr;
    }
    // With '?' nothing is taken from the list, so the caller passes no out pointer for that item.
    // Otherwise each item takes exactly one void pointer here, plus the extra entries of 'o', 'm'
    // and 'x'.
    void *out() { return checkOnly ? nullptr : va_arg(ap, void *); }
};

// Letters whose error message gets the "strict " prefix when '!' is on.
bool honoursStrict(char c)
{
    return std::strchr("bcwlIiqfdrsm", c) != nullptr;
}

// The type named in the generic argument error. '*' and any unlisted letter fall back to "object".
const char *expectedText(char c, bool strict)
{
    switch (c) {
    case 'n':
        return "null";
    case 'b':
        return "bool";
    case 'c':
    case 'w':
    case 'l':
    case 'I':
    case 'i':
    case 'q':
        return "int";
    case 'f':
    case 'd':
    case 'r':
        return "real";
    case 's':
    case 'm':
        return "string";
    case 'p':
        return "callable";
    case 'v':
        return strict ? "non-null" : "any";
    case 'y':
        return "thread";
    case '&':
        return "pointer";
    case 'o':
        return "custom object";
    case 'a':
        return "array";
    case 't':
        return "dict";
    case 'h':
        return "map";
    default:
        return "object";
    }
}

// Bounds per item width: 'c' is 8 bits, 'w' is 16 bits, 'l' and 'I' are 32 bits. Every other
// letter, such as 'i' and 'q', gets the full int64 range whatever isSigned says. For example,
// unsigned 'w' gives [0,65535].
void integerRange(char c, bool isSigned, int64_t *lo, int64_t *hi)
{
    switch (c) {
    case 'c':
        *lo = isSigned ? -128 : 0;
        *hi = isSigned ? 127 : 255;
        return;
    case 'w':
        *lo = isSigned ? -32768 : 0;
        *hi = isSigned ? 32767 : 65535;
        return;
    case 'l':
    case 'I':
        *lo = isSigned ? INT32_MIN : 0;
        *hi = isSigned ? INT32_MAX : 4294967295LL;
        return;
    default:
        *lo = INT64_MIN;
        *hi = INT64_MAX;
        return;
    }
}

// Writes only as many bytes as the width, so the out pointer must address an object of exactly
// that size. For example, -1 under 'c' stores the byte 255, which a signed 8-bit reader sees as
// -1.
void storeInteger(void *out, char c, int64_t value)
{
    switch (c) {
    case 'c': {
        // Converting through uint64_t keeps the low bits without signed-conversion issues.
        const auto v = static_cast<uint8_t>(static_cast<uint64_t>(value));
        std::memcpy(out, &v, sizeof v);
        return;
    }
    case 'w': {
        const auto v = static_cast<uint16_t>(static_cast<uint64_t>(value));
        std::memcpy(out, &v, sizeof v);
        return;
    }
    case 'l':
    case 'I': {
        const auto v = static_cast<uint32_t>(static_cast<uint64_t>(value));
        std::memcpy(out, &v, sizeof v);
        return;
    }
    default:
        std::memcpy(out, &value, sizeof value);
        return;
    }
}

// Null-safe check that requires the exact interface pointer.
bool isObjectOf(const vez_Variable *v, const vez_ObjInterface *iface)
{
    return v && v->type == VT_OBJECT && v->u.o->iface == iface;
}

enum class Step { Ok, Fail, Stop, Refuse };

// Checks, converts and stores one item. Fail: report the argument error.
// Stop: already reported (range, checker). Refuse: already reported, and the
// load fails even in the optional part (a value given that no width holds:
// going on with the default would compute with something else than asked).
Step loadItem(Walk &w, char c)
{
    vez_Context *C = w.C;
    const vez_Variable *v = w.arg();
    switch (c) {
    case 'n': {
        // A missing argument also passes 'n'. Under '|', 'n' is never skipped, so it still writes
        // 1 for a missing value.
        if (v && v->type != VT_NULL)
            return Step::Fail;
        if (void *out = w.out())
            *static_cast<int *>(out) = 1;
        return Step::Ok;
    }
    case 'b': {
        // Bool, int, real and object values are converted by vez_ToBool. Null, string and other
        // types fail.
        if (!v || !(v->type == VT_BOOL || v->type == VT_INT || v->type == VT_REAL || v->type == VT_OBJECT))
            return Step::Fail;
        if (w.strict && v->type != VT_BOOL)
            return Step::Fail;
        const int truth = vez_ToBool(C, v) ? 1 : 0;
        if (void *out = w.out())
            *static_cast<int *>(out) = truth;
        return Step::Ok;
    }
    case 'c':
    case 'w':
    case 'l':
    case 'I':
    case 'i':
    case 'q': {
        int64_t value;
        // vez_ParseInt decides by position whether the item converts. Strict additionally requires
        // a real int.
        if (!v || !vez_ParseInt(C, w.pos, &value))
            return Step::Fail;
        if (w.strict && v->type != VT_INT)
            return Step::Fail;
        int64_t lo, hi;
        integerRange(c, w.isSigned, &lo, &hi);
        if (w.range == 0) {
            // Without a range mode a value is kept as its bits, but only
            // when it has some reading in that width, signed or unsigned:
            // cutting 4294967296 to the 0 of 32 bits is never what a script
            // meant.
            int64_t signedLo, signedHi, unsignedLo, unsignedHi;
            integerRange(c, true, &signedLo, &signedHi);
            integerRange(c, false, &unsignedLo, &unsignedHi);
            // The window joins both readings. For 'c' it becomes [-128,255], so 200 passes and is
            // stored as the byte 200, while 256 warns. For 'i' and 'q' both readings are the full
            // range, so nothing is out of range.
            lo = signedLo;
            hi = std::max(signedHi, unsignedHi);
        }
        // Check mode ('#') and off mode warn here, while clamp never warns. Check returns Stop,
        // which after '|' still gives result 1. Off returns Refuse, which fails the load even
        // after '|'.
        if (w.range != -1 && (value < lo || value > hi)) {
            vez_Msg(C, VEZ_WARNING, "integer argument %d (%" PRId64 ") out of range [%" PRId64 ",%" PRId64 "]", w.pos,
                    value, lo, hi);
            return w.range == 1 ? Step::Stop : Step::Refuse;
        }
        if (w.range == -1)
            value = value < lo ? lo : value > hi ? hi : value;
        if (void *out = w.out())
            storeInteger(out, c, value);
        return Step::Ok;
    }
    case 'f':
    case 'd':
    case 'r': {
        double value;
        // vez_ParseReal converts by position. 'f' narrows through vez_RealToFloat, while 'd' and
        // 'r' store a double.
        if (!v || !vez_ParseReal(C, w.pos, &value))
            return Step::Fail;
        if (w.strict && v->type != VT_REAL)
            return Step::Fail;
        if (void *out = w.out()) {
            if (c == 'f')
                *static_cast<float *>(out) = vez_RealToFloat(value);
            else
                *static_cast<double *>(out) = value;
        }
        return Step::Ok;
    }
    case 's':
    case 'm': {
        if (!v)
            return Step::Fail;
        if (w.strict && v->type != VT_STRING)
            return Step::Fail;
        // Null, thread, pointer and function types fail here even without strict. vez_ItemToString
        // then gives the text and its length.
        if (!(v->type == VT_BOOL || v->type == VT_INT || v->type == VT_REAL || v->type == VT_STRING ||
              v->type == VT_OBJECT))
            return Step::Fail;
        uint32_t length = 0;
        const char *bytes = vez_ItemToString(C, w.pos, &length);
        if (!bytes)
            return Step::Fail;
        if (void *out = w.out()) {
            *static_cast<const char **>(out) = bytes;
            // 'm' takes a second out pointer, an int for the length, but only when writing.
            // skipItem skips that pointer under the same condition. The uint32 length is narrowed
            // to int.
            if (c == 'm')
                *va_arg(w.ap, int *) = static_cast<int>(length);
        }
        return Step::Ok;
    }
    case 'p': {
        // Only callability is checked and 1 written. The callable itself stays on the stack for
        // the caller to read by position.
        if (!v || !vez_IsCallableItem(C, w.pos))
            return Step::Fail;
        if (void *out = w.out())
            *static_cast<int *>(out) = 1;
        return Step::Ok;
    }
    case 'v': {
        if (!v || (w.strict && v->type == VT_NULL))
            return Step::Fail;
        // Copies the vez_Variable record as it is. No reference operation is made here.
        if (void *out = w.out())
            *static_cast<vez_Variable *>(out) = *v;
        return Step::Ok;
    }
    case 'y': {
        if (!v || v->type != VT_THREAD)
            return Step::Fail;
        if (void *out = w.out())
            *static_cast<vez_Context **>(out) = v->u.t;
        return Step::Ok;
    }
    case '&': {
        // A null argument yields a null pointer, and a pointer argument yields its address.
        if (!v || (v->type != VT_NULL && v->type != VT_PTR))
            return Step::Fail;
        if (void *out = w.out())
            *static_cast<void **>(out) = v->type == VT_PTR ? v->u.p : nullptr;
        return Step::Ok;
    }
    case 'o': {
        // The interface is taken from the list before any check, and even with '?', so later
        // entries stay in step. A null interface accepts any object. The object's data pointer is
        // stored.
        const auto *iface = va_arg(w.ap, const vez_ObjInterface *);
        if (!v || v->type != VT_OBJECT || (iface && v->u.o->iface != iface))
            return Step::Fail;
        if (void *out = w.out())
            *static_cast<void **>(out) = v->u.o->data;
        return Step::Ok;
    }
    case 'a': {
        if (!isObjectOf(v, &vez_ArrayInterface))
            return Step::Fail;
        // Stores the array's element count as an int. 't' and 'h' below store the table's entry
        // count the same way.
        if (void *out = w.out())
            *static_cast<int *>(out) = vez_GetArrayData(v->u.o)->size;
        return Step::Ok;
    }
    case 't':
    case 'h': {
        if (!isObjectOf(v, c == 't' ? &vez_DictInterface : &vez_MapInterface))
            return Step::Fail;
        if (void *out = w.out())
            *static_cast<int *>(out) = vez_GetTable(v->u.o)->count;
        return Step::Ok;
    }
    case '*': {
        if (!v || v->type != VT_OBJECT)
            return Step::Fail;
        if (void *out = w.out())
            *static_cast<vez_Object **>(out) = v->u.o;
        return Step::Ok;
    }
    case 'x': {
        // The checker reads its own out pointers through &w.ap and gets the current modifiers as
        // flags. A null checker or a zero return gives Stop, because the checker reports its own
        // error.
        const auto checker = reinterpret_cast<vez_ArgChecker>(va_arg(w.ap, void *));
        int flags = 0;
        flags |= w.strict ? VEZ_CHECK_STRICT : 0;
        flags |= w.checkOnly ? 0 : VEZ_CHECK_WRITE;
        flags |= w.optional ? VEZ_CHECK_OPTIONAL : 0;
        flags |= w.isSigned ? VEZ_CHECK_SIGNED : 0;
        flags |= w.range == 1 ? VEZ_CHECK_RANGE : w.range == -1 ? VEZ_CHECK_CLAMP : 0;
        return checker && checker(C, w.pos, &w.ap, flags) ? Step::Ok : Step::Stop;
    }
    // Not reached from the format loop, which admits only the letters handled above.
    default:
        return Step::Fail;
    }
}

// Passes over the out pointers of an item skipped under '|'.
void skipItem(Walk &w, char c)
{
    // Consumes the same list entries loadItem would: always the interface for 'o', then the out
    // pointer when writing, then the length pointer for 'm'. Only 'y' overwrites its out (with
    // null); the other outs keep the caller's defaults.
    if (c == 'o')
        (void)va_arg(w.ap, const vez_ObjInterface *);
    if (w.checkOnly)
        return;
    void *out = va_arg(w.ap, void *);
    if (c == 'y')
        *static_cast<vez_Context **>(out) = nullptr;
    if (c == 'm')
        (void)va_arg(w.ap, int *);
}

bool isItem(char c)
{
    // The check for c guards strchr, which would match the terminator for '\0'.
    return c && std::strchr("nbcwlIiqfdrsmpvxy&oaht*", c) != nullptr;
}

} // namespace

// "got" is "nothing" for a position outside the frame, and an object uses its interface name when
// it has one. Numbering: in a method, 0 is 'this' and positions are printed as they are. Otherwise
// positions are printed 1-based, so position 2 reads "argument 3". Returns whatever vez_Msg
// returns.
int vez_ArgError(vez_Context *C, int position, int method, const char *expected, const char *prefix)
{
    const char *got = "nothing";
    if (position >= 0 && position < vez_StackSize(C)) {
        const vez_Variable v = C->frameBase[position];
        got = vez_TypeName(v.type);
        if (v.type == VT_OBJECT && v.u.o->iface && v.u.o->iface->name)
            got = v.u.o->iface->name;
    }
    if (position == 0 && method)
        return vez_Msg(C, VEZ_WARNING, "'this' - expected %s%s, got %s", prefix, expected, got);
    return vez_Msg(C, VEZ_WARNING, "argument %d - expected %s%s, got %s", method ? position : position + 1, prefix,
                   expected, got);
}

int vez_LoadArgsExtVA(vez_Context *C, int start, const char *format, va_list args)
{
    // An empty or null format succeeds without touching the list.
    if (!format || !*format)
        return 1;
    Walk w{C, {}, 0, vez_StackSize(C)};
    // Works on a copy, so the caller's list is neither advanced nor ended here.
    va_copy(w.ap, args);
    // A negative start counts from the top. With 5 items, start -2 begins at position 3.
    w.pos = start >= 0 ? start : w.size + start;
    int result = 1;
    for (const char *p = format; *p; ++p) {
        const char c = *p;
        switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            break;
        case '!':
            w.strict = true;
            break;
        case '?':
            w.checkOnly = true;
            break;
        case '|':
            w.optional = true;
            break;
        case '#':
            w.range = 1;
            break;
        case '^':
            w.range = -1;
            break;
        case '~':
            w.range = 0;
            break;
        case '+':
            w.isSigned = false;
            break;
        case '-':
            w.isSigned = true;
            break;
        case '@':
            w.method = true;
            break;
        case '<':
            // Steps back one position, failing with an API error below 0.
            if (--w.pos < 0) {
                vez_Msg(C, VEZ_APIERR, "vez_LoadArgs*: cannot move argument pointer before 0");
                result = 0;
                goto done;
            }
            break;
        case '>':
            // Skips an argument without loading it or taking an out pointer.
            w.pos++;
            break;
        case '.':
            // Demands no arguments past the current position. With 4 items after two loads (pos
            // 2), the message is "exactly 2 arguments, 4 given"; with '@', both numbers drop by
            // one.
            if (w.pos < w.size) {
                vez_Msg(C, VEZ_WARNING, "function expects exactly %d arguments, %d given", w.pos - w.method,
                        w.size - w.method);
                result = 0;
                goto done;
            }
            break;
        default: {
            if (!isItem(c)) {
                vez_Msg(C, VEZ_APIERR, "vez_LoadArgs*: unrecognized character");
                result = 0;
                goto done;
            }
            const vez_Variable *v = w.arg();
            // After '|', a missing or null argument skips the item and keeps the caller's
            // defaults. 'n' and 'x' are excluded because they handle null themselves, 'x' through
            // VEZ_CHECK_OPTIONAL.
            if (w.optional && c != 'n' && c != 'x' && (!v || v->type == VT_NULL)) {
                skipItem(w, c);
                break;
            }
            const Step step = loadItem(w, c);
            if (step != Step::Ok) {
                // Only Fail gets the generic message, because Stop and Refuse were already
                // reported.
                if (step == Step::Fail)
                    vez_ArgError(C, w.pos, w.method, expectedText(c, w.strict),
                                 w.strict && honoursStrict(c) ? "strict " : "");
                // Before '|' any failure gives 0. After it, only Refuse gives 0.
                result = w.optional && step != Step::Refuse ? 1 : 0;
                goto done;
            }
            w.pos++;
            // '!' and '?' apply to a single item.
            w.strict = false;
            w.checkOnly = false;
            break;
        }
        }
        // After '|', loading ends once the arguments run out, unless a '<' follows. With "i|ii"
        // and one argument, the loop stops after the first item with result 1, leaving the other
        // outs untouched.
        if (w.optional && w.pos >= w.size && p[1] != '<')
            goto done;
    }
done:
    va_end(w.ap);
    return result;
}

int vez_LoadArgsExt(vez_Context *C, int start, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int r = vez_LoadArgsExtVA(C, start, format, args);
    va_end(args);
    return r;
}

// Same as vez_LoadArgsExt with start 0.
int vez_LoadArgs(vez_Context *C, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int r = vez_LoadArgsExtVA(C, 0, format, args);
    va_end(args);
    return r;
}

int vez_CheckObjectArg(vez_Context *C, int position, va_list *args, int flags)
{
    // The out pointer is taken before any check, so the list stays in step whether or not the
    // argument passes.
    vez_Object **out = (flags & VEZ_CHECK_WRITE) ? va_arg(*args, vez_Object **) : nullptr;
    const bool strict = flags & VEZ_CHECK_STRICT;
    const bool present = position >= 0 && position < vez_StackSize(C);
    const vez_Variable *v = present ? C->frameBase + position : nullptr;
    if (v && v->type == VT_OBJECT) {
        if (out)
            *out = v->u.o;
        return 1;
    }
    const bool none = !v || v->type == VT_NULL;
    // Null or a missing argument passes unless strict. With no flags it passes and stores null.
    // With STRICT|OPTIONAL it passes and leaves out untouched. With STRICT alone it reports the
    // error and returns 0.
    if (none && (!strict || (flags & VEZ_CHECK_OPTIONAL))) {
        if (out && !strict)
            *out = nullptr;
        return 1;
    }
    vez_ArgError(C, position, 0, "object", strict ? "strict " : "");
    return 0;
}
