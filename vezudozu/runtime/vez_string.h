// Interned, immutable byte strings. One record per distinct text, so string
// equality anywhere in the engine is pointer equality. The hash is the
// project's sampled FNV-1a (hashBytes) over the stored length, so native
// code finds script names in HashedString tables by the hash they carry.
#pragma once

#include "vezudozu/runtime/vez_value.h"

struct vez_String {
    int32_t refcount;
    uint32_t length;   // bytes, terminator not counted
    uint32_t hash;     // 0 while an allocated string is still being filled
    // followed by `length` bytes and a 0 terminator
};

// Longer strings keep their hash but are never interned.
constexpr uint32_t VEZ_MAX_INTERNED_LENGTH = 2147483647u;

inline char *vez_StringBytes(vez_String *s)
{
    return reinterpret_cast<char *>(s) + sizeof(vez_String);
}
inline const char *vez_StringBytes(const vez_String *s)
{
    return reinterpret_cast<const char *>(s) + sizeof(vez_String);
}

uint32_t vez_HashStringBytes(const char *bytes, uint64_t length);
// The hash of `length` bytes whose first prefixLength bytes hash to
// prefixHash: only the samples past the prefix are hashed when both lengths
// sample alike, else the whole text.
uint32_t vez_HashStringExtended(uint32_t prefixHash, uint32_t prefixLength, const char *bytes, uint64_t length);

// A counted VT_STRING in *out (interned).
vez_String *vez_MakeString(vez_Context *C, vez_Variable *out, const char *bytes, uint32_t length);
vez_String *vez_MakeCString(vez_Context *C, vez_Variable *out, const char *text);
// 1 and a counted VT_STRING when the text is interned, else 0 (out kept).
int vez_FindString(vez_Context *C, vez_Variable *out, const char *bytes, uint32_t length);
// A new string of `length` zero bytes, count 1, hash 0, not interned.
vez_String *vez_AllocStringVar(vez_Context *C, vez_Variable *out, uint32_t length);
// The same, with the bytes left as the allocator gave them (only the
// terminator is set): for callers that write every byte before finishing.
vez_String *vez_AllocStringVarUncleared(vez_Context *C, vez_Variable *out, uint32_t length);
// Hashes a filled string and interns it, or swaps it for the interned twin.
void vez_FinalizeStringAlloc(vez_Context *C, vez_Variable *var);
// The same with the hash of the filled bytes already known.
void vez_FinalizeStringHashed(vez_Context *C, vez_Variable *var, uint32_t hash);
// Takes the string out of the string table and frees its record.
void vez_FreeString(vez_Context *C, vez_String *s);

// Drops the reference a record holds in *slot (if any) and clears the slot.
inline void vez_ReleaseStringSlot(vez_Context *C, vez_String **slot)
{
    if (!*slot)
        return;
    vez_Variable v;
    v.type = VT_STRING;
    v.u.s = *slot;
    *slot = nullptr;
    vez_ReleaseValue(C, &v);
}
