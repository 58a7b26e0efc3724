// Interned strings: one record per text, found through the shared state's
// string table, which does not count its hold on them.
#include "vezudozu/vez_string.h"

#include <cstring>

#include "core/hashed_string.h"
#include "vezudozu/vez_context.h"
#include "vezudozu/vez_engine.h"

namespace {

vez_String *allocRecord(vez_Context *C, uint32_t length)
{
    // The record is the header followed by length bytes and a terminating zero. For example,
    // length 5 allocates sizeof(vez_String) + 6 bytes, all of them zeroed, which also sets the
    // terminator.
    auto *s = static_cast<vez_String *>(vez_Alloc(C, sizeof(vez_String) + static_cast<size_t>(length) + 1));
    s->refcount = 1;
    s->length = length;
    s->hash = 0;
    std::memset(vez_StringBytes(s), 0, static_cast<size_t>(length) + 1);
    return s;
}

// Enters the string into the table without counting the table's hold.
void intern(vez_Context *C, vez_String *s)
{
    vez_Variable key;
    key.type = VT_STRING;
    key.u.s = s;
    vez_VarTableSet(&C->shared->stringTable, C, key, nullptr);
    // The decrement offsets the table's hold, so the count is left at the references the callers
    // own.
    s->refcount--;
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

vez_String *vez_MakeString(vez_Context *C, vez_Variable *out, const char *bytes, uint32_t length)
{
    // The hash is computed even for strings too long to intern, because the record stores it
    // either way.
    const uint32_t hash = vez_HashStringBytes(bytes, length);
    const bool internable = length <= VEZ_MAX_INTERNED_LENGTH;
    if (internable) {
        vez_VarTableEntry *e = vez_VarTableGetString(&C->shared->stringTable, bytes, length, hash);
        // On a hit, the existing record gets one more reference and nothing is allocated.
        if (e) {
            vez_String *s = e->key.u.s;
            s->refcount++;
            setString(out, s);
            return s;
        }
    }
    vez_String *s = allocRecord(C, length);
    // For length 0 nothing is copied; the zeroed record is already an empty, terminated text.
    if (length)
        std::memcpy(vez_StringBytes(s), bytes, length);
    s->hash = hash;
    // Long strings never enter the table, so two equal long texts are separate records.
    if (internable)
        intern(C, s);
    setString(out, s);
    return s;
}

vez_String *vez_MakeCString(vez_Context *C, vez_Variable *out, const char *text)
{
    return vez_MakeString(C, out, text, static_cast<uint32_t>(std::strlen(text)));
}

// vez_FindString only looks up and never creates a string. It gives 1 and a new reference on a
// hit, and 0 for long or missing texts.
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
    // The caller fills the bytes and then calls vez_FinalizeStringAlloc; until that call the hash
    // stays 0 and the string is not in the table.
    vez_String *s = allocRecord(C, length);
    setString(out, s);
    return s;
}

void vez_FinalizeStringAlloc(vez_Context *C, vez_Variable *var)
{
    vez_String *s = var->u.s;
    const uint32_t hash = vez_HashStringBytes(vez_StringBytes(s), s->length);
    if (s->length > VEZ_MAX_INTERNED_LENGTH) {
        s->hash = hash;
        return;
    }
    vez_VarTableEntry *e = vez_VarTableGetString(&C->shared->stringTable, vez_StringBytes(s), s->length, hash);
    // When an equal record is already interned, *var is switched to it. When the entry is s
    // itself, only the hash is stored.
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
        intern(C, s);
}

void vez_FreeString(vez_Context *C, vez_String *s)
{
    // A string is removed from the table only when the table's entry is this very record. Long
    // strings and duplicates are just freed.
    if (s->length <= VEZ_MAX_INTERNED_LENGTH) {
        vez_VarTable *table = &C->shared->stringTable;
        vez_VarTableEntry *e = vez_VarTableGetString(table, vez_StringBytes(s), s->length, s->hash);
        if (e && e->key.u.s == s) {
            // The removal releases the key once: from 2 to 1, never to 0.
            s->refcount = 2;
            vez_Variable key;
            setString(&key, s);
            vez_VarTableUnset(table, C, key);
        }
    }
    // The record is freed here whether or not it was in the table.
    vez_Free(C, s);
}
