// The `utf8_iterator` object: walks a string character by character,
// giving the byte offset as key and the code point as value.
//
// Its position word holds the byte offset in bits 0-30 and, in bit 31, a
// pending start: set at creation and by every write of `offset`, it makes
// the next advance stay where it is, so the first character is not skipped.
#include <cstddef>

#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/lib/string/vez_stringlib_internal.h"
#include "vezudozu/lib/string/vez_stringlib_utf8.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/runtime/vez_string.h"

using namespace vez_stringlib;
using namespace vez_corelib;

namespace {

constexpr uint32_t kStartPending = 0x80000000u;
constexpr uint32_t kOffsetMask = 0x7FFFFFFFu;

struct Utf8Iterator {
    vez_String *string;  // one reference
    uint32_t position;   // offset | kStartPending
};

Utf8Iterator *iteratorOf(vez_Object *obj)
{
    return static_cast<Utf8Iterator *>(obj->data);
}

void pushNewIterator(vez_Context *C, vez_String *string, uint32_t position)
{
    vez_Variable it;
    vez_Object *obj = vez_NewObject(C, &it, nullptr, &vez_Utf8IteratorInterface, sizeof(Utf8Iterator));
    Utf8Iterator *d = iteratorOf(obj);
    d->string = string;
    ++string->refcount;
    d->position = position;
    pushOwned(C, &it);
}

int iteratorDestruct(vez_Context *C, vez_Object *obj)
{
    Utf8Iterator *d = iteratorOf(obj);
    vez_ReleaseStringSlot(C, &d->string);
    return 0;
}

int iteratorConvert(vez_Context *C, vez_Object *obj, int code)
{
    if (code == VEZ_CONVERT_CLONE) {
        const Utf8Iterator *d = iteratorOf(obj);
        pushNewIterator(C, d->string, d->position);
        return VEZ_SUCCESS;
    }
    if (code == VEZ_CONVERT_ITERATOR) {
        vez_PushObject(C, obj);
        return VEZ_SUCCESS;
    }
    return VEZ_ENOTSUP;
}

int iteratorGetNext(vez_Context *C, vez_Object *obj, int mode)
{
    Utf8Iterator *d = iteratorOf(obj);
    const uint32_t length = d->string->length;
    const uint32_t offset = d->position & kOffsetMask;
    if (mode == VEZ_GETNEXT_ADVANCE) {
        if (d->position & kStartPending) {
            d->position = offset;
            return offset < length ? 1 : 0;
        }
        if (offset >= length)
            return 0;
        uint32_t cp;
        d->position = offset + decodeAt(vez_StringBytes(d->string) + offset, length - offset, &cp);
        return d->position < length ? 1 : 0;
    }
    if (offset >= length)
        return VEZ_EINVAL;
    uint32_t cp;
    decodeAt(vez_StringBytes(d->string) + offset, length - offset, &cp);
    if (mode & VEZ_GETNEXT_KEY)
        pushInt(C, offset);
    if (mode & VEZ_GETNEXT_VALUE)
        pushInt(C, cp);
    return VEZ_SUCCESS;
}

int getOffset(vez_Context *C, vez_Object *obj)
{
    pushInt(C, iteratorOf(obj)->position);
    return 1;
}

// The new offset is item 0 of the setter's frame; the next advance stays
// on that byte.
int setOffset(vez_Context *C, vez_Object *obj)
{
    int64_t offset;
    if (!vez_ParseInt(C, 0, &offset))
        return VEZ_EINVAL;
    iteratorOf(obj)->position = static_cast<uint32_t>(offset) | kStartPending;
    return VEZ_SUCCESS;
}

// Written as a call of "string_utf8_iterator" with the string, in the
// running serialization's mode. The position is not kept: the rebuilt
// iterator starts at offset 0.
int iteratorSerialize(vez_Context *C, vez_Object *obj)
{
    vez_Variable string;
    string.type = VT_STRING;
    string.u.s = iteratorOf(obj)->string;
    vez_SerializeExt(C, &string, 0);
    vez_SerializeObject(C, 1, "string_utf8_iterator");
    return VEZ_SUCCESS;
}

const vez_MemberDef kIteratorMembers[] = {
    {"string", 6, VEZ_MEMBER_STRING, VEZ_MEMBER_NOWRITE, {.offset = offsetof(Utf8Iterator, string)}, nullptr},
    {"offset", 6, VEZ_MEMBER_ACCESSOR, 0, {.getter = getOffset}, setOffset},
    {nullptr, 0, 0, 0, {.offset = 0}, nullptr},
};

} // namespace

const vez_ObjInterface vez_Utf8IteratorInterface = {
    "utf8_iterator", iteratorDestruct, nullptr, nullptr,         nullptr, iteratorConvert,
    iteratorSerialize, nullptr,        iteratorGetNext, nullptr, nullptr, kIteratorMembers,
};

int string_utf8_iterator(vez_Context *C)
{
    vez_SetFuncName(C, "string_utf8_iterator");
    int64_t offset = 0;
    if (!vez_LoadArgs(C, "?s|i", &offset))
        return 0;
    pushNewIterator(C, C->frameBase[0].u.s, static_cast<uint32_t>(offset) | kStartPending);
    return 1;
}
