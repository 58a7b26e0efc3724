// The interned-string table: a value hash table keyed by string records
// whose hold is not counted, with steps of its own for the engine's busiest
// pattern (a string made, used once and dropped). It never leaves
// tombstones: a removal shifts the rest of the probe run back instead, and
// it grows well before it fills, so a search for a new text ends after a
// few slots.
#pragma once

#include "vezudozu/runtime/vez_vartable.h"

// Slot count the table never shrinks below (the engine creates it with
// room for 256).
constexpr int32_t VEZ_STRING_TABLE_MIN_SLOTS = 256;

// Entry whose key has these bytes, or null; when absent, *freeSlot gets the
// slot that ends the text's probe run, for vez_StringTableAdd while the
// table is unchanged.
vez_VarTableEntry *vez_StringTableFind(const vez_VarTable *t, const char *bytes, uint32_t length, uint32_t hash,
                                       int32_t *freeSlot);
// Enters a record whose text is not in the table, keyed by s->hash,
// without counting a reference; freeSlot is what the search gave (-1: find
// one).
void vez_StringTableAdd(vez_VarTable *t, vez_Context *C, vez_String *s, int32_t freeSlot);
// Takes the entry keyed by the record s itself out without releasing it;
// false when s is not in the table.
bool vez_StringTableDrop(vez_VarTable *t, vez_Context *C, const vez_String *s);
