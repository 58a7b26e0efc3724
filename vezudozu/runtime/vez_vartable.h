// The engine's hash table from script value to script value: the storage of
// dicts and maps, the interned-string table, the type table, the interface
// cache and the registries.
//
// Entries sit densely in insertion order (what scripts see when iterating);
// removing an entry moves the last entry into its place. Slots hold the
// index of an entry (-1 empty, -2 removed) and are probed in steps of 2.
//
// Invariants:
// - Entries and slots share one block: `capacity` entries, then
//   `slotCount` slots; `entries` is the block's start, freed with it. A
//   table without a block (both pointers null, slotCount and capacity 0)
//   holds nothing and finds nothing.
// - A table may start with its block right behind it in the same memory
//   (vez_VarTableInitInline: a dict made for the entries it is about to
//   get). Then `entries` points just past the table; the table never frees
//   that block, it only leaves it behind when it grows or is freed.
// - Every slot count is prime, so the step-2 probe reaches every slot.
// - Live entries are 0 .. count-1 <= capacity, each in exactly one slot;
//   `removed` counts the tombstones.
// - After an insertion count + removed stays below 0.7 x slotCount: the
//   insertion grows or rebuilds the slots first.
// - Growth: full entries grow to vez_VarTableGrownCapacity (half again, at
//   least VEZ_VARTABLE_MIN_GROWTH), the slots with them to at least
//   vez_VarTableSlotsFor the new capacity, in one reallocation, so a table
//   that only gains keys moves once per growth and a small one stays small.
// - Entry addresses hold until the table next changes its keys or block;
//   whenever the block moves, the shape epoch (if watched) advances.
#pragma once

#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/runtime/vez_value.h"

struct vez_VarTableEntry {
    vez_Variable key;
    vez_Variable value;
    uint32_t hash;  // vez_VarHash of the key when the entry was made
};

struct vez_VarTable {
    int32_t *slots;             // slot -> entry index, VEZ_SLOT_EMPTY or VEZ_SLOT_REMOVED
    vez_VarTableEntry *entries; // live entries 0 .. count-1
    int32_t slotCount;
    int32_t capacity;
    int32_t count;
    int32_t removed;
    // Set while the table is a dict used as a metaobject: every change a
    // class member lookup could depend on (a key added or removed, the value
    // of a "__" key replaced, the table freed) advances the counter it points
    // at, which invalidates the engine's member lookup cache
    // (vm/vez_index_class.h). Null for every other table.
    uint64_t *shapeEpoch;
};

constexpr int32_t VEZ_SLOT_EMPTY = -1;
constexpr int32_t VEZ_SLOT_REMOVED = -2;

uint32_t vez_VarHash(const vez_Variable &v);

// Smallest prime >= max(n, 4) (5 for anything up to 5).
int32_t vez_VarTablePrimeSize(int32_t n);

// The least capacity a table grows to.
constexpr int32_t VEZ_VARTABLE_MIN_GROWTH = 4;

// Allocates the block; the slot count is rounded up to a prime.
void vez_VarTableInit(vez_VarTable *t, vez_Context *C, int32_t slotCount, int32_t capacity);
// Room for `entries` entries before the table grows: that capacity and
// vez_VarTableSlotsFor(entries) slots. 0 allocates no block; the first
// insertion then makes room for VEZ_VARTABLE_MIN_GROWTH.
void vez_VarTableInitSized(vez_VarTable *t, vez_Context *C, int32_t entries);
// The bytes of a block for `entries` entries (> 0) and their slots, what
// a table set up by vez_VarTableInitInline needs right behind it.
size_t vez_VarTableInlineBytes(int32_t entries);
// Sets up a table with room for `entries` entries (> 0) in the
// vez_VarTableInlineBytes(entries) bytes that directly follow it.
void vez_VarTableInitInline(vez_VarTable *t, int32_t entries);
// Whether the table's block is the one behind it (see vez_VarTableInitInline).
inline bool vez_VarTableBlockIsInline(const vez_VarTable *t)
{
    return static_cast<const void *>(t->entries) == static_cast<const void *>(t + 1);
}
// The fewest slots (prime) that hold this many entries below the fill limit.
int32_t vez_VarTableSlotsFor(int32_t entries);
// The capacity full entries grow to from `count`.
int32_t vez_VarTableGrownCapacity(int32_t count);
// Whether the key names a metamethod or other special member ("__" first).
inline bool vez_IsSpecialKey(const vez_Variable &key)
{
    return key.type == VT_STRING && key.u.s->length >= 2 && vez_StringBytes(key.u.s)[0] == '_' &&
           vez_StringBytes(key.u.s)[1] == '_';
}
// To be called before the value of an existing entry is replaced in place
// (without vez_VarTableSet).
inline void vez_VarTableNoteReplace(vez_VarTable *t, const vez_Variable &key)
{
    if (t->shapeEpoch && vez_IsSpecialKey(key))
        ++*t->shapeEpoch;
}

// Releases every key and value in entry order and frees the block.
void vez_VarTableFree(vez_VarTable *t, vez_Context *C);
// Frees the block without releasing keys or values (tables whose hold on
// them is not counted); the table is left without a block.
void vez_VarTableFreeBlock(vez_VarTable *t, vez_Context *C);

// Slot index holding the key, or -1; `hash` is vez_VarHash(key).
int32_t vez_VarTableFind(const vez_VarTable *t, const vez_Variable &key, uint32_t hash);
// Tables with at most this many live entries are searched by scanning the
// entries themselves: a few compares cost less than finding the home slot
// (a division by the prime slot count) and then reading the slot and the
// entry it names. The slots are kept up to date all the same.
constexpr int32_t VEZ_VARTABLE_SCAN_MAX = 8;

// Index of the entry holding the key, or -1 (the entry the slot of
// vez_VarTableFind names); `hash` is vez_VarHash(key).
int32_t vez_VarTableFindEntry(const vez_VarTable *t, const vez_Variable &key, uint32_t hash);
// vez_VarTableFindEntry for a string key, inline for the interpreter's
// member reads. String keys match by identity, as everywhere in a table.
inline int32_t vez_VarTableFindString(const vez_VarTable *t, const vez_Variable &key)
{
    const int32_t n = t->count;
    if (n <= VEZ_VARTABLE_SCAN_MAX) {
        for (int32_t i = 0; i < n; ++i)
            if (t->entries[i].key.u.s == key.u.s && t->entries[i].key.type == VT_STRING)
                return i;
        return -1;
    }
    const int32_t slot = vez_VarTableFind(t, key, key.u.s->hash);
    return slot < 0 ? -1 : t->slots[slot];
}
// Entry whose key is a string with exactly these bytes, or null.
vez_VarTableEntry *vez_VarTableGetString(const vez_VarTable *t, const char *bytes,
                                         uint32_t length, uint32_t hash);
// Entry for a key (found via vez_VarHash), or null.
vez_VarTableEntry *vez_VarTableGet(const vez_VarTable *t, const vez_Variable &key);

// Inserts or replaces; value null = store null. Returns the key's entry.
// The pointer stays valid until the table is next changed.
vez_VarTableEntry *vez_VarTableSet(vez_VarTable *t, vez_Context *C, const vez_Variable &key,
                                   const vez_Variable *value);
// vez_VarTableSet for a key the caller has just looked up and not found,
// with nothing run since; `hash` is its vez_VarHash. Skips the second
// search. Returns the new entry.
vez_VarTableEntry *vez_VarTableAddAbsent(vez_VarTable *t, vez_Context *C, const vez_Variable &key, uint32_t hash,
                                         const vez_Variable *value);
// Removes the key when present, then applies the shrink rule.
void vez_VarTableUnset(vez_VarTable *t, vez_Context *C, const vez_Variable &key);

// Rebuilds the slots at prime(n) of them (nothing when that is the count
// now); the entries may move with the block.
void vez_VarTableRehash(vez_VarTable *t, vez_Context *C, int32_t n);
// Makes the capacity max(n, 4, count), every slot kept as it is; the
// entries may move with the block.
void vez_VarTableReserve(vez_VarTable *t, vez_Context *C, int32_t n);
