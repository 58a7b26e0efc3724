// Interned strings: one record per text, found through the shared state's
// string table, which does not count its hold on them.
#include "vezudozu/runtime/vez_string.h"

#include <cstring>

#include "core/util/hashed_string.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/runtime/vez_string_table.h"

namespace {

// A record of `length` bytes, count 1, hash 0. The bytes are cleared only
// when asked; the terminator always is.
vez_String *allocRecord(vez_Context *C, uint32_t length, bool clear)
{
    auto *s = static_cast<vez_String *>(vez_Alloc(C, sizeof(vez_String) + static_cast<size_t>(length) + 1));
    s->refcount = 1;
    s->length = length;
    s->hash = 0;
    char *bytes = vez_StringBytes(s);
    if (clear)
        std::memset(bytes, 0, length);
    bytes[length] = 0;
    return s;
}

void setString(vez_Variable *out, vez_String *s)
{
    out->type = VT_STRING;
    out->u.s = s;
}

} // namespace

uint32_t vez_HashStringBytes(const char *bytes, uint64_t length)
{
    return OrvikOnline::hashBytes(bytes, static_cast<size_t>(length));
}

uint32_t vez_HashStringExtended(uint32_t prefixHash, uint32_t prefixLength, const char *bytes, uint64_t length)
{
    const uint64_t step = length / 127 + 1;
    if (prefixLength > length || prefixLength / 127 + 1 != step)
        return vez_HashStringBytes(bytes, length);
    // The prefix's hash is the hash's running state after its own samples;
    // the same step samples the longer text at the same places, so only
    // the samples past the prefix are left to add.
    uint32_t h = prefixHash;
    if (step == 1) {
        for (uint64_t i = prefixLength; i < length; ++i)
            h = OrvikOnline::fnv1aStep(h, static_cast<unsigned char>(bytes[i]));
        return h;
    }
    for (uint64_t i = (prefixLength + step - 1) / step * step; i < length; i += step)
        h = OrvikOnline::fnv1aStep(h, static_cast<unsigned char>(bytes[i]));
    return h;
}

vez_String *vez_MakeString(vez_Context *C, vez_Variable *out, const char *bytes, uint32_t length)
{
    const uint32_t hash = vez_HashStringBytes(bytes, length);
    const bool internable = length <= VEZ_MAX_INTERNED_LENGTH;
    int32_t freeSlot = -1;
    if (internable) {
        vez_VarTableEntry *e = vez_StringTableFind(&C->shared->stringTable, bytes, length, hash, &freeSlot);
        if (e) {
            vez_String *s = e->key.u.s;
            s->refcount++;
            setString(out, s);
            return s;
        }
    }
    vez_String *s = allocRecord(C, length, false);
    if (length)
        std::memcpy(vez_StringBytes(s), bytes, length);
    s->hash = hash;
    if (internable)
        vez_StringTableAdd(&C->shared->stringTable, C, s, freeSlot);
    setString(out, s);
    return s;
}

vez_String *vez_MakeCString(vez_Context *C, vez_Variable *out, const char *text)
{
    return vez_MakeString(C, out, text, static_cast<uint32_t>(std::strlen(text)));
}

int vez_FindString(vez_Context *C, vez_Variable *out, const char *bytes, uint32_t length)
{
    if (length > VEZ_MAX_INTERNED_LENGTH)
        return 0;
    vez_VarTableEntry *e =
        vez_VarTableGetString(&C->shared->stringTable, bytes, length, vez_HashStringBytes(bytes, length));
    if (!e)
        return 0;
    e->key.u.s->refcount++;
    setString(out, e->key.u.s);
    return 1;
}

vez_String *vez_AllocStringVar(vez_Context *C, vez_Variable *out, uint32_t length)
{
    vez_String *s = allocRecord(C, length, true);
    setString(out, s);
    return s;
}

vez_String *vez_AllocStringVarUncleared(vez_Context *C, vez_Variable *out, uint32_t length)
{
    vez_String *s = allocRecord(C, length, false);
    setString(out, s);
    return s;
}

void vez_FinalizeStringAlloc(vez_Context *C, vez_Variable *var)
{
    vez_String *s = var->u.s;
    vez_FinalizeStringHashed(C, var, vez_HashStringBytes(vez_StringBytes(s), s->length));
}

void vez_FinalizeStringHashed(vez_Context *C, vez_Variable *var, uint32_t hash)
{
    vez_String *s = var->u.s;
    if (s->length > VEZ_MAX_INTERNED_LENGTH) {
        s->hash = hash;
        return;
    }
    vez_VarTable *table = &C->shared->stringTable;
    int32_t freeSlot;
    vez_VarTableEntry *e = vez_StringTableFind(table, vez_StringBytes(s), s->length, hash, &freeSlot);
    if (e && e->key.u.s != s) {
        vez_String *interned = e->key.u.s;
        interned->refcount++;
        setString(var, interned);
        // The filled record was never shared; drop it (and our reference).
        if (--s->refcount <= 0)
            vez_Free(C, s);
        return;
    }
    s->hash = hash;
    if (!e)
        vez_StringTableAdd(table, C, s, freeSlot);
}

void vez_FreeString(vez_Context *C, vez_String *s)
{
    // The table's hold was never counted, so taking the record out
    // releases nothing.
    if (s->length <= VEZ_MAX_INTERNED_LENGTH)
        vez_StringTableDrop(&C->shared->stringTable, C, s);
    vez_Free(C, s);
}
