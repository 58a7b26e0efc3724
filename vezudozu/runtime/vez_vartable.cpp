// The value-to-value hash table (insertion-ordered entries, step-2 probing
// over a prime number of slots, robin-hood placement on insert).
#include "vezudozu/runtime/vez_vartable.h"
#include "vezudozu/runtime/vez_vartable_internal.h"

#include <cstdint>
#include <cstring>

#include "core/util/hashed_string.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

uint32_t fnv1a8(const void *payload)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(payload);
    uint32_t h = OrvikOnline::kFnv1aBasis;
    for (int i = 0; i < 8; ++i)
        h = OrvikOnline::fnv1aStep(h, bytes[i]);
    return h;
}

inline int32_t nextSlot(int32_t pos, int32_t count)
{
    return vez_VarTableNextSlot(pos, count);
}

inline int32_t homeSlot(uint32_t hash, int32_t count)
{
    return vez_VarTableHomeSlot(hash, count);
}

inline int32_t homeSlot(const vez_VarTable *t, uint32_t hash)
{
    return homeSlot(hash, t->slotCount);
}

bool keysMatch(const vez_Variable &a, const vez_Variable &b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case VT_NULL:
        return true;
    case VT_BOOL:
        return a.u.b == b.u.b;
    case VT_REAL:
        return a.u.r == b.u.r;  // NaN never matches, +0.0 matches -0.0
    default:
        return a.u.bits == b.u.bits;
    }
}

void fillEmpty(int32_t *slots, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        slots[i] = VEZ_SLOT_EMPTY;
}

// Places entry index e (hash h) robin-hood style; returns false only when
// the walk came back to its start without a free slot.
bool placeEntry(vez_VarTable *t, int32_t e, uint32_t h)
{
    const int32_t slots = t->slotCount;
    const int32_t start = homeSlot(t, h);
    int32_t p = start;
    int32_t d = 0;
    for (;;) {
        int32_t held = t->slots[p];
        if (held == VEZ_SLOT_EMPTY || held == VEZ_SLOT_REMOVED) {
            if (held == VEZ_SLOT_REMOVED)
                t->removed--;
            t->slots[p] = e;
            return true;
        }
        int32_t qHome = homeSlot(t, t->entries[held].hash);
        int32_t ahead = p - qHome;  // (slots - qHome + p) % slots
        if (ahead < 0)
            ahead += slots;
        int32_t dq = ahead / 2;
        if (dq < d) {
            t->slots[p] = e;
            e = held;
            d = dq;
        }
        p = nextSlot(p, slots);
        d++;
        if (p == start)
            return false;
    }
}

size_t entryBytes(int32_t capacity)
{
    return sizeof(vez_VarTableEntry) * static_cast<size_t>(capacity);
}

size_t blockBytes(int32_t capacity, int32_t slots)
{
    return entryBytes(capacity) + sizeof(int32_t) * static_cast<size_t>(slots);
}

// Re-places every live entry, in entry order, into the emptied slots by
// plain probing; tombstones are gone afterwards.
void placeAll(vez_VarTable *t)
{
    const int32_t slots = t->slotCount;
    fillEmpty(t->slots, slots);
    for (int32_t e = 0; e < t->count; ++e) {
        int32_t p = homeSlot(t->entries[e].hash, slots);
        while (t->slots[p] != VEZ_SLOT_EMPTY)
            p = nextSlot(p, slots);
        t->slots[p] = e;
    }
    t->removed = 0;
}

// Frees the table's block unless it is the one behind the table (null for
// a table without one).
void releaseBlock(vez_VarTable *t, vez_Context *C)
{
    if (!vez_VarTableBlockIsInline(t))
        vez_Free(C, t->entries);  // the block starts with the entries
}

// What a resize does with the slots.
enum class SlotPlan {
    KEEP,     // same slot count, every slot as it was (indexes stay valid)
    REBUILD,  // every live entry placed anew (placeAll)
};

// Moves the table into a fresh block of `capacity` entries (>= count) and
// `slots` slots (prime), then frees the old one: the entries move, so the
// shape epoch advances. (A new block before the old one goes, as the
// memory holds them both for a moment: the memory budget sees that peak.)
void resizeBlock(vez_VarTable *t, vez_Context *C, int32_t capacity, int32_t slots, SlotPlan plan)
{
    char *block = static_cast<char *>(vez_Alloc(C, blockBytes(capacity, slots)));
    vez_VarTableEntry *entries = reinterpret_cast<vez_VarTableEntry *>(block);
    int32_t *slotArray = reinterpret_cast<int32_t *>(block + entryBytes(capacity));
    if (t->count)
        std::memcpy(static_cast<void *>(entries), t->entries, entryBytes(t->count));
    if (plan == SlotPlan::KEEP && t->slotCount)
        std::memcpy(slotArray, t->slots, sizeof(int32_t) * static_cast<size_t>(t->slotCount));
    releaseBlock(t, C);
    t->entries = entries;
    t->slots = slotArray;
    t->capacity = capacity;
    t->slotCount = slots;
    if (plan == SlotPlan::REBUILD)
        placeAll(t);
    if (t->shapeEpoch)
        ++*t->shapeEpoch;  // remembered entry addresses are gone
}

// The capacity a reserve of n entries gives: max(n, 4), never below the
// live entries.
int32_t reservedCapacity(const vez_VarTable *t, int32_t n)
{
    const int32_t cap = n < 4 ? 4 : n;
    return cap < t->count ? t->count : cap;
}

// An empty table in `block`: `capacity` entries, `slots` (prime) empty
// slots.
void setBlock(vez_VarTable *t, char *block, int32_t slots, int32_t capacity)
{
    t->slotCount = slots;
    t->capacity = capacity;
    t->count = 0;
    t->removed = 0;
    t->shapeEpoch = nullptr;
    t->entries = reinterpret_cast<vez_VarTableEntry *>(block);
    t->slots = reinterpret_cast<int32_t *>(block + entryBytes(capacity));
    fillEmpty(t->slots, slots);
}

// A table of one block of its own.
void initBlock(vez_VarTable *t, vez_Context *C, int32_t slots, int32_t capacity)
{
    setBlock(t, static_cast<char *>(vez_Alloc(C, blockBytes(capacity, slots))), slots, capacity);
}

} // namespace

uint32_t vez_VarHash(const vez_Variable &v)
{
    switch (v.type) {
    case VT_NULL:
        return 0;
    case VT_BOOL:
        return v.u.b ? 1 : 0;
    case VT_STRING:
        return v.u.s->hash;
    case VT_REAL:
        // -0.0 equals +0.0 as a key, so both must hash alike.
        if (v.u.r == 0) {
            const double zero = 0.0;
            return fnv1a8(&zero);
        }
        return fnv1a8(&v.u);
    case VT_INT:
    case VT_FUNC:
    case VT_CFUNC:
    case VT_OBJECT:
    case VT_PTR:
    case VT_THREAD:
    case VT_DFUNC:
        return fnv1a8(&v.u);
    default:
        return 0;
    }
}

int32_t vez_VarTablePrimeSize(int32_t n)
{
    int64_t m = n < 4 ? 4 : n;
    if (m <= 5)
        return 5;
    int64_t k = m / 6;
    int64_t r = m - 6 * k;
    int64_t candidate = r < 2 ? 6 * k + 1 : 6 * k + 5;
    int64_t step = r < 2 ? 4 : 2;  // next 6k+-1 number
    for (;;) {
        bool prime = true;
        int64_t div = 5;
        int64_t add = 2;
        while (div * div <= candidate) {
            if (candidate % div == 0) {
                prime = false;
                break;
            }
            div += add;
            add = 6 - add;
        }
        if (prime)
            return static_cast<int32_t>(candidate);
        candidate += step;
        step = 6 - step;
    }
}

void vez_VarTableInit(vez_VarTable *t, vez_Context *C, int32_t slotCount, int32_t capacity)
{
    // A prime slot count lets the step-2 probe reach every slot.
    initBlock(t, C, vez_VarTablePrimeSize(slotCount), capacity < 0 ? 0 : capacity);
}

int32_t vez_VarTableSlotsFor(int32_t entries)
{
    // entries < 0.7 * slots, counted in whole numbers: 7 * slots / 10 is
    // never whole for a prime slot count, so this is the fill check exactly.
    const int64_t wanted = 10 * static_cast<int64_t>(entries < 0 ? 0 : entries) / 7 + 1;
    return vez_VarTablePrimeSize(wanted > INT32_MAX / 2 ? INT32_MAX / 2 : static_cast<int32_t>(wanted));
}

size_t vez_VarTableInlineBytes(int32_t entries)
{
    return blockBytes(entries, vez_VarTableSlotsFor(entries));
}

void vez_VarTableInitInline(vez_VarTable *t, int32_t entries)
{
    setBlock(t, reinterpret_cast<char *>(t + 1), vez_VarTableSlotsFor(entries), entries);
}

void vez_VarTableInitSized(vez_VarTable *t, vez_Context *C, int32_t entries)
{
    if (entries > 0) {
        initBlock(t, C, vez_VarTableSlotsFor(entries), entries);
        return;
    }
    // Nothing to allocate yet: searches of a table without slots find
    // nothing, and the first insertion grows it.
    t->slots = nullptr;
    t->entries = nullptr;
    t->slotCount = t->capacity = t->count = t->removed = 0;
    t->shapeEpoch = nullptr;
}

void vez_VarTableFree(vez_VarTable *t, vez_Context *C)
{
    if (t->shapeEpoch) {
        ++*t->shapeEpoch;
        t->shapeEpoch = nullptr;
    }
    for (int32_t i = 0; i < t->count; ++i) {
        vez_ReleaseValue(C, &t->entries[i].key);
        vez_ReleaseValue(C, &t->entries[i].value);
    }
    vez_VarTableFreeBlock(t, C);
}

void vez_VarTableFreeBlock(vez_VarTable *t, vez_Context *C)
{
    releaseBlock(t, C);
    t->slots = nullptr;
    t->entries = nullptr;
    t->slotCount = t->capacity = t->count = t->removed = 0;
}

int32_t vez_VarTableFind(const vez_VarTable *t, const vez_Variable &key, uint32_t hash)
{
    if (t->slotCount <= 0)
        return -1;
    const int32_t start = homeSlot(t, hash);
    int32_t p = start;
    do {
        int32_t held = t->slots[p];
        if (held == VEZ_SLOT_EMPTY)
            return -1;
        // Equal keys hash alike, so the stored hash settles most of the
        // other entries on a probe run without the key comparison.
        if (held >= 0 && t->entries[held].hash == hash && keysMatch(t->entries[held].key, key))
            return p;
        p = nextSlot(p, t->slotCount);
    } while (p != start);
    return -1;
}

vez_VarTableEntry *vez_VarTableGetString(const vez_VarTable *t, const char *bytes, uint32_t length,
                                         uint32_t hash)
{
    if (t->slotCount <= 0)
        return nullptr;
    const int32_t start = homeSlot(t, hash);
    int32_t p = start;
    do {
        int32_t held = t->slots[p];
        if (held == VEZ_SLOT_EMPTY)
            return nullptr;
        if (held >= 0) {
            vez_VarTableEntry *e = &t->entries[held];
            if (vez_VarTableEntryIsString(e, bytes, length, hash))
                return e;
        }
        p = nextSlot(p, t->slotCount);
    } while (p != start);
    return nullptr;
}

int32_t vez_VarTableFindEntry(const vez_VarTable *t, const vez_Variable &key, uint32_t hash)
{
    const int32_t n = t->count;
    if (n <= VEZ_VARTABLE_SCAN_MAX) {
        // Keys are unique, so the first match is the one the slots name.
        for (int32_t i = 0; i < n; ++i)
            if (t->entries[i].hash == hash && keysMatch(t->entries[i].key, key))
                return i;
        return -1;
    }
    const int32_t slot = vez_VarTableFind(t, key, hash);
    return slot < 0 ? -1 : t->slots[slot];
}

vez_VarTableEntry *vez_VarTableGet(const vez_VarTable *t, const vez_Variable &key)
{
    const int32_t index = vez_VarTableFindEntry(t, key, vez_VarHash(key));
    return index < 0 ? nullptr : &t->entries[index];
}

void vez_VarTableRebuildSlots(vez_VarTable *t, vez_Context *C, int32_t slots)
{
    if (slots == t->slotCount && t->slots) {
        placeAll(t);  // the entries stay where they are
        return;
    }
    resizeBlock(t, C, t->capacity, slots, SlotPlan::REBUILD);
}

void vez_VarTableResize(vez_VarTable *t, vez_Context *C, int32_t capacity, int32_t slots)
{
    if (capacity < t->count)
        capacity = t->count;  // never cut live entries
    resizeBlock(t, C, capacity, slots, slots == t->slotCount ? SlotPlan::KEEP : SlotPlan::REBUILD);
}

void vez_VarTableRehash(vez_VarTable *t, vez_Context *C, int32_t n)
{
    int32_t slots = vez_VarTablePrimeSize(n);
    if (slots == t->slotCount)
        return;
    vez_VarTableRebuildSlots(t, C, slots);
}

void vez_VarTableReserve(vez_VarTable *t, vez_Context *C, int32_t n)
{
    if (n == t->capacity)
        return;
    resizeBlock(t, C, reservedCapacity(t, n), t->slotCount, SlotPlan::KEEP);
}

int32_t vez_VarTableGrownCapacity(int32_t count)
{
    const int64_t grown = static_cast<int64_t>(count) + count / 2;
    if (grown < VEZ_VARTABLE_MIN_GROWTH)
        return VEZ_VARTABLE_MIN_GROWTH;
    return grown > INT32_MAX / 2 ? INT32_MAX / 2 : static_cast<int32_t>(grown);
}

vez_VarTableEntry *vez_VarTableSet(vez_VarTable *t, vez_Context *C, const vez_Variable &keyIn,
                                   const vez_Variable *valueIn)
{
    // Copies: the arguments may live in this table's entry array, which
    // can move below.
    const vez_Variable key = keyIn;
    const vez_Variable valueCopy = valueIn ? *valueIn : vez_MakeNull();
    const vez_Variable *value = &valueCopy;
    const uint32_t h = vez_VarHash(key);
    int32_t slot = vez_VarTableFind(t, key, h);
    if (slot >= 0) {
        vez_VarTableEntry *e = &t->entries[t->slots[slot]];
        vez_VarTableNoteReplace(t, key);
        vez_AssignValue(C, &e->value, *value);
        // The old value's destructor may have changed the table.
        slot = vez_VarTableFind(t, key, h);
        return slot >= 0 ? &t->entries[t->slots[slot]] : nullptr;
    }
    return vez_VarTableAddAbsent(t, C, key, h, value);
}

vez_VarTableEntry *vez_VarTableAddAbsent(vez_VarTable *t, vez_Context *C, const vez_Variable &keyIn, uint32_t h,
                                         const vez_Variable *valueIn)
{
    // Copies, as in vez_VarTableSet: the block may move below.
    const vez_Variable key = keyIn;
    const vez_Variable value = valueIn ? *valueIn : vez_MakeNull();
    const bool slotsFull = static_cast<double>(t->removed) + t->count + 1 >= 0.7 * t->slotCount;
    if (t->count >= t->capacity) {
        // Entries full: they grow by half, and the slots to what the new
        // capacity needs, in one reallocation (tombstones go when the
        // slots are rebuilt).
        const int32_t capacity = vez_VarTableGrownCapacity(t->count);
        const int32_t needed = vez_VarTableSlotsFor(capacity);
        const int32_t slots = needed > t->slotCount ? needed : t->slotCount;
        resizeBlock(t, C, capacity, slots,
                    slotsFull || slots != t->slotCount ? SlotPlan::REBUILD : SlotPlan::KEEP);
    } else if (slotsFull) {
        // Room for entries but not in the slots: tombstones (or a table
        // made with few slots) fill them.
        if (t->removed > t->count + 1) {
            // Mostly tombstones: clearing them frees room without growing.
            vez_VarTableRebuildSlots(t, C, t->slotCount);
        } else {
            // Removals go on here: room for 16 more keys past the live
            // ones keeps their tombstones from forcing a rebuild each time.
            double grown = 1.5 * t->slotCount;
            double needed = static_cast<double>(t->count) + 16;
            vez_VarTableRehash(t, C, static_cast<int32_t>(grown > needed ? grown : needed));
        }
    }
    if (t->shapeEpoch)
        ++*t->shapeEpoch;
    const int32_t index = t->count;
    vez_VarTableEntry *e = &t->entries[index];
    e->key = key;
    vez_AddRef(key);
    e->hash = h;
    e->value = value;
    vez_AddRef(e->value);
    t->count++;
    if (!placeEntry(t, index, h)) {
        // Unreachable with prime slot counts and the fill limit; kept so an
        // insertion can never lose an entry: re-place every entry.
        resizeBlock(t, C, t->capacity, vez_VarTablePrimeSize(t->slotCount * 2), SlotPlan::REBUILD);
    }
    return &t->entries[index];
}

void vez_VarTableUnset(vez_VarTable *t, vez_Context *C, const vez_Variable &keyIn)
{
    const vez_Variable key = keyIn;
    int32_t slot = vez_VarTableFind(t, key, vez_VarHash(key));
    if (slot >= 0) {
        const int32_t freed = t->slots[slot];
        vez_Variable oldKey = t->entries[freed].key;
        vez_Variable oldValue = t->entries[freed].value;
        if (t->shapeEpoch)
            ++*t->shapeEpoch;
        t->slots[slot] = VEZ_SLOT_REMOVED;
        t->removed++;
        t->count--;
        vez_VarTableMoveLastEntry(t, freed);
        // Released only now: their destruction may re-enter the table.
        vez_ReleaseValue(C, &oldKey);
        vez_ReleaseValue(C, &oldValue);
    }
    if (t->removed > 0.25 * t->capacity + 16) {
        const int32_t capacity = reservedCapacity(t, static_cast<int32_t>(0.75 * t->count + 0.25 * t->capacity));
        // At least twice the live entries, so the next inserts do not
        // grow the table straight back; tombstones go even when the slot
        // count stays.
        int32_t slots = static_cast<int32_t>(0.5 * capacity + 0.5 * t->count);
        if (slots < 2 * t->count)
            slots = 2 * t->count;
        resizeBlock(t, C, capacity, vez_VarTablePrimeSize(slots), SlotPlan::REBUILD);
    }
}

void vez_VarTableMoveLastEntry(vez_VarTable *t, int32_t freed)
{
    const int32_t last = t->count;
    if (freed == last)
        return;
    // The slot holding the last entry is found by the index it holds, so
    // keys that never compare equal (NaN) are found as well.
    const int32_t start = homeSlot(t, t->entries[last].hash);
    int32_t p = start;
    do {
        if (t->slots[p] == last) {
            t->slots[p] = freed;
            break;
        }
        p = nextSlot(p, t->slotCount);
    } while (p != start);
    t->entries[freed] = t->entries[last];
}
