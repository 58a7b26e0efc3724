// The array interface: destruct, gcmark, index reads and writes, the
// conversions (truth, string form, clone, iterator), the dump, and the
// array iterator.
#include <cstdio>

#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/runtime/vez_memory.h"

using namespace vez_corelib;

namespace {

int arrayDestruct(vez_Context *C, vez_Object *obj)
{
    // The storage is taken from the array first, so a destructor that runs
    // while the items are released sees an empty array; plain values need
    // no release at all.
    vez_ArrayData *data = vez_GetArrayData(obj);
    vez_Variable *items = data->items;
    // Inline storage is part of the object's own block and goes with it; only a separately
    // allocated block is freed below. The test must run before items is cleared, because it
    // compares items with the address just past this record.
    const bool ownBlock = !vez_ArrayItemsAreInline(data);
    const int32_t size = data->size;
    data->items = nullptr;
    data->size = 0;
    data->capacity = 0;
    // The loop uses the saved size and pointer, since the record itself now reads as empty.
    for (int32_t i = 0; i < size; ++i)
        if (vez_IsCountedType(items[i].type))
            vez_ReleaseValue(C, &items[i]);
    if (ownBlock)
        vez_Free(C, items);
    return 0;
}

// Marks each slot below size; slots between size and capacity hold nothing counted, so they are
// skipped.
int arrayGCMark(vez_Context *C, vez_Object *obj)
{
    vez_ArrayData *data = vez_GetArrayData(obj);
    for (int32_t i = 0; i < data->size; ++i)
        vez_GCMarkValue(C, data->items[i]);
    return 0;
}

// The integer index of item 0, or -1 after the out-of-bounds warning.
int32_t resolveIndex(vez_Context *C, const vez_ArrayData *data)
{
    // The bounds test runs on the 64-bit value before narrowing, so an index such as 4294967296
    // cannot wrap into range. With size 3, indexes 3 and -1 both warn and give -1.
    const int64_t index = vez_GetInt(C, 0);
    if (index < 0 || index >= data->size) {
        vez_Msg(C, VEZ_WARNING, "array index out of bounds");
        return -1;
    }
    return static_cast<int32_t>(index);
}

int arrayGetIndex(vez_Context *C, vez_Object *obj)
{
    if (C->callbackArg)
        return VEZ_ENOTFND;  // properties: the member table, then the metaobject
    vez_ArrayData *data = vez_GetArrayData(obj);
    const int32_t index = resolveIndex(C, data);
    if (index < 0)
        return VEZ_EBOUNDS;
    const vez_Variable item = data->items[index];
    vez_PushVariable(C, &item);
    return VEZ_SUCCESS;
}

// Stack item 0 is the index and item 1 the new value, which replaces the slot through
// vez_AssignValue. Only existing slots can be written: an index equal to size is out of bounds, so
// an index write never grows the array.
int arraySetIndex(vez_Context *C, vez_Object *obj)
{
    if (C->callbackArg)
        return VEZ_ENOTSUP;
    vez_ArrayData *data = vez_GetArrayData(obj);
    const int32_t index = resolveIndex(C, data);
    if (index < 0)
        return VEZ_EBOUNDS;
    vez_AssignValue(C, &data->items[index], vez_PeekStackItem(C, 1));
    return VEZ_SUCCESS;
}

// "[" + brief forms joined by "," + "]". The brief form of an object may run
// a script ("__typeof"), so the size is read again at every step.
void pushStringForm(vez_Context *C, vez_ArrayData *data)
{
    vez_PushCString(C, "[");
    int pushed = 1;
    for (int32_t i = 0; i < data->size; ++i) {
        if (i > 0) {
            vez_PushCString(C, ",");
            ++pushed;
        }
        const vez_Variable item = data->items[i];
        vez_PushVariable(C, &item);
        vez_TopToStringShallow(C);
        ++pushed;
    }
    vez_PushCString(C, "]");
    // pushed counts every piece before the closing bracket, so the pieces joined are pushed + 1;
    // for a two-item array they are "[", first, ",", second and "]", five in all.
    concatOrReport(C, pushed + 1);
}

// A shallow copy with the same size and capacity: each item gains one reference, so both arrays
// hold the same objects.
void pushClone(vez_Context *C, vez_ArrayData *data)
{
    vez_Variable copy;
    vez_ArrayData *dst = vez_NewArray(C, &copy, data->size, data->capacity);
    for (int32_t i = 0; i < data->size; ++i) {
        dst->items[i] = data->items[i];
        vez_AddRef(dst->items[i]);
    }
    pushOwned(C, &copy);
}

// Truth means non-empty: an array of size 0 is false whatever its capacity. Any code other than
// the four handled returns VEZ_ENOTSUP.
int arrayConvert(vez_Context *C, vez_Object *obj, int code)
{
    vez_ArrayData *data = vez_GetArrayData(obj);
    switch (code) {
    case VT_BOOL:
        pushBool(C, data->size != 0);
        return VEZ_SUCCESS;
    case VT_STRING:
        pushStringForm(C, data);
        return VEZ_SUCCESS;
    case VEZ_CONVERT_CLONE:
        pushClone(C, data);
        return VEZ_SUCCESS;
    case VEZ_CONVERT_ITERATOR:
        // The iterator records the size now; arrayIterGetNext reports an error if the size differs
        // later.
        vez_PushContainerIterator(C, obj, &vez_ArrayIteratorInterface, data->size);
        return VEZ_SUCCESS;
    default:
        return VEZ_ENOTSUP;
    }
}

// The header is pushed on its own. At depth 0 the items are replaced by "..."; otherwise each item
// adds a newline and its dump text, two pieces, and these are joined into one body string that is
// then padded.
int arrayDump(vez_Context *C, vez_Object *obj, int depth)
{
    vez_ArrayData *data = vez_GetArrayData(obj);
    char header[48];
    std::snprintf(header, sizeof header, "array (%d)\n[", data->size);
    vez_PushCString(C, header);
    if (depth > 0) {
        int pushed = 0;
        for (int32_t i = 0; i < data->size; ++i) {
            vez_PushCString(C, "\n");
            const vez_Variable item = data->items[i];
            vez_AddRef(item);  // the dump may run code that drops the item
            vez_Variable held = item;
            vez_PushDumpText(C, &held, depth);
            vez_ReleaseValue(C, &held);
            pushed += 2;
        }
        concatOrReport(C, pushed);
    } else {
        vez_PushCString(C, "\n...");
    }
    vez_PadString(C);
    vez_PushCString(C, "\n]");
    // Joins the header, the padded body and the closing bracket: three pieces.
    concatOrReport(C, 3);
    return VEZ_SUCCESS;
}

int iterDestruct(vez_Context *C, vez_Object *obj)
{
    auto *d = static_cast<vez_ArrayIterData *>(obj->data);
    vez_ReleaseValue(C, &d->array);
    return 0;
}

int iterGCMark(vez_Context *C, vez_Object *obj)
{
    vez_GCMarkValue(C, static_cast<vez_ArrayIterData *>(obj->data)->array);
    return 0;
}

// Each ADVANCE moves position forward from -1 and returns 1 while it is on an item, else 0; with
// size 2 the calls give 1, 1, 0. Other modes push the index as key and/or the item as value for
// the current position.
int arrayIterGetNext(vez_Context *C, vez_Object *obj, int mode)
{
    auto *d = static_cast<vez_ArrayIterData *>(obj->data);
    if (!vez_IsArrayVar(d->array))
        return VEZ_EINVAL;
    vez_ArrayData *data = vez_GetArrayData(d->array.u.o);
    // Only the size is compared, so a change that keeps the size, such as assigning an item, is
    // not detected.
    if (data->size != d->size) {
        vez_Msg(C, VEZ_ERROR, "array changed size during iteration");
        return VEZ_EINPROC;
    }
    if (mode == VEZ_GETNEXT_ADVANCE) {
        d->position++;
        return d->position < d->size ? 1 : 0;
    }
    // A read before the first advance, or past the end, gives VEZ_EBOUNDS.
    if (d->position < 0 || d->position >= d->size)
        return VEZ_EBOUNDS;
    if (mode & VEZ_GETNEXT_KEY)
        pushInt(C, d->position);
    if (mode & VEZ_GETNEXT_VALUE) {
        const vez_Variable item = data->items[d->position];
        vez_PushVariable(C, &item);
    }
    return VEZ_SUCCESS;
}

} // namespace

extern const vez_MemberDef vez_ArrayMembers[5];

const vez_ObjInterface vez_ArrayInterface = {
    "array",       arrayDestruct, arrayGCMark, arrayGetIndex, arraySetIndex, arrayConvert,
    nullptr,       arrayDump,     nullptr,     nullptr,       nullptr,       vez_ArrayMembers,
};

const vez_ObjInterface vez_ArrayIteratorInterface = {
    "array_iterator", iterDestruct, iterGCMark, nullptr, nullptr, nullptr,
    nullptr,          nullptr,      arrayIterGetNext, nullptr, nullptr, nullptr,
};

// The dict iterator shares destruct and gcmark (release or mark the held
// container).
int vez_ContainerIterDestruct(vez_Context *C, vez_Object *obj)
{
    return iterDestruct(C, obj);
}
int vez_ContainerIterGCMark(vez_Context *C, vez_Object *obj)
{
    return iterGCMark(C, obj);
}

// Position starts at -1 so the first advance reaches entry 0. The iterator takes its own reference
// on the container. The size comes from the caller, which lets arrays and dicts pass their own
// counts.
void vez_NewContainerIterator(vez_Context *C, vez_Variable *out, vez_Object *obj, const vez_ObjInterface *iface,
                              int32_t size)
{
    vez_Object *o = vez_NewObject(C, out, nullptr, iface, sizeof(vez_ArrayIterData));
    auto *d = static_cast<vez_ArrayIterData *>(o->data);
    d->array = vez_MakeObjectVar(obj);
    vez_AddRef(d->array);
    d->size = size;
    d->position = -1;
}

void vez_PushContainerIterator(vez_Context *C, vez_Object *obj, const vez_ObjInterface *iface, int32_t size)
{
    vez_Variable it;
    vez_NewContainerIterator(C, &it, obj, iface, size);
    pushOwned(C, &it);
}
