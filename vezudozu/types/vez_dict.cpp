// Dicts and maps: creation, the interface callbacks and the iterator.
#include "vezudozu/types/vez_dict.h"

#include <cstdio>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/runtime/vez_string.h"

using namespace vez_corelib;

namespace {

// A table made for at most this many entries carries them in its object's
// block: one allocation instead of two, and the entries sit next to the
// record the collector and the destructor read anyway.
constexpr int32_t INLINE_ENTRIES_MAX = 4;

// Tables for 1 to 4 entries get their entry storage right after the vez_VarTable, in the object's
// own block. A size of 0, or one above 4, makes a 40-byte block and lets vez_VarTableInitSized set
// up the storage. A literal of 3 pairs therefore needs one allocation, and one of 10 pairs takes
// the separate path.
vez_VarTable *newTable(vez_Context *C, vez_Variable *out, const vez_ObjInterface *iface, int32_t entries)
{
    if (entries > 0 && entries <= INLINE_ENTRIES_MAX) {
        const auto bytes = static_cast<uint32_t>(sizeof(vez_VarTable) + vez_VarTableInlineBytes(entries));
        vez_VarTable *t = vez_GetTable(vez_NewObject(C, out, nullptr, iface, bytes));
        vez_VarTableInitInline(t, entries);
        return t;
    }
    vez_Object *o = vez_NewObject(C, out, nullptr, iface, sizeof(vez_VarTable));
    vez_VarTable *t = vez_GetTable(o);
    vez_VarTableInitSized(t, C, entries);
    return t;
}

int tableDestruct(vez_Context *C, vez_Object *obj)
{
    vez_VarTableFree(vez_GetTable(obj), C);
    return 0;
}

// Marks the key and the value of each entry below count.
int tableGCMark(vez_Context *C, vez_Object *obj)
{
    const vez_VarTable *t = vez_GetTable(obj);
    for (int32_t i = 0; i < t->count; ++i) {
        vez_GCMarkValue(C, t->entries[i].key);
        vez_GCMarkValue(C, t->entries[i].value);
    }
    return 0;
}

// Dict keys: bool, int, real, string and object, used by their string form
// (item 0 is converted in place). False for the refused types.
bool dictKey(vez_Context *C)
{
    const vez_Variable key = vez_PeekStackItem(C, 0);
    switch (key.type) {
    case VT_STRING:
        return true;
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_OBJECT:
        // The result is checked rather than assumed: a key whose conversion does not leave a
        // string is refused. The int 5 becomes its string form, so it reaches the same entry as
        // the string "5".
        vez_ToStringInPlace(C, 0);
        return vez_PeekStackItem(C, 0).type == VT_STRING;
    default:
        return false;
    }
}

// Dicts reach here only after dictKey has made item 0 a string; maps call it directly with a key
// of any type. A missing key returns VEZ_ENOTFND with nothing pushed.
int readEntry(vez_Context *C, vez_Object *obj)
{
    const vez_VarTableEntry *e = vez_VarTableGet(vez_GetTable(obj), vez_PeekStackItem(C, 0));
    if (!e)
        return VEZ_ENOTFND;
    const vez_Variable value = e->value;
    vez_PushVariable(C, &value);
    return VEZ_SUCCESS;
}

// Stack item 0 is the key and item 1 the value, the same layout as array index writes.
int writeEntry(vez_Context *C, vez_Object *obj)
{
    const vez_Variable key = vez_PeekStackItem(C, 0);
    const vez_Variable value = vez_PeekStackItem(C, 1);
    vez_VarTableSet(vez_GetTable(obj), C, key, &value);
    return VEZ_SUCCESS;
}

int dictGetIndex(vez_Context *C, vez_Object *obj)
{
    return dictKey(C) ? readEntry(C, obj) : VEZ_EINVAL;
}

int dictSetIndex(vez_Context *C, vez_Object *obj)
{
    return dictKey(C) ? writeEntry(C, obj) : VEZ_EINVAL;
}

// "{" / "[map]{" + key=value pairs joined by "," + "}". Brief forms may run
// a script ("__typeof"), so the entry count is read again at every step.
void pushStringForm(vez_Context *C, vez_Object *obj, bool isMap)
{
    vez_VarTable *t = vez_GetTable(obj);
    vez_PushCString(C, isMap ? "[map]{" : "{");
    int pushed = 1;
    for (int32_t i = 0; i < t->count; ++i) {
        if (i > 0) {
            vez_PushCString(C, ",");
            ++pushed;
        }
        const vez_Variable key = t->entries[i].key;
        const vez_Variable value = t->entries[i].value;
        vez_AddRef(value);  // the key's brief form may drop the entry
        vez_Variable heldValue = value;
        vez_PushVariable(C, &key);
        // Only map keys need a brief form; a dict key is already a string.
        if (isMap)
            vez_TopToStringShallow(C);
        vez_PushCString(C, "=");
        pushOwned(C, &heldValue);
        vez_TopToStringShallow(C);
        // Each entry adds key, "=" and value, plus a comma before every entry but the first. Two
        // entries push "{", a, =, 1, ",", b, =, 2, which leaves pushed at 8; with "}" added, nine
        // pieces are joined.
        pushed += 3;
    }
    vez_PushCString(C, "}");
    concatOrReport(C, pushed + 1);
}

// The copy keeps the source's interface, so a map clones to a map. It is sized for the current
// count, so small tables stay inline. Entries are added in source order, which keeps insertion
// order.
void pushClone(vez_Context *C, vez_Object *obj, const vez_ObjInterface *iface)
{
    vez_Variable copy;
    vez_VarTable *dst = newTable(C, &copy, iface, vez_GetTable(obj)->count);
    const vez_VarTable *src = vez_GetTable(obj);
    for (int32_t i = 0; i < src->count; ++i)
        vez_VarTableSet(dst, C, src->entries[i].key, &src->entries[i].value);
    pushOwned(C, &copy);
}

int convert(vez_Context *C, vez_Object *obj, int code, bool isMap)
{
    switch (code) {
    case VT_BOOL:
        pushBool(C, vez_GetTable(obj)->count > 0);
        return VEZ_SUCCESS;
    case VT_STRING:
        pushStringForm(C, obj, isMap);
        return VEZ_SUCCESS;
    case VEZ_CONVERT_CLONE:
        pushClone(C, obj, obj->iface);
        return VEZ_SUCCESS;
    case VEZ_CONVERT_ITERATOR:
        vez_PushContainerIterator(C, obj, &vez_DictIteratorInterface, vez_GetTable(obj)->count);
        return VEZ_SUCCESS;
    default:
        return VEZ_ENOTSUP;
    }
}

int dictConvert(vez_Context *C, vez_Object *obj, int code)
{
    return convert(C, obj, code, false);
}
int mapConvert(vez_Context *C, vez_Object *obj, int code)
{
    return convert(C, obj, code, true);
}

// Each entry's newline, key, " = " and value are joined (four pieces) and padded into one line.
// pushed therefore counts the header plus one piece per line, and the final concat adds the
// closing brace. String keys are shown as print-safe text and other keys by their dump; key and
// value hold extra references while they are dumped.
int tableDump(vez_Context *C, vez_Object *obj, int depth)
{
    vez_VarTable *t = vez_GetTable(obj);
    char header[80];
    // The interface name heads the dump, so a dict of two entries starts "dict (2)" and a map "map
    // (2)".
    std::snprintf(header, sizeof header, "%s (%d)\n{", obj->iface->name, t->count);
    vez_PushCString(C, header);
    int pushed = 1;
    if (depth > 0) {
        for (int32_t i = 0; i < t->count; ++i) {
            vez_Variable key = t->entries[i].key;
            vez_Variable value = t->entries[i].value;
            vez_AddRef(key);
            vez_AddRef(value);
            vez_PushCString(C, "\n");
            if (key.type == VT_STRING) {
                vez_PushVariable(C, &key);
                vez_MakePrintSafe(C);
            } else {
                vez_PushDumpText(C, &key, depth);
            }
            vez_PushCString(C, " = ");
            vez_PushDumpText(C, &value, depth);
            vez_ReleaseValue(C, &key);
            vez_ReleaseValue(C, &value);
            concatOrReport(C, 4);
            vez_PadString(C);
            ++pushed;
        }
    } else {
        vez_PushCString(C, "\n...");
        vez_PadString(C);
        ++pushed;
    }
    vez_PushCString(C, "\n}");
    concatOrReport(C, pushed + 1);
    return VEZ_SUCCESS;
}

// Same protocol as the array iterator, except that the key pushed is the entry's stored key and
// position runs over entries in table order. Dicts and maps share this iterator, so only the
// object type of the held value is checked.
int dictIterGetNext(vez_Context *C, vez_Object *obj, int mode)
{
    auto *d = static_cast<vez_DictIterData *>(obj->data);
    if (d->array.type != VT_OBJECT)
        return VEZ_EINVAL;
    const vez_VarTable *t = vez_GetTable(d->array.u.o);
    if (t->count != d->size) {
        vez_Msg(C, VEZ_ERROR, "dict changed size during iteration");
        return VEZ_EINPROC;
    }
    if (mode == VEZ_GETNEXT_ADVANCE) {
        d->position++;
        return d->position < d->size ? 1 : 0;
    }
    if (d->position < 0 || d->position >= d->size)
        return VEZ_EBOUNDS;
    const vez_Variable key = t->entries[d->position].key;
    const vez_Variable value = t->entries[d->position].value;
    if (mode & VEZ_GETNEXT_KEY)
        vez_PushVariable(C, &key);
    if (mode & VEZ_GETNEXT_VALUE)
        vez_PushVariable(C, &value);
    return VEZ_SUCCESS;
}

} // namespace

// The dict passes index keys through dictKey first; the map uses readEntry and writeEntry
// directly, so its keys keep their type.
const vez_ObjInterface vez_DictInterface = {
    "dict",    tableDestruct, tableGCMark, dictGetIndex, dictSetIndex, dictConvert,
    nullptr,   tableDump,     nullptr,     nullptr,      nullptr,      nullptr,
};

const vez_ObjInterface vez_MapInterface = {
    "map",     tableDestruct, tableGCMark, readEntry, writeEntry, mapConvert,
    nullptr,   tableDump,     nullptr,     nullptr,   nullptr,    nullptr,
};

const vez_ObjInterface vez_DictIteratorInterface = {
    "dict_iterator", vez_ContainerIterDestruct, vez_ContainerIterGCMark, nullptr, nullptr, nullptr,
    nullptr,         nullptr,                   dictIterGetNext,         nullptr, nullptr, nullptr,
};

vez_VarTable *vez_NewDict(vez_Context *C, vez_Variable *out)
{
    return newTable(C, out, &vez_DictInterface, VEZ_DICT_DEFAULT_ROOM);
}

vez_VarTable *vez_NewMap(vez_Context *C, vez_Variable *out)
{
    return newTable(C, out, &vez_MapInterface, VEZ_DICT_DEFAULT_ROOM);
}

vez_VarTable *vez_NewDictSized(vez_Context *C, vez_Variable *out, int32_t entries)
{
    return newTable(C, out, &vez_DictInterface, entries);
}

vez_VarTable *vez_NewMapSized(vez_Context *C, vez_Variable *out, int32_t entries)
{
    return newTable(C, out, &vez_MapInterface, entries);
}

// A negative even count passes the even test and is caught by the stack check. Pairs start at the
// lowest of the top count items: with 6 items on the frame and count 4, first is 2, giving key 2
// with value 3 and key 4 with value 5. Each key is converted in its stack slot before it is read,
// and the items are popped only after all pairs are set.
int vez_CreateDict(vez_Context *C, vez_Variable *out, int32_t count)
{
    if (count % 2 != 0) {
        vez_Msg(C, VEZ_APIERR, "vez_CreateDict: specified item count not even (multiple of 2 required, got %d)",
                count);
        return 0;
    }
    const int have = frameSize(C);
    if (count < 0 || have < count) {
        vez_Msg(C, VEZ_APIERR, "vez_CreateDict: not enough items on stack (need at least %d, got %d)", count, have);
        return 0;
    }
    // count / 2 pairs, so literals of up to 4 pairs are stored inline.
    vez_VarTable *t = vez_NewDictSized(C, out, count / 2);
    const int first = have - count;
    for (int i = first; i < have; i += 2) {
        vez_ItemToString(C, i, nullptr);
        const vez_Variable key = vez_PeekStackItem(C, i);
        const vez_Variable value = vez_PeekStackItem(C, i + 1);
        vez_VarTableSet(t, C, key, &value);
    }
    vez_Pop(C, count);
    return 1;
}

int vez_CreateMap(vez_Context *C, vez_Variable *out)
{
    vez_NewMap(C, out);
    return 1;
}
