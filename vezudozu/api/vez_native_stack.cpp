// Native interface: pushing, reading, checking and rearranging the items of
// the current frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_number.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// The absolute position of a valid stack index.
bool position(const vez_Context *C, int index, int *at)
{
    // The range of valid indices is 0..size-1 counted from the frame base and -size..-1 counted
    // back from the top; with a size of 3, index -1 maps to frame offset 2, while 3 and -4 both
    // fail.
    const int size = vez_StackSize(C);
    if (index >= 0 ? index >= size : index < -size)
        return false;
    *at = static_cast<int>(C->frameBase - C->stackBase) + (index >= 0 ? index : size + index);
    return true;
}

void reportIndex(vez_Context *C, int index)
{
    // The "abs" value in the message is frame-relative; for a size of 3 and index -5 it prints -2.
    const int size = vez_StackSize(C);
    vez_Msg(C, VEZ_ERROR, "invalid stack index - %d (abs = %d, stack size = %d)", index,
            index >= 0 ? index : size + index, size);
}

const vez_Variable *item(vez_Context *C, int index)
{
    int at;
    // A null result is how the getters below tell an out-of-range index apart; they return their
    // zero value without reporting it.
    return position(C, index, &at) ? C->stackBase + at : nullptr;
}

void pushOwned(vez_Context *C, vez_Variable v)
{
    // The variable is stored without vez_AddRef: the freshly made reference passes to the stack
    // slot.
    vez_ReserveStack(C, 1);
    *C->top++ = v;
}

} // namespace

int vez_PushBytes(vez_Context *C, const char *bytes, int length)
{
    vez_Variable v;
    // A zero or negative length makes an empty string, whatever bytes points to.
    vez_MakeString(C, &v, bytes, length > 0 ? static_cast<uint32_t>(length) : 0u);
    pushOwned(C, v);
    return 1;
}

int vez_PushCString(vez_Context *C, const char *text)
{
    vez_Variable v;
    vez_MakeCString(C, &v, text);
    pushOwned(C, v);
    return 1;
}

int vez_PushObject(vez_Context *C, vez_Object *obj)
{
    const vez_Variable v = vez_MakeObjectVar(obj);
    vez_PushVariable(C, &v);
    return 1;
}

char *vez_PushStringAlloc(vez_Context *C, uint32_t length)
{
    vez_Variable v;
    vez_String *s = vez_AllocStringVar(C, &v, length);
    pushOwned(C, v);
    // The caller fills the returned bytes after the string is already on the stack.
    return vez_StringBytes(s);
}

int vez_MakeStringBuf(vez_Context *C, vez_Variable *out, const char *bytes, int length)
{
    vez_MakeString(C, out, bytes, length > 0 ? static_cast<uint32_t>(length) : 0u);
    return 1;
}

vez_Variable vez_PeekStackItem(vez_Context *C, int index)
{
    // The item is returned by value with no reference taken. An invalid index is reported and
    // gives null.
    if (const vez_Variable *v = item(C, index))
        return *v;
    reportIndex(C, index);
    return vez_MakeNull();
}

int64_t vez_GetInt(vez_Context *C, int index)
{
    const vez_Variable *v = item(C, index);
    // Objects and invalid indices give 0 instead of being converted.
    if (!v || v->type == VT_OBJECT)
        return 0;
    return vez_PlainIntValue(v);
}

double vez_GetReal(vez_Context *C, int index)
{
    const vez_Variable *v = item(C, index);
    if (!v || v->type == VT_OBJECT)
        return 0;
    return vez_ToReal(C, v);
}

namespace {

// A number at the start of a string item: 0 none, 1 int, 2 real.
int leadingNumber(const vez_Variable &v, int64_t *i, double *r)
{
    const char *p = vez_StringBytes(v.u.s);
    return vez_ParseNumber(&p, p + v.u.s->length, i, r);
}

} // namespace

int vez_ParseInt(vez_Context *C, int index, int64_t *out)
{
    const vez_Variable *v = item(C, index);
    if (!v)
        return 0;
    int64_t value;
    switch (v->type) {
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_OBJECT:
        // Objects take the vez_ToInt conversion here, unlike vez_GetInt, which gives 0 for them.
        value = vez_ToInt(C, v);
        break;
    case VT_STRING: {
        double r;
        // Only a number at the start of the string counts; kind 0 means the string is refused and
        // *out is left unchanged.
        const int kind = leadingNumber(*v, &value, &r);
        if (!kind)
            return 0;
        if (kind == 2) {
            // A real parsed from a string is wrapped in a real variable so that vez_PlainIntValue
            // turns it into an int.
            const vez_Variable real = vez_MakeReal(r);
            value = vez_PlainIntValue(&real);
        }
        break;
    }
    default:
        return 0;
    }
    // out may be null, which lets a caller only test whether the item parses.
    if (out)
        *out = value;
    return 1;
}

int vez_ParseReal(vez_Context *C, int index, double *out)
{
    const vez_Variable *v = item(C, index);
    if (!v)
        return 0;
    double value;
    switch (v->type) {
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_OBJECT:
        value = vez_ToReal(C, v);
        break;
    case VT_STRING: {
        int64_t i;
        const int kind = leadingNumber(*v, &i, &value);
        if (!kind)
            return 0;
        // An int read from a string is widened to double; for example, leading digits parsed as
        // kind 1 with i = 12 give 12.0.
        if (kind == 1)
            value = static_cast<double>(i);
        break;
    }
    default:
        return 0;
    }
    if (out)
        *out = value;
    return 1;
}

int vez_ParseBoolValue(vez_Context *C, const vez_Variable *v, int *out)
{
    // Strings and every type not listed return 0 with *out untouched, so only items that already
    // have a truth value succeed.
    switch (v->type) {
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_OBJECT: {
        const int truth = vez_ToBool(C, v) ? 1 : 0;
        if (out)
            *out = truth;
        return 1;
    }
    default:
        return 0;
    }
}

const char *vez_GetStringPtr(vez_Context *C, int index)
{
    const vez_Variable *v = item(C, index);
    // The pointer is only for string items; nothing is converted.
    return v && v->type == VT_STRING ? vez_StringBytes(v->u.s) : nullptr;
}

uint32_t vez_GetStringSize(vez_Context *C, int index)
{
    const vez_Variable *v = item(C, index);
    return v && v->type == VT_STRING ? v->u.s->length : 0;
}

const char *vez_ItemToString(vez_Context *C, int index, uint32_t *size)
{
    int at;
    if (!position(C, index, &at))
        return nullptr;
    // vez_ToStringInPlace takes a frame-relative index, so the absolute position is turned back
    // into one.
    const int relative = at - static_cast<int>(C->frameBase - C->stackBase);
    vez_ToStringInPlace(C, relative);
    // The slot is read again after conversion, because the conversion replaces the item in place.
    const vez_Variable v = C->stackBase[at];
    if (v.type != VT_STRING)
        return nullptr;
    if (size)
        *size = v.u.s->length;
    return vez_StringBytes(v.u.s);
}

const char *vez_TopToStringShallow(vez_Context *C)
{
    if (vez_StackSize(C) < 1)
        return nullptr;
    // An object on top is replaced by its type name: the name is pushed, swapped under the object
    // and the object popped, so the stack size stays the same.
    if (C->top[-1].type == VT_OBJECT) {
        const vez_Variable obj = C->top[-1];
        vez_PushTypeName(C, &obj);
        std::swap(C->top[-1], C->top[-2]);
        vez_PopOne(C);
    }
    return vez_ItemToString(C, -1, nullptr);
}

vez_Object *vez_GetObjectAt(vez_Context *C, int index)
{
    const vez_Variable *v = item(C, index);
    return v && v->type == VT_OBJECT ? v->u.o : nullptr;
}

void vez_PopVariable(vez_Context *C, vez_Variable *out)
{
    if (vez_StackSize(C) < 1) {
        // Popping an empty frame is reported with fixed values and gives null.
        vez_Msg(C, VEZ_ERROR, "invalid stack index - %d (abs = %d, stack size = %d)", -1, -1, 0);
        *out = vez_MakeNull();
        return;
    }
    *out = *--C->top;
    *C->top = vez_MakeNull();
}

int vez_IsObjectWithInterface(vez_Context *C, int index, const vez_ObjInterface *iface)
{
    const vez_Variable *v = item(C, index);
    // The interface pointer is compared by identity.
    return v && v->type == VT_OBJECT && v->u.o->iface == iface;
}

int vez_IsCallableItem(vez_Context *C, int index)
{
    const vez_Variable *v = item(C, index);
    if (!v)
        return 0;
    switch (v->type) {
    case VT_FUNC:
    case VT_CFUNC:
    case VT_DFUNC:
        return 1;
    case VT_OBJECT:
        // An object counts as callable only when its interface exists and has a call entry.
        return v->u.o->iface && v->u.o->iface->call ? 1 : 0;
    default:
        return 0;
    }
}

void vez_InsertVariable(vez_Context *C, int index, const vez_Variable *v)
{
    const int size = vez_StackSize(C);
    // One extra position at each end is allowed: index == size or -1 appends at the top. With a
    // size of 2, index -1 gives relative 2.
    if (index > size || index < -size - 1) {
        vez_Msg(C, VEZ_ERROR, "vez_InsertVariable: invalid index - %d (stack size = %d)", index, size);
        return;
    }
    const vez_Variable copy = *v;
    const int relative = index >= 0 ? index : size + index + 1;
    // Reserving may move the stack, so the insertion pointer is taken only after this call.
    vez_ReserveStack(C, 1);
    vez_Variable *at = C->frameBase + relative;
    // Items from the insertion point up to the top move up one slot to open the gap.
    std::move_backward(at, C->top, C->top + 1);
    vez_AddRef(copy);
    *at = copy;
    C->top++;
}

void vez_ReplaceStackItem(vez_Context *C, int index, const vez_Variable *v)
{
    int at;
    if (!position(C, index, &at)) {
        reportIndex(C, index);
        return;
    }
    // vez_AssignValue is used in place of a plain store on the existing slot.
    vez_AssignValue(C, C->stackBase + at, *v);
}

int vez_UnlockThis(vez_Context *C)
{
    vez_CallFrame *f = C->lastFrame;
    // This succeeds only when the frame has a this that is still hidden below the frame base.
    // Moving the base down one makes this index 0.
    if (!f || (f->flags & (VEZ_FRAME_HAS_THIS | VEZ_FRAME_THIS_INSIDE)) != VEZ_FRAME_HAS_THIS)
        return 0;
    C->frameBase--;
    f->flags |= VEZ_FRAME_THIS_INSIDE;
    return 1;
}

int vez_TakeThis(vez_Context *C)
{
    vez_CallFrame *f = C->lastFrame;
    if (!f)
        return 0;
    const uint8_t both = VEZ_FRAME_HAS_THIS | VEZ_FRAME_THIS_INSIDE;
    // This undoes vez_UnlockThis by hiding this below the base again.
    if ((f->flags & both) == both) {
        C->frameBase++;
        f->flags &= ~VEZ_FRAME_THIS_INSIDE;
        return 1;
    }
    // A frame with no this but at least one item gets its first item taken as this, hidden below
    // the moved base.
    if (!(f->flags & VEZ_FRAME_HAS_THIS) && vez_StackSize(C) >= 1) {
        C->frameBase++;
        f->flags = (f->flags & ~VEZ_FRAME_THIS_INSIDE) | VEZ_FRAME_HAS_THIS;
        return 1;
    }
    return 0;
}
