// The interned-string table's own steps: search, insertion, removal by
// backward shift, growth and shrinking. Records with chosen hashes force
// long probe runs, runs that wrap around the slot array and homes in the
// middle of other runs.
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vezudozu/test_engine.h"
#include "vezudozu/runtime/vez_string_table.h"

namespace {

// A string record owned by the test: "s<id>" with a chosen hash.
struct TestString {
    explicit TestString(int id, uint32_t hash) : text("s" + std::to_string(id))
    {
        storage.resize(sizeof(vez_String) + text.size() + 1);
        record = reinterpret_cast<vez_String *>(storage.data());
        record->refcount = 1;
        record->length = static_cast<uint32_t>(text.size());
        record->hash = hash;
        std::memcpy(vez_StringBytes(record), text.c_str(), text.size() + 1);
    }
    std::string text;
    std::vector<char> storage;
    vez_String *record;
};

class StringTableTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        vez_VarTableInit(&t, C, 11, 4);
    }
    void TearDown() override
    {
        // The table's hold is not counted: take everything out first.
        for (auto &entry : live)
            vez_StringTableDrop(&t, C, entry.second->record);
        vez_VarTableFree(&t, C);
        EngineTest::TearDown();
    }

    vez_VarTableEntry *find(const TestString &s, int32_t *freeSlot)
    {
        return vez_StringTableFind(&t, s.text.data(), static_cast<uint32_t>(s.text.size()), s.record->hash,
                                   freeSlot);
    }

    void add(int id, uint32_t hash)
    {
        auto s = std::make_unique<TestString>(id, hash);
        int32_t freeSlot;
        ASSERT_EQ(find(*s, &freeSlot), nullptr) << id;
        vez_StringTableAdd(&t, C, s->record, freeSlot);
        live[id] = std::move(s);
    }

    void drop(int id)
    {
        EXPECT_TRUE(vez_StringTableDrop(&t, C, live.at(id)->record)) << id;
        live.erase(id);
    }

    // Every live record is found, in exactly one slot, reachable from its
    // home slot without crossing an empty one; no tombstones.
    void expectConsistent()
    {
        ASSERT_EQ(t.count, static_cast<int32_t>(live.size()));
        EXPECT_EQ(t.removed, 0);
        std::vector<int> seen(static_cast<size_t>(t.count), 0);
        for (int32_t i = 0; i < t.slotCount; ++i) {
            const int32_t e = t.slots[i];
            EXPECT_NE(e, VEZ_SLOT_REMOVED);
            if (e < 0)
                continue;
            ASSERT_LT(e, t.count);
            seen[static_cast<size_t>(e)]++;
            int32_t p = static_cast<int32_t>(t.entries[e].hash % static_cast<uint32_t>(t.slotCount));
            while (p != i) {
                ASSERT_NE(t.slots[p], VEZ_SLOT_EMPTY) << "entry " << e << " cut off from its home";
                p = p + 2 >= t.slotCount ? p + 2 - t.slotCount : p + 2;
            }
        }
        for (int n : seen)
            EXPECT_EQ(n, 1);
        for (auto &entry : live) {
            int32_t freeSlot;
            vez_VarTableEntry *e = find(*entry.second, &freeSlot);
            ASSERT_NE(e, nullptr) << entry.first;
            EXPECT_EQ(e->key.u.s, entry.second->record);
            EXPECT_EQ(e->value.type, static_cast<uint32_t>(VT_NULL));
        }
    }

    vez_VarTable t{};
    std::map<int, std::unique_ptr<TestString>> live;
};

TEST_F(StringTableTest, SearchGivesTheSlotThatEndsTheRun)
{
    // Slots 3, 5 and 7 hold one run of records that all start at slot 3.
    for (int id = 0; id < 3; ++id)
        add(id, 3);
    const TestString absent(99, 3);
    int32_t freeSlot;
    EXPECT_EQ(find(absent, &freeSlot), nullptr);
    EXPECT_EQ(freeSlot, 9);
    EXPECT_EQ(t.slots[freeSlot], VEZ_SLOT_EMPTY);
    // Same hash and length but other bytes: not a match.
    const TestString twin(5, 3);
    EXPECT_EQ(find(twin, &freeSlot), nullptr);
    expectConsistent();
}

TEST_F(StringTableTest, RemovalPullsTheRunBack)
{
    // Run from slot 3: a(3) b(3) c(5) d(3); removing a must keep d
    // reachable and leave c where its home lets it be found.
    add(0, 3);
    add(1, 3);
    add(2, 5);
    add(3, 3);
    expectConsistent();
    drop(0);
    expectConsistent();
    drop(2);
    expectConsistent();
    for (int32_t i = 0; i < t.slotCount; ++i)
        EXPECT_NE(t.slots[i], VEZ_SLOT_REMOVED);
}

TEST_F(StringTableTest, RunsWrapAroundTheSlotArray)
{
    // 11 slots: a run from slot 9 continues at 0, 2, ...
    add(0, 9);
    add(1, 9);
    add(2, 0);
    add(3, 9);
    expectConsistent();
    drop(1);
    expectConsistent();
    drop(0);
    expectConsistent();
}

TEST_F(StringTableTest, DroppingAnAbsentRecordChangesNothing)
{
    add(0, 4);
    const TestString other(0, 4);  // same text, another record
    EXPECT_FALSE(vez_StringTableDrop(&t, C, other.record));
    EXPECT_EQ(t.count, 1);
    expectConsistent();
}

TEST_F(StringTableTest, ChurnKeepsEveryRecordReachable)
{
    // Few distinct hashes make long, overlapping runs; the table grows and
    // shrinks along the way.
    std::mt19937 random(7);
    int next = 0;
    for (int round = 0; round < 3000; ++round) {
        const bool grow = live.size() < 40 || (live.size() < 900 && random() % 3 != 0);
        if (grow) {
            add(next++, static_cast<uint32_t>(random() % 64));
        } else {
            auto it = live.begin();
            std::advance(it, static_cast<long>(random() % live.size()));
            drop(it->first);
        }
        if (round % 50 == 0)
            expectConsistent();
    }
    expectConsistent();
}

TEST_F(StringTableTest, GrowsEarlyAndShrinksWhenMostlyEmpty)
{
    for (int id = 0; id < 2000; ++id) {
        add(id, static_cast<uint32_t>(id) * 2654435761u);
        // Never fuller than three fifths.
        EXPECT_LE(5 * t.count, 3 * t.slotCount) << id;
    }
    expectConsistent();
    const int32_t fullSlots = t.slotCount;
    const int32_t fullCapacity = t.capacity;
    const uint64_t fullBytes = S()->memBytes;
    for (int id = 0; id < 1990; ++id)
        drop(id);
    expectConsistent();
    EXPECT_LT(t.slotCount, fullSlots);
    EXPECT_LT(t.capacity, fullCapacity);
    EXPECT_GE(t.slotCount, VEZ_STRING_TABLE_MIN_SLOTS);
    EXPECT_GE(t.capacity, VEZ_STRING_TABLE_MIN_SLOTS);
    EXPECT_LT(S()->memBytes, fullBytes);
}

} // namespace
