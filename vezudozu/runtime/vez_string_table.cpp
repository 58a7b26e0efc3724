// Interned-string table steps: search with the insertion slot, insertion
// that keeps the table below three fifths full, and removal by backward
// shift.
#include "vezudozu/runtime/vez_string_table.h"

#include <cstring>

#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/runtime/vez_vartable_internal.h"

namespace {

// Probe steps from slot a forward to slot b: slots advance by 2 modulo an
// odd count, so b - a is twice the steps, wrapped.
int32_t stepsBetween(int32_t a, int32_t b, int32_t slots)
{
    int64_t diff = static_cast<int64_t>(b) - a;
    if (diff < 0)
        diff += slots;
    return static_cast<int32_t>((diff & 1) ? (diff + slots) / 2 : diff / 2);
}

int32_t homeOf(const vez_VarTable *t, int32_t entry)
{
    return vez_VarTableHomeSlot(t->entries[entry].hash, t->slotCount);
}

// Empties the slot and pulls later members of its probe run back into the
// gap whenever the gap lies on their own way from their home slot, so
// every search still reaches its entry before an empty slot.
void unlinkSlot(vez_VarTable *t, int32_t hole)
{
    const int32_t slots = t->slotCount;
    int32_t j = hole;
    for (;;) {
        j = vez_VarTableNextSlot(j, slots);
        const int32_t held = t->slots[j];
        if (held == VEZ_SLOT_EMPTY)
            break;
        if (held < 0)
            continue;  // a tombstone left by the general removal stays
        if (stepsBetween(homeOf(t, held), j, slots) >= stepsBetween(hole, j, slots)) {
            t->slots[hole] = held;
            hole = j;
        }
    }
    t->slots[hole] = VEZ_SLOT_EMPTY;
}

// After a removal: hands back slot and entry room once the table is
// mostly empty, keeping room for twice the strings left.
void shrinkIfSparse(vez_VarTable *t, vez_Context *C)
{
    if (t->slotCount > 2 * VEZ_STRING_TABLE_MIN_SLOTS && t->count < t->slotCount / 8) {
        const int32_t wanted = 4 * t->count;
        vez_VarTableRebuildSlots(
            t, C, vez_VarTablePrimeSize(wanted > VEZ_STRING_TABLE_MIN_SLOTS ? wanted : VEZ_STRING_TABLE_MIN_SLOTS));
    }
    if (t->capacity > 2 * VEZ_STRING_TABLE_MIN_SLOTS && t->count < t->capacity / 4) {
        const int32_t wanted = 2 * t->count;
        vez_VarTableReserve(t, C, wanted > VEZ_STRING_TABLE_MIN_SLOTS ? wanted : VEZ_STRING_TABLE_MIN_SLOTS);
    }
}

} // namespace

vez_VarTableEntry *vez_StringTableFind(const vez_VarTable *t, const char *bytes, uint32_t length, uint32_t hash,
                                       int32_t *freeSlot)
{
    *freeSlot = -1;
    if (t->slotCount <= 0)
        return nullptr;
    const int32_t start = vez_VarTableHomeSlot(hash, t->slotCount);
    int32_t p = start;
    do {
        const int32_t held = t->slots[p];
        if (held == VEZ_SLOT_EMPTY) {
            if (*freeSlot < 0)
                *freeSlot = p;
            return nullptr;
        }
        if (held >= 0) {
            vez_VarTableEntry *e = &t->entries[held];
            if (vez_VarTableEntryIsString(e, bytes, length, hash))
                return e;
        } else if (*freeSlot < 0) {
            *freeSlot = p;
        }
        p = vez_VarTableNextSlot(p, t->slotCount);
    } while (p != start);
    return nullptr;
}

void vez_StringTableAdd(vez_VarTable *t, vez_Context *C, vez_String *s, int32_t freeSlot)
{
    // A new name a class router could look for: what the routers were seen
    // to decline may not hold any more.
    if (s->length >= 6 &&
        (std::memcmp(vez_StringBytes(s), "__get_", 6) == 0 || std::memcmp(vez_StringBytes(s), "__set_", 6) == 0)) {
        C->shared->routedNameEpoch++;
        C->shared->classEpoch++;
    }
    const bool slotsFull =
        5 * (static_cast<int64_t>(t->count) + t->removed + 1) > 3 * static_cast<int64_t>(t->slotCount);
    if (slotsFull || t->count >= t->capacity) {
        // Entries and slots share one block, so they grow together: the
        // entries by half when full, and the slots whenever they would
        // pass three fifths before the entries fill. Most searches are for
        // texts not yet interned, and those walk to the end of a run:
        // growing the slots to four times the strings keeps runs short for
        // long after.
        int32_t capacity = t->capacity;
        if (t->count >= capacity) {
            const int32_t grown = t->count + t->count / 2;
            capacity = grown > t->count + 16 ? grown : t->count + 16;
        }
        int32_t slots = t->slotCount;
        if (slotsFull || 5 * static_cast<int64_t>(capacity) > 3 * static_cast<int64_t>(slots))
            slots = vez_VarTablePrimeSize(4 * (t->count + 1));
        if (slots != t->slotCount)
            freeSlot = -1;
        vez_VarTableResize(t, C, capacity, slots);
    }
    if (freeSlot < 0) {
        freeSlot = vez_VarTableHomeSlot(s->hash, t->slotCount);
        while (t->slots[freeSlot] >= 0)
            freeSlot = vez_VarTableNextSlot(freeSlot, t->slotCount);
    }
    if (t->slots[freeSlot] == VEZ_SLOT_REMOVED)
        t->removed--;
    const int32_t index = t->count;
    vez_VarTableEntry *e = &t->entries[index];
    e->key.type = VT_STRING;
    e->key.u.s = s;
    e->value = vez_MakeNull();
    e->hash = s->hash;
    t->slots[freeSlot] = index;
    t->count++;
}

bool vez_StringTableDrop(vez_VarTable *t, vez_Context *C, const vez_String *s)
{
    if (t->slotCount <= 0)
        return false;
    const int32_t start = vez_VarTableHomeSlot(s->hash, t->slotCount);
    int32_t p = start;
    do {
        const int32_t held = t->slots[p];
        if (held == VEZ_SLOT_EMPTY)
            return false;
        if (held >= 0 && t->entries[held].key.type == VT_STRING && t->entries[held].key.u.s == s) {
            // The table's hold was never counted and the value is null:
            // nothing to release.
            unlinkSlot(t, p);
            t->count--;
            vez_VarTableMoveLastEntry(t, held);
            shrinkIfSparse(t, C);
            return true;
        }
        p = vez_VarTableNextSlot(p, t->slotCount);
    } while (p != start);
    return false;
}
