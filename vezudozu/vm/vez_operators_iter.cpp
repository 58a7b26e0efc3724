// Iteration: making an iterator through the convert callback and stepping
// it. Array iterators are stepped directly.
#include "vezudozu/types/vez_array.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_call_util.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/vm/vez_operators.h"

namespace {

// A destination that may lie on the stack is kept as a position, since
// callbacks may grow (move) the stack.
struct Slot {
    vez_Variable *plain = nullptr;
    ptrdiff_t onStack = -1;

    Slot(vez_Context *C, vez_Variable *v)
    {
        if (v >= C->stackBase && v < C->stackBase + C->stackCapacity)
            onStack = v - C->stackBase;
        else
            plain = v;
    }
    bool wanted() const { return plain || onStack >= 0; }
    vez_Variable *get(vez_Context *C) const { return plain ? plain : C->stackBase + onStack; }
};

void assignMoved(vez_Context *C, const Slot &slot, vez_Variable v)
{
    vez_Variable *dst = slot.get(C);
    vez_Variable old = *dst;
    *dst = v;
    vez_ReleaseValue(C, &old);
}

int stepArray(vez_Context *C, vez_Object *it, const Slot &key, const Slot &value)
{
    auto *d = static_cast<vez_ArrayIterData *>(it->data);
    if (d->array.type != VT_OBJECT)
        return 0;
    const vez_ArrayData *a = vez_GetArrayData(d->array.u.o);
    if (a->size != d->size) {
        vez_Msg(C, VEZ_ERROR, "array changed size during iteration");
        return 0;
    }
    if (!key.wanted() && !value.wanted()) {
        d->position++;
        return d->position < d->size ? 1 : 0;
    }
    if (d->position < 0 || d->position >= a->size)
        return 0;
    if (key.wanted())
        assignMoved(C, key, vez_MakeInt(d->position));
    if (value.wanted()) {
        vez_Variable item = a->items[d->position];
        vez_AddRef(item);
        assignMoved(C, value, item);
    }
    return 1;
}

} // namespace

int vez_MakeIterator(vez_Context *C, vez_Variable *out, const vez_Variable *valueIn)
{
    const vez_Variable value = *valueIn;
    Slot dst(C, out);
    *out = vez_MakeNull();
    if (value.type != VT_OBJECT) {
        vez_Msg(C, VEZ_ERROR, "Variable of type '%s' doesn't have an iterator", vez_TypeName(value.type));
        return 0;
    }
    vez_Object *obj = value.u.o;
    const vez_ObjInterface *iface = obj->iface;
    // Arrays and dicts: the iterator their convert callback makes, without
    // a frame for the call (the callback runs no code and reports nothing).
    if (iface == &vez_ArrayInterface) {
        vez_NewContainerIterator(C, dst.get(C), obj, &vez_ArrayIteratorInterface, vez_GetArrayData(obj)->size);
        return 1;
    }
    if (iface == &vez_DictInterface) {
        vez_NewContainerIterator(C, dst.get(C), obj, &vez_DictIteratorInterface, vez_GetTable(obj)->count);
        return 1;
    }
    if (iface && iface->convert) {
        const vez_FrameCallResult r =
            vez_RunInFrame(C, nullptr, 0, true, [&] { return iface->convert(C, obj, VEZ_CONVERT_ITERATOR); });
        if (r.kept) {
            vez_Variable it = *--C->top;
            *C->top = vez_MakeNull();
            if (it.type == VT_OBJECT) {
                *dst.get(C) = it;
                return 1;
            }
            vez_ReleaseValue(C, &it);
        }
    }
    vez_Msg(C, VEZ_ERROR, "Object '%s' doesn't have an iterator", iface && iface->name ? iface->name : "object");
    return 0;
}

int vez_IterNext(vez_Context *C, vez_Variable *keyOut, vez_Variable *valueOut, const vez_Variable *iterator)
{
    const vez_Variable itVar = *iterator;
    const Slot key(C, keyOut), value(C, valueOut);
    if (itVar.type != VT_OBJECT) {
        vez_Msg(C, VEZ_ERROR, "iterator is not an object");
        return 0;
    }
    vez_Object *it = itVar.u.o;
    if (it->iface == &vez_ArrayIteratorInterface)
        return stepArray(C, it, key, value);
    const vez_ObjInterface *iface = it->iface;
    const int mode = (key.wanted() ? 1 : 0) | (value.wanted() ? 2 : 0);
    int result = -1;
    int pushed = 0;
    const int base = vez_AbsTop(C);
    if (iface && iface->getnext) {
        // Keep the iterator alive while its callback runs.
        vez_Variable hold = itVar;
        vez_AddRef(hold);
        const int savedBase = static_cast<int>(C->frameBase - C->stackBase);
        C->frameBase = C->top;
        result = iface->getnext(C, it, mode);
        pushed = vez_AbsTop(C) - base;
        C->frameBase = C->stackBase + savedBase;
        vez_ReleaseValue(C, &hold);
    }
    // A callback that returns VEZ_EINPROC has said what went wrong itself
    // (a container that changed size while it was walked).
    if (mode == 0) {
        vez_PopToAbs(C, base);
        if (result < 0) {
            if (result != VEZ_EINPROC)
                vez_Msg(C, VEZ_ERROR, "failed to advance iterator");
            return 0;
        }
        return result > 0 ? 1 : 0;
    }
    const int wantedItems = (mode & 1) + (mode >> 1);
    if (result < 0 || pushed < wantedItems) {
        vez_PopToAbs(C, base);
        if (result != VEZ_EINPROC)
            vez_Msg(C, VEZ_ERROR, "failed to retrieve data from iterator");
        return 0;
    }
    // Items are key first, then value, at the bottom of what was pushed.
    int at = base;
    if (key.wanted()) {
        vez_Variable k = C->stackBase[at];
        C->stackBase[at++] = vez_MakeNull();
        assignMoved(C, key, k);
    }
    if (value.wanted()) {
        vez_Variable v = C->stackBase[at];
        C->stackBase[at] = vez_MakeNull();
        assignMoved(C, value, v);
    }
    vez_PopToAbs(C, base);
    return 1;
}
