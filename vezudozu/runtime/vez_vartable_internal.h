// Slot arithmetic and rebuilding of the value hash table, shared with the
// interned-string table's own insert and removal steps.
#pragma once

#include <cstring>

#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/runtime/vez_vartable.h"

// The next slot of a probe: every key walks the same cycle, 2 slots a step
// over a prime slot count.
inline int32_t vez_VarTableNextSlot(int32_t pos, int32_t count)
{
    return pos + 2 >= count ? pos + 2 - count : pos + 2;
}

inline int32_t vez_VarTableHomeSlot(uint32_t hash, int32_t count)
{
    return static_cast<int32_t>(hash % static_cast<uint32_t>(count));
}

// Re-places every live entry, in entry order, into exactly `slots` slots
// (prime) by plain probing; tombstones are gone afterwards. At the slot
// count the table has, the entries stay put; otherwise the block is
// reallocated and they may move.
void vez_VarTableRebuildSlots(vez_VarTable *t, vez_Context *C, int32_t slots);

// Moves the table into a block of `capacity` entries (at least count) and
// `slots` slots (prime) at once: the slots are kept as they are when
// their count stays, rebuilt otherwise. The entries move.
void vez_VarTableResize(vez_VarTable *t, vez_Context *C, int32_t capacity, int32_t slots);

// Moves the entry just past the live ones (index t->count, its slot still
// pointing at it) into entry `freed`, whose own slot is already gone.
void vez_VarTableMoveLastEntry(vez_VarTable *t, int32_t freed);

// Whether the entry's key is the string of these bytes. The stored hash
// settles most mismatches without reading the string record.
inline bool vez_VarTableEntryIsString(const vez_VarTableEntry *e, const char *bytes, uint32_t length,
                                      uint32_t hash)
{
    return e->hash == hash && e->key.type == VT_STRING && e->key.u.s->length == length &&
           (length == 0 || std::memcmp(vez_StringBytes(e->key.u.s), bytes, length) == 0);
}
