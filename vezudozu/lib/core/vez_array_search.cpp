// The array methods that compare items: find, remove and unique.
//
// A comparison may run a script ("__compare", "__tostring") that changes
// the array. Every step therefore reads the size again and works on its own
// counted copy of the item, so nothing freed or stale is ever read.
#include "vezudozu/lib/core/vez_array_methods.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_util.h"

using namespace vez_corelib;

namespace {

// A counted copy of item i (null when i is past the end).
vez_Variable takeItem(const vez_ArrayData *data, int32_t i)
{
    if (i < 0 || i >= data->size)
        return vez_MakeNull();
    vez_Variable v = data->items[i];
    vez_AddRef(v);
    return v;
}

bool sameKind(const vez_Variable &a, const vez_Variable &b)
{
    if (a.type != b.type)
        return false;
    return a.type != VT_OBJECT || a.u.o->iface == b.u.o->iface;
}

// Whether the item matches the value: same kind when strict, then
// vez_Compare gives 0. Both are counted copies the caller owns.
bool itemMatches(vez_Context *C, const vez_Variable &item, const vez_Variable &value, bool strict)
{
    if (strict && !sameKind(item, value))
        return false;
    return vez_Compare(C, &item, &value) == 0;
}

} // namespace

int vez_ArrayFind(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.find", &self);
    vez_Variable value = vez_MakeNull();
    int strict = 0;
    int32_t start = 0;
    if (!data || !vez_LoadArgs(C, "v|bl", &value, &strict, &start))
        return 0;
    if (start < 0)
        start = 0;  // scanning before the first item makes no sense
    vez_AddRef(value);
    for (int32_t i = start; i < data->size; ++i) {
        vez_Variable item = takeItem(data, i);
        const bool match = itemMatches(C, item, value, strict != 0);
        vez_ReleaseValue(C, &item);
        if (match) {
            vez_ReleaseValue(C, &value);
            pushInt(C, i);
            return 1;
        }
    }
    vez_ReleaseValue(C, &value);
    return 0;
}

int vez_ArrayRemove(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.remove", &self);
    vez_Variable value = vez_MakeNull();
    int strict = 0;
    int all = 0;
    int32_t start = 0;
    if (!data || !vez_LoadArgs(C, "v|bbl", &value, &strict, &all, &start))
        return 0;
    if (start < 0)
        start = 0;
    vez_AddRef(value);
    int64_t removed = 0;
    int32_t i = start;
    while (i < data->size) {
        vez_Variable item = takeItem(data, i);
        const bool match = itemMatches(C, item, value, strict != 0);
        vez_ReleaseValue(C, &item);
        if (!match) {
            ++i;
            continue;
        }
        // The comparison may have shrunk the array.
        if (i < data->size) {
            vez_ArrayEraseRange(C, data, i, i);
            ++removed;
        }
        if (!all)
            break;
    }
    vez_ReleaseValue(C, &value);
    pushInt(C, removed);
    return 1;
}

namespace {

// Whether a and b count as equal for unique: same kind and vez_Compare 0, or
// with byString equal string forms.
bool uniqueMatch(vez_Context *C, const vez_Variable &a, const vez_Variable &b, bool byString)
{
    if (!byString)
        return sameKind(a, b) && vez_Compare(C, &a, &b) == 0;
    vez_Variable sa = vez_MakeNull();
    vez_Variable sb = vez_MakeNull();
    vez_ToString(C, &sa, &a);
    vez_ToString(C, &sb, &b);
    const bool same = sa.type == VT_STRING && sb.type == VT_STRING && sa.u.s == sb.u.s;
    vez_ReleaseValue(C, &sa);
    vez_ReleaseValue(C, &sb);
    return same;
}

} // namespace

int vez_ArrayUnique(vez_Context *C)
{
    vez_Variable self;
    vez_ArrayData *data = vez_ArrayMethodBegin(C, "array.unique", &self);
    int byString = 0;
    if (!data || !vez_LoadArgs(C, "|b", &byString))
        return 0;
    vez_Variable result;
    vez_ArrayData *dst = vez_NewArray(C, &result, 0, 0);
    pushOwned(C, &result);  // the stack holds it while comparisons run
    for (int32_t i = 0; i < data->size; ++i) {
        vez_Variable item = takeItem(data, i);
        bool seen = false;
        for (int32_t j = 0; j < dst->size && !seen; ++j) {
            vez_Variable kept = takeItem(dst, j);
            seen = uniqueMatch(C, kept, item, byString != 0);
            vez_ReleaseValue(C, &kept);
        }
        if (!seen)
            vez_ArrayInsertValue(C, dst, dst->size, &item);
        vez_ReleaseValue(C, &item);
    }
    return 1;
}

