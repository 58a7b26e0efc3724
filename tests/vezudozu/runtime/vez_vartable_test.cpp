// The value hash table: growth, rehash, removal order, NaN keys, shrink.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "vezudozu/runtime/vez_vartable_internal.h"
#include "vezudozu/test_engine.h"

namespace {

class VarTableTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        vez_VarTableInit(&t, C, 4, 4);
    }
    void TearDown() override
    {
        vez_VarTableFree(&t, C);
        EngineTest::TearDown();
    }

    void set(const vez_Variable &key, int64_t value)
    {
        vez_Variable v = vez_MakeInt(value);
        vez_VarTableEntry *e = vez_VarTableSet(&t, C, key, &v);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->key.type, key.type);
        EXPECT_EQ(e->key.u.bits, key.u.bits);
        EXPECT_EQ(e->value.u.i, value);
    }

    // Value stored under the key, or -1 when absent.
    int64_t get(const vez_Variable &key) const
    {
        vez_VarTableEntry *e = vez_VarTableGet(&t, key);
        return e ? e->value.u.i : -1;
    }

    std::vector<int64_t> orderOfIntKeys() const
    {
        std::vector<int64_t> keys;
        for (int32_t i = 0; i < t.count; ++i)
            keys.push_back(t.entries[i].key.u.i);
        return keys;
    }

    // Every live entry stands in exactly one slot, and the slots follow
    // the entries in the table's one block.
    void expectConsistent() const
    {
        if (t.slotCount == 0) {
            EXPECT_EQ(t.slots, nullptr);
            EXPECT_EQ(t.entries, nullptr);
            EXPECT_EQ(t.count, 0);
        } else {
            EXPECT_EQ(static_cast<const void *>(t.slots), static_cast<const void *>(t.entries + t.capacity));
        }
        EXPECT_LE(t.count, t.capacity);
        std::vector<int> seen(static_cast<size_t>(t.count), 0);
        int removed = 0;
        for (int32_t i = 0; i < t.slotCount; ++i) {
            int32_t e = t.slots[i];
            if (e == VEZ_SLOT_REMOVED)
                removed++;
            else if (e >= 0) {
                ASSERT_LT(e, t.count);
                seen[static_cast<size_t>(e)]++;
            }
        }
        for (int n : seen)
            EXPECT_EQ(n, 1);
        EXPECT_EQ(removed, t.removed);
    }

    vez_VarTable t{};
};

// A string record with a chosen hash, owned by the test (its count never
// reaches zero), for forcing collisions.
struct FakeString {
    vez_String s{1000, 1, 0};
    char bytes[2] = {'x', 0};
    vez_Variable var()
    {
        vez_Variable v;
        v.type = VT_STRING;
        v.u.s = &s;
        return v;
    }
};

TEST(VarTablePrime, SlotCountsArePrime)
{
    const struct {
        int32_t n, prime;
    } cases[] = {{-3, 5}, {0, 5}, {4, 5}, {5, 5}, {6, 7}, {18, 19}, {25, 29},
                 {32, 37}, {49, 53}, {64, 67}, {121, 127}, {256, 257}, {1000, 1009}};
    for (const auto &c : cases)
        EXPECT_EQ(vez_VarTablePrimeSize(c.n), c.prime) << c.n;
}

TEST_F(VarTableTest, InitRoundsSlotCountUpToAPrime)
{
    EXPECT_EQ(t.slotCount, 5);
    EXPECT_EQ(t.capacity, 4);
    for (int32_t i = 0; i < t.slotCount; ++i)
        EXPECT_EQ(t.slots[i], VEZ_SLOT_EMPTY);
    // The engine's own tables (the string table's size as it starts: the
    // core library's names have grown the engine's one by now).
    EXPECT_EQ(S()->typeTable.slotCount, 37);
    EXPECT_EQ(S()->interfaceCache.slotCount, 67);
    vez_VarTable strings;
    vez_VarTableInit(&strings, C, 256, 256);
    EXPECT_EQ(strings.slotCount, 257);
    vez_VarTableFree(&strings, C);
}

TEST_F(VarTableTest, GrowthRehashesBeforeTheEntryIsWritten)
{
    // (key count after insert, slot count, entry capacity). The fixture's
    // table starts with fewer slots than its 4 entries need: the fourth key
    // grows the slots alone (with room for 16 more keys); from then on the
    // entries grow by half and the slots with them.
    const struct {
        int keys, slots, capacity;
    } steps[] = {{1, 5, 4},    {2, 5, 4},    {3, 5, 4},    {4, 19, 4},   {5, 19, 6},   {6, 19, 6},
                 {7, 19, 9},   {10, 19, 13}, {13, 19, 13}, {14, 29, 19}, {19, 29, 19}, {20, 41, 28},
                 {28, 41, 28}, {29, 61, 42}, {43, 97, 63}};
    int inserted = 0;
    for (const auto &s : steps) {
        while (inserted < s.keys) {
            set(vez_MakeInt(inserted * 7), inserted);
            inserted++;
        }
        EXPECT_EQ(t.count, s.keys);
        EXPECT_EQ(t.slotCount, s.slots) << s.keys;
        EXPECT_EQ(t.capacity, s.capacity) << s.keys;
        expectConsistent();
    }
    for (int i = 0; i < inserted; ++i)
        EXPECT_EQ(get(vez_MakeInt(i * 7)), i);
}

TEST_F(VarTableTest, ManyKeysKeepInsertionOrder)
{
    for (int i = 0; i < 2000; ++i)
        set(vez_MakeInt(i * 31 - 1000), i);
    expectConsistent();
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(get(vez_MakeInt(i * 31 - 1000)), i);
        EXPECT_EQ(t.entries[i].key.u.i, i * 31 - 1000);
    }
    EXPECT_EQ(get(vez_MakeInt(5)), -1);
}

TEST_F(VarTableTest, CollidingKeysAreNeverDropped)
{
    // Same and same-parity hashes: with an even slot count a step-2 probe
    // from an even home slot never reaches the odd slots.
    const uint32_t hashes[] = {0, 0, 2, 4, 0, 2, 6, 8, 0, 10, 4, 12, 0, 14, 16};
    constexpr int n = sizeof hashes / sizeof hashes[0];
    FakeString keys[n];
    for (int i = 0; i < n; ++i) {
        keys[i].s.hash = hashes[i];
        set(keys[i].var(), i);
        expectConsistent();
        EXPECT_EQ(t.count, i + 1);
    }
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(get(keys[i].var()), i);
    for (int i = 0; i < n; i += 2)
        vez_VarTableUnset(&t, C, keys[i].var());
    expectConsistent();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(get(keys[i].var()), i % 2 ? i : -1);
    vez_VarTableFree(&t, C);  // the keys live on this stack frame
    vez_VarTableInit(&t, C, 4, 4);
}

TEST_F(VarTableTest, RemovalMovesTheLastEntryIntoTheHole)
{
    const struct {
        std::vector<int64_t> keys;
        std::vector<int64_t> remove;
        std::vector<int64_t> order;
    } cases[] = {
        {{1, 2, 3, 4}, {2}, {1, 4, 3}},
        {{1, 2, 3}, {1}, {3, 2}},
        {{1, 2, 3}, {3}, {1, 2}},
        {{1}, {1}, {}},
        {{1, 2, 3}, {9}, {1, 2, 3}},
        {{1, 2, 3, 4, 5}, {1, 5, 2}, {4, 3}},
    };
    for (const auto &c : cases) {
        vez_VarTableFree(&t, C);
        vez_VarTableInit(&t, C, 4, 4);
        for (int64_t k : c.keys)
            set(vez_MakeInt(k), k * 10);
        for (int64_t k : c.remove)
            vez_VarTableUnset(&t, C, vez_MakeInt(k));
        EXPECT_EQ(orderOfIntKeys(), c.order);
        expectConsistent();
        for (int64_t k : c.order)
            EXPECT_EQ(get(vez_MakeInt(k)), k * 10);
    }
}

TEST_F(VarTableTest, ReplacingKeepsThePositionAndNoValueStoresNull)
{
    set(vez_MakeInt(1), 10);
    set(vez_MakeInt(2), 20);
    set(vez_MakeInt(1), 11);
    EXPECT_EQ(orderOfIntKeys(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(get(vez_MakeInt(1)), 11);
    vez_VarTableEntry *e = vez_VarTableSet(&t, C, vez_MakeInt(2), nullptr);
    EXPECT_EQ(e->value.type, VT_NULL);
    EXPECT_EQ(t.count, 2);
}

TEST_F(VarTableTest, KeysMatchByTypeAndValue)
{
    const vez_Variable keys[] = {vez_MakeNull(), vez_MakeBool(false), vez_MakeBool(true), vez_MakeInt(1),
                                 vez_MakeReal(1.0), vez_MakeReal(0.0), vez_MakePtr(nullptr)};
    for (size_t i = 0; i < std::size(keys); ++i)
        set(keys[i], static_cast<int64_t>(i));
    EXPECT_EQ(t.count, static_cast<int32_t>(std::size(keys)));
    for (size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(get(keys[i]), static_cast<int64_t>(i));
    EXPECT_EQ(get(vez_MakeReal(-0.0)), 5);  // -0.0 is the key 0.0
    EXPECT_EQ(vez_VarHash(vez_MakeNull()), 0u);
    EXPECT_EQ(vez_VarHash(vez_MakeBool(true)), 1u);
}

TEST_F(VarTableTest, NaNKeysAreNeverFound)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    set(vez_MakeReal(nan), 1);
    set(vez_MakeReal(nan), 2);
    set(vez_MakeInt(7), 3);
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(vez_VarTableFind(&t, vez_MakeReal(nan), vez_VarHash(vez_MakeReal(nan))), -1);
    vez_VarTableUnset(&t, C, vez_MakeReal(nan));
    EXPECT_EQ(t.count, 3);
    // Moving a NaN entry (the last one) into a hole finds its slot by index.
    set(vez_MakeReal(nan), 4);
    vez_VarTableUnset(&t, C, vez_MakeInt(7));
    EXPECT_EQ(t.count, 3);
    expectConsistent();
    EXPECT_TRUE(std::isnan(t.entries[2].key.u.r));
    EXPECT_EQ(t.entries[2].value.u.i, 4);
}

TEST_F(VarTableTest, ManyRemovalsShrinkTheTable)
{
    for (int i = 0; i < 200; ++i)
        set(vez_MakeInt(i), i);
    const int32_t bigCapacity = t.capacity;
    const int32_t bigSlots = t.slotCount;
    for (int i = 0; i < 190; ++i)
        vez_VarTableUnset(&t, C, vez_MakeInt(i));
    EXPECT_EQ(t.count, 10);
    EXPECT_LT(t.capacity, bigCapacity);
    EXPECT_LT(t.slotCount, bigSlots);
    EXPECT_LE(t.removed, 0.25 * t.capacity + 16);
    expectConsistent();
    for (int i = 190; i < 200; ++i)
        EXPECT_EQ(get(vez_MakeInt(i)), i);
}

TEST_F(VarTableTest, ShrinkingLeavesRoomForTwiceTheEntries)
{
    // Removing a quarter of the keys at a time: every shrink keeps at
    // least two slots per live entry, so the next inserts do not regrow.
    for (int i = 0; i < 400; ++i)
        set(vez_MakeInt(i), i);
    int shrinks = 0;
    for (int i = 0; i < 300; ++i) {
        const int32_t slots = t.slotCount;
        vez_VarTableUnset(&t, C, vez_MakeInt(i));
        if (t.slotCount != slots || t.removed == 0) {
            shrinks++;
            EXPECT_GE(t.slotCount, 2 * t.count) << i;
            EXPECT_EQ(t.removed, 0);
        }
    }
    EXPECT_GT(shrinks, 0);
    expectConsistent();
    const int32_t slots = t.slotCount;
    for (int i = 0; i < 20; ++i)
        set(vez_MakeInt(1000 + i), i);
    EXPECT_EQ(t.slotCount, slots);
    for (int i = 300; i < 400; ++i)
        EXPECT_EQ(get(vez_MakeInt(i)), i);
}

TEST_F(VarTableTest, ChurnClearsTombstonesWithoutGrowing)
{
    // A few live keys and a stream of keys added and removed again: the
    // tombstones they leave are cleared in place instead of growing.
    for (int i = 0; i < 4; ++i)
        set(vez_MakeInt(i), i);
    const int32_t slots = t.slotCount;
    for (int i = 100; i < 400; ++i) {
        set(vez_MakeInt(i), i);
        vez_VarTableUnset(&t, C, vez_MakeInt(i));
        ASSERT_EQ(t.slotCount, slots) << i;
    }
    expectConsistent();
    EXPECT_EQ(t.count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(get(vez_MakeInt(i)), i);
}

TEST_F(VarTableTest, RemovingAnAbsentKeyCanShrink)
{
    for (int i = 0; i < 100; ++i)
        set(vez_MakeInt(i), i);
    for (int i = 0; i < 20; ++i)
        vez_VarTableUnset(&t, C, vez_MakeInt(i));
    const int32_t capacity = t.capacity;
    ASSERT_LE(t.removed, 0.25 * capacity + 16);
    // Tombstones that stayed (a rehash that kept its slot count leaves them).
    t.removed = static_cast<int32_t>(0.25 * capacity + 17);
    vez_VarTableUnset(&t, C, vez_MakeInt(12345));
    EXPECT_LT(t.capacity, capacity);
    EXPECT_EQ(t.removed, 0);
    expectConsistent();
    for (int i = 20; i < 100; ++i)
        EXPECT_EQ(get(vez_MakeInt(i)), i);
}

TEST_F(VarTableTest, StringKeysAreCountedAndFoundByText)
{
    vez_Variable hello = str("hello");
    set(hello, 1);
    EXPECT_EQ(hello.u.s->refcount, 2);
    EXPECT_EQ(vez_VarTableGetString(&t, "hello", 5, hello.u.s->hash)->value.u.i, 1);
    EXPECT_EQ(vez_VarTableGetString(&t, "hell", 4, vez_HashStringBytes("hell", 4)), nullptr);
    vez_VarTableUnset(&t, C, hello);
    EXPECT_EQ(hello.u.s->refcount, 1);
    vez_ReleaseValue(C, &hello);
}

TEST(VarTableSizing, SlotsForKeepTheFillBelowSevenTenths)
{
    const struct {
        int32_t entries, slots;
    } cases[] = {{-1, 5}, {0, 5}, {1, 5}, {3, 5},  {4, 7},   {5, 11},  {7, 11},
                 {8, 13}, {9, 13}, {10, 17}, {13, 19}, {28, 41}, {42, 61}, {1000, 1429}};
    for (const auto &c : cases)
        EXPECT_EQ(vez_VarTableSlotsFor(c.entries), c.slots) << c.entries;
    // The fewest: n entries fit below 0.7 of the slots, and no smaller
    // prime would hold them.
    for (int32_t n = 0; n < 3000; ++n) {
        const int32_t slots = vez_VarTableSlotsFor(n);
        ASSERT_EQ(vez_VarTablePrimeSize(slots), slots) << n;
        ASSERT_LT(n, 0.7 * slots) << n;
        const int32_t smaller = vez_VarTablePrimeSize(slots > 5 ? static_cast<int32_t>(n / 0.7) : 5);
        ASSERT_TRUE(smaller == slots || !(n < 0.7 * smaller)) << n;
    }
}

TEST(VarTableSizing, EntriesGrowByHalfFromFour)
{
    const struct {
        int32_t count, grown;
    } cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 6}, {6, 9}, {9, 13}, {13, 19}, {32, 48}, {1000, 1500}};
    for (const auto &c : cases)
        EXPECT_EQ(vez_VarTableGrownCapacity(c.count), c.grown) << c.count;
}

TEST_F(VarTableTest, ASizedTableHoldsItsEntriesWithoutGrowing)
{
    for (int32_t n : {1, 2, 3, 4, 5, 7, 10, 33, 100}) {
        vez_VarTableFree(&t, C);
        vez_VarTableInitSized(&t, C, n);
        EXPECT_EQ(t.capacity, n);
        EXPECT_EQ(t.slotCount, vez_VarTableSlotsFor(n));
        const vez_VarTableEntry *block = t.entries;
        for (int i = 0; i < n; ++i)
            set(vez_MakeInt(i * 13), i);
        EXPECT_EQ(t.entries, block) << n;  // not moved
        EXPECT_EQ(t.capacity, n);
        expectConsistent();
        // One more grows the entries by half and the slots with them.
        set(vez_MakeInt(-1), -1);
        EXPECT_EQ(t.capacity, vez_VarTableGrownCapacity(n)) << n;
        EXPECT_EQ(t.slotCount, std::max(vez_VarTableSlotsFor(t.capacity), vez_VarTableSlotsFor(n))) << n;
        expectConsistent();
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(t.entries[i].key.u.i, i * 13);
        EXPECT_EQ(get(vez_MakeInt(-1)), -1);
    }
}

TEST_F(VarTableTest, AnEmptySizedTableHasNoBlockUntilItsFirstKey)
{
    vez_VarTableFree(&t, C);
    vez_VarTableInitSized(&t, C, 0);
    expectConsistent();
    const uint64_t blocks = S()->memBlocksInUse;
    EXPECT_EQ(get(vez_MakeInt(1)), -1);
    EXPECT_EQ(vez_VarTableGetString(&t, "x", 1, vez_HashStringBytes("x", 1)), nullptr);
    vez_VarTableUnset(&t, C, vez_MakeInt(1));
    EXPECT_EQ(S()->memBlocksInUse, blocks);
    expectConsistent();
    set(vez_MakeInt(1), 10);
    EXPECT_EQ(S()->memBlocksInUse, blocks + 1);  // entries and slots: one block
    EXPECT_EQ(t.capacity, VEZ_VARTABLE_MIN_GROWTH);
    EXPECT_EQ(t.slotCount, vez_VarTableSlotsFor(VEZ_VARTABLE_MIN_GROWTH));
    expectConsistent();
    // Emptied again, it keeps its block.
    vez_VarTableUnset(&t, C, vez_MakeInt(1));
    EXPECT_EQ(t.count, 0);
    expectConsistent();
    set(vez_MakeInt(2), 20);
    EXPECT_EQ(orderOfIntKeys(), (std::vector<int64_t>{2}));
}

TEST_F(VarTableTest, GrowingFromALiteralSizeCrossesIntoLargeGrowth)
{
    // Capacities a table made for 3 entries passes through while 2000
    // keys arrive: half again each time, the slots always sized for them.
    vez_VarTableFree(&t, C);
    vez_VarTableInitSized(&t, C, 3);
    std::vector<int32_t> capacities{t.capacity};
    for (int i = 0; i < 2000; ++i) {
        set(vez_MakeInt(i * 7 + 1), i);
        if (t.capacity != capacities.back())
            capacities.push_back(t.capacity);
        ASSERT_LT(t.count + t.removed, 0.7 * t.slotCount) << i;
        ASSERT_GE(t.slotCount, vez_VarTableSlotsFor(t.capacity)) << i;
    }
    const std::vector<int32_t> expected{3,   4,   6,   9,   13,  19,  28,  42,  63,  94,
                                        141, 211, 316, 474, 711, 1066, 1599, 2398};
    EXPECT_EQ(capacities, expected);
    expectConsistent();
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(get(vez_MakeInt(i * 7 + 1)), i);
        ASSERT_EQ(t.entries[i].key.u.i, i * 7 + 1);
    }
}

TEST_F(VarTableTest, RemovalThenReinsertInASizedTable)
{
    const struct {
        int32_t size;
        std::vector<int64_t> remove;
        std::vector<int64_t> order;  // after the removed keys come back, in the same order
    } cases[] = {
        {4, {2}, {1, 4, 3, 2}},
        {4, {1, 4}, {3, 2, 1, 4}},
        {3, {1, 2, 3}, {1, 2, 3}},
        {2, {1}, {2, 1}},
        {7, {3, 5, 1}, {6, 2, 7, 4, 3, 5, 1}},
    };
    for (const auto &c : cases) {
        vez_VarTableFree(&t, C);
        vez_VarTableInitSized(&t, C, c.size);
        for (int64_t k = 1; k <= c.size; ++k)
            set(vez_MakeInt(k), k * 10);
        for (int64_t k : c.remove)
            vez_VarTableUnset(&t, C, vez_MakeInt(k));
        expectConsistent();
        for (int64_t k : c.remove)
            set(vez_MakeInt(k), k * 10);
        EXPECT_EQ(orderOfIntKeys(), c.order) << c.size;
        EXPECT_EQ(t.capacity, c.size);  // the entries had room all along
        expectConsistent();
        for (int64_t k = 1; k <= c.size; ++k)
            EXPECT_EQ(get(vez_MakeInt(k)), k * 10);
    }
}

TEST_F(VarTableTest, ChurnMatchesAModelOfOrderAndRemoval)
{
    // Random inserts, replacements and removals against a list that keeps
    // insertion order and moves the last entry into a hole; from several
    // starting sizes, through tombstone clearing, growth and shrinking.
    for (int32_t start : {0, 1, 3, 4, 7, 20}) {
        vez_VarTableFree(&t, C);
        vez_VarTableInitSized(&t, C, start);
        std::vector<std::pair<int64_t, int64_t>> model;
        uint32_t seed = 12345u + static_cast<uint32_t>(start);
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7fffu;
        };
        for (int step = 0; step < 4000; ++step) {
            // Phases: mostly inserting, then mostly removing, then mixed.
            const int phase = step / 1000;
            const uint32_t roll = next() % 10;
            const bool remove = phase == 1 ? roll < 7 : phase == 0 ? roll < 2 : roll < 5;
            const int64_t key = static_cast<int64_t>(next() % (phase == 3 ? 40 : 600));
            auto it = std::find_if(model.begin(), model.end(), [key](const auto &e) { return e.first == key; });
            if (remove) {
                vez_VarTableUnset(&t, C, vez_MakeInt(key));
                if (it != model.end()) {
                    *it = model.back();
                    model.pop_back();
                }
            } else {
                set(vez_MakeInt(key), step);
                if (it != model.end())
                    it->second = step;
                else
                    model.emplace_back(key, step);
                ASSERT_LT(t.count + t.removed, 0.7 * t.slotCount) << start << " " << step;
            }
            ASSERT_EQ(t.count, static_cast<int32_t>(model.size())) << start << " " << step;
            if (step % 97 == 0 || step > 3960) {
                expectConsistent();
                for (size_t i = 0; i < model.size(); ++i) {
                    ASSERT_EQ(t.entries[i].key.u.i, model[i].first) << start << " " << step;
                    ASSERT_EQ(get(vez_MakeInt(model[i].first)), model[i].second);
                }
            }
        }
    }
}

TEST_F(VarTableTest, MovingTheBlockAdvancesTheShapeEpoch)
{
    uint64_t epoch = 0;
    for (int i = 0; i < 3; ++i)
        set(vez_MakeInt(i), i);
    t.shapeEpoch = &epoch;
    const vez_VarTableEntry *before = t.entries;
    vez_VarTableReserve(&t, C, 40);
    EXPECT_GT(epoch, 0u);
    EXPECT_NE(t.entries, before);
    expectConsistent();
    uint64_t seen = epoch;
    vez_VarTableRehash(&t, C, 60);
    EXPECT_GT(epoch, seen);
    expectConsistent();
    // Clearing tombstones at the same slot count leaves the entries put.
    vez_VarTableUnset(&t, C, vez_MakeInt(1));
    seen = epoch;
    before = t.entries;
    vez_VarTableRebuildSlots(&t, C, t.slotCount);
    EXPECT_EQ(t.entries, before);
    EXPECT_EQ(t.removed, 0);
    expectConsistent();
    EXPECT_EQ(orderOfIntKeys(), (std::vector<int64_t>{0, 2}));
    t.shapeEpoch = nullptr;
}

TEST_F(VarTableTest, ReserveKeepsEverySlotWhereItWas)
{
    // The interned-string table keeps a searched slot index across a
    // reserve: every slot must stay as it was, tombstones included.
    for (int i = 0; i < 10; ++i)
        set(vez_MakeInt(i), i);
    vez_VarTableUnset(&t, C, vez_MakeInt(4));
    const std::vector<int32_t> slots(t.slots, t.slots + t.slotCount);
    for (int32_t n : {100, 12, 4}) {
        vez_VarTableReserve(&t, C, n);
        EXPECT_EQ(t.capacity, std::max(n, t.count));
        EXPECT_EQ(std::vector<int32_t>(t.slots, t.slots + t.slotCount), slots) << n;
        expectConsistent();
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(get(vez_MakeInt(i)), i == 4 ? -1 : i);
}

TEST_F(VarTableTest, ATableWithItsBlockBehindItNeverFreesThatBlock)
{
    // Filled to its room, then grown, freed or emptied: the block behind
    // the table is never handed to the allocator (AddressSanitizer reports
    // a bad free), and the keys move out intact when it grows.
    enum class Then { GROW, FREE_FULL, FREE_EMPTY };
    for (int32_t n : {1, 2, 4}) {
        for (Then then : {Then::GROW, Then::FREE_FULL, Then::FREE_EMPTY}) {
            std::vector<uint64_t> memory((sizeof(vez_VarTable) + vez_VarTableInlineBytes(n)) / 8 + 1);
            auto *it = new (memory.data()) vez_VarTable;
            vez_VarTableInitInline(it, n);
            EXPECT_TRUE(vez_VarTableBlockIsInline(it));
            EXPECT_EQ(it->capacity, n);
            EXPECT_EQ(it->slotCount, vez_VarTableSlotsFor(n));
            const uint64_t blocks = S()->memBlocksInUse;
            const int32_t fill = then == Then::FREE_EMPTY ? 0 : n;
            for (int32_t i = 0; i < fill; ++i) {
                vez_Variable v = vez_MakeInt(i);
                vez_VarTableSet(it, C, vez_MakeInt(i * 7), &v);
            }
            EXPECT_EQ(S()->memBlocksInUse, blocks);
            EXPECT_TRUE(vez_VarTableBlockIsInline(it));
            if (then == Then::GROW) {
                vez_Variable v = vez_MakeInt(-1);
                vez_VarTableSet(it, C, vez_MakeInt(-1), &v);
                EXPECT_FALSE(vez_VarTableBlockIsInline(it)) << n;
                EXPECT_EQ(S()->memBlocksInUse, blocks + 1);
                for (int32_t i = 0; i < n; ++i) {
                    const vez_VarTableEntry *e = vez_VarTableGet(it, vez_MakeInt(i * 7));
                    ASSERT_NE(e, nullptr) << i;
                    EXPECT_EQ(e->value.u.i, i);
                    EXPECT_EQ(it->entries + i, e);  // insertion order kept
                }
            }
            vez_VarTableFree(it, C);
            EXPECT_EQ(S()->memBlocksInUse, blocks) << n;  // any grown block gone
            EXPECT_EQ(it->entries, nullptr);
        }
    }
}

} // namespace
