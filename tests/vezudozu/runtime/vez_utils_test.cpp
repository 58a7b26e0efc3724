// Byte buffer growth, the script-value sort and the UTF-8 decoder.
#include <algorithm>
#include <random>
#include <vector>

#include "vezudozu/test_engine.h"

namespace {

using MemBufTest = EngineTest;

TEST_F(MemBufTest, ReserveAndAppendGrowAsSpecified)
{
    // Zero-initialized: no data and capacity 0.
    vez_MemBuf buf{};
    vez_MemBufReserve(&buf, C, 10);
    EXPECT_EQ(buf.capacity, 10u);
    vez_MemBufReserve(&buf, C, 4);  // never shrinks
    EXPECT_EQ(buf.capacity, 10u);
    vez_MemBufFree(&buf, C);

    // (bytes appended, capacity afterwards)
    const struct {
        // The capacities fit max(needed size, twice the old capacity): 3 then 4 needed gives 6, 14
        // needed beats 12, 28 needed equals 14 * 2, and appending 0 bytes changes nothing.
        uint64_t add, capacity;
    } steps[] = {{3, 3}, {1, 6}, {10, 14}, {14, 28}, {0, 28}};
    std::string expected;
    for (const auto &s : steps) {
        // The letter depends on the running size, so the final content check catches bytes written
        // at the wrong offset.
        std::string chunk(s.add, static_cast<char>('a' + expected.size() % 26));
        vez_MemBufAppend(&buf, C, chunk.data(), s.add);
        expected += chunk;
        EXPECT_EQ(buf.capacity, s.capacity);
        EXPECT_EQ(buf.size, expected.size());
    }
    EXPECT_EQ(std::string(buf.data, buf.size), expected);
    vez_MemBufFree(&buf, C);
    // Freeing also clears the pointer, so the buffer can be reused or freed again.
    EXPECT_EQ(buf.data, nullptr);
}

TEST_F(MemBufTest, AllocationsAreCountedWithTheirHeader)
{
    const uint64_t bytes = S()->memBytes;
    const uint64_t inUse = S()->memBlocksInUse;
    void *p = vez_Alloc(C, 100);
    // Each block is counted at 16 bytes beyond its requested size, and a realloc replaces the old
    // size while the block count stays unchanged.
    EXPECT_EQ(S()->memBytes, bytes + 116);
    EXPECT_EQ(S()->memBlocksInUse, inUse + 1);
    p = vez_Realloc(C, p, 200);
    EXPECT_EQ(S()->memBytes, bytes + 216);
    EXPECT_EQ(S()->memBlocksInUse, inUse + 1);
    vez_Free(C, p);
    EXPECT_EQ(S()->memBytes, bytes);
    EXPECT_EQ(S()->memBlocksInUse, inUse);
}

TEST(DefaultMemFunc, ReallocSemantics)
{
    // It acts like realloc: a null pointer allocates, and size 0 frees and returns null.
    void *p = vez_DefaultMemFunc(nullptr, nullptr, 8);
    ASSERT_NE(p, nullptr);
    p = vez_DefaultMemFunc(nullptr, p, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vez_DefaultMemFunc(nullptr, p, 0), nullptr);
    EXPECT_EQ(vez_DefaultMemFunc(nullptr, nullptr, 0), nullptr);
}

TEST(EngineRealloc, FailedAllocationStopsWithAMessage)
{
    vez_SharedState S{};
    // This allocator always fails, so the engine's realloc must end the process with the message
    // that the death test matches.
    S.memFunc = [](void *, void *, size_t) -> void * { return nullptr; };
    EXPECT_DEATH(vez_EngineRealloc(&S, nullptr, 1000), "out of memory");
}

int compareInts(const vez_Variable *a, const vez_Variable *b, void *)
{
    // Comparing instead of subtracting avoids int64 overflow when the values are far apart.
    return a->u.i > b->u.i ? 1 : a->u.i < b->u.i ? -1 : 0;
}

int compareDescending(const vez_Variable *a, const vez_Variable *b, void *calls)
{
    ++*static_cast<int *>(calls);
    // The swapped arguments give descending order, and the user data counts every call.
    return compareInts(b, a, nullptr);
}

std::vector<vez_Variable> ints(const std::vector<int64_t> &values)
{
    std::vector<vez_Variable> items;
    for (int64_t v : values)
        items.push_back(vez_MakeInt(v));
    return items;
}

std::vector<int64_t> values(const std::vector<vez_Variable> &items)
{
    std::vector<int64_t> out;
    for (const vez_Variable &v : items)
        out.push_back(v.u.i);
    return out;
}

TEST(QuickSort, SortsEveryShape)
{
    // A fixed seed makes the shuffled inputs the same on every run.
    std::mt19937 random(12345);
    std::vector<std::vector<int64_t>> inputs = {{}, {1}, {2, 1}, {3, 1, 2}, {4, 3, 2, 1}, {5, 1, 4, 2, 3}};
    // Each size adds four shapes: random, ascending, descending, and only three distinct values.
    for (int n : {6, 7, 17, 100, 1000}) {
        std::vector<int64_t> shuffled, sorted, reversed, dupes;
        for (int i = 0; i < n; ++i) {
            shuffled.push_back(static_cast<int64_t>(random() % 1000));
            sorted.push_back(i);
            reversed.push_back(n - i);
            dupes.push_back(i % 3);
        }
        inputs.insert(inputs.end(), {shuffled, sorted, reversed, dupes});
    }
    for (const auto &input : inputs) {
        std::vector<vez_Variable> items = ints(input);
        vez_QuickSort(items.data(), static_cast<int64_t>(items.size()), compareInts, nullptr);
        std::vector<int64_t> expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(values(items), expected) << "size " << input.size();
    }
}

TEST(QuickSort, UsesTheCallbackAndUserData)
{
    std::vector<vez_Variable> items = ints({3, 9, 1, 7, 5, 2, 8});
    int calls = 0;
    vez_QuickSort(items.data(), static_cast<int64_t>(items.size()), compareDescending, &calls);
    EXPECT_EQ(values(items), (std::vector<int64_t>{9, 8, 7, 5, 3, 2, 1}));
    // This proves the sort called the given comparison and did not use a built-in order.
    EXPECT_GT(calls, 0);
}

TEST(QuickSort, AllEqualItemsTerminate)
{
    // Only termination and the values are checked, since 3000 equal keys can make a partition that
    // scans for a strictly smaller or larger key run forever.
    std::vector<vez_Variable> items(3000, vez_MakeInt(4));
    vez_QuickSort(items.data(), static_cast<int64_t>(items.size()), compareInts, nullptr);
    for (const vez_Variable &v : items)
        EXPECT_EQ(v.u.i, 4);
}

// Counts the comparisons (user data: a counter).
int countingCompare(const vez_Variable *a, const vez_Variable *b, void *calls)
{
    // The counter must be int64_t, matching the calls variable passed as user data.
    ++*static_cast<int64_t *>(calls);
    return compareInts(a, b, nullptr);
}

TEST(QuickSort, ManyEqualItemsTakeLogLinearComparisons)
{
    // All equal, two values, and a few distinct ones among many equal:
    // quadratic would be 5e9 comparisons, n log2 n is 1.7e6.
    constexpr int64_t n = 100000;
    const struct {
        const char *name;
        int64_t (*value)(int64_t i);
    } shapes[] = {
        {"all equal", [](int64_t) { return int64_t{7}; }},
        {"two values", [](int64_t i) { return i % 2; }},
        {"mostly equal", [](int64_t i) { return i % 1000 == 0 ? i : int64_t{0}; }},
    };
    for (const auto &shape : shapes) {
        std::vector<int64_t> input;
        for (int64_t i = 0; i < n; ++i)
            input.push_back(shape.value(i));
        std::vector<vez_Variable> items = ints(input);
        int64_t calls = 0;
        vez_QuickSort(items.data(), n, countingCompare, &calls);
        std::sort(input.begin(), input.end());
        EXPECT_EQ(values(items), input) << shape.name;
        // 17 is about log2(100000) = 16.6, so the limit is 6.8 million calls, far below the
        // quadratic 5e9.
        EXPECT_LT(calls, 4 * n * 17) << shape.name;
    }
}

TEST(QuickSort, AStopFromTheComparisonEndsTheSortWithEveryItemKept)
{
    std::vector<int64_t> input;
    for (int64_t i = 0; i < 5000; ++i)
        input.push_back((i * 7919) % 5000);
    std::vector<vez_Variable> items = ints(input);
    int64_t calls = 0;
    auto stopAfter100 = [](const vez_Variable *a, const vez_Variable *b, void *user) {
        int64_t &n = *static_cast<int64_t *>(user);
        return ++n > 100 ? VEZ_SORT_STOP : compareInts(a, b, nullptr);
    };
    vez_QuickSort(items.data(), static_cast<int64_t>(items.size()), stopAfter100, &calls);
    // The 101st call returns the stop value and no further comparison is made.
    EXPECT_EQ(calls, 101);
    std::vector<int64_t> kept = values(items);
    std::sort(kept.begin(), kept.end());
    std::sort(input.begin(), input.end());
    // The sort may stop part way, but every item must still be present, each exactly once.
    EXPECT_EQ(kept, input);
}

// A positive result is the bytes consumed, 0 means empty input, -1 means a bad lead byte, and -n
// means a truncated or broken n-byte sequence: 0xE2 0x41 0x41 gives -3. For 0xC3 0xA9: (0x03 << 6)
// | 0x29 = 0xE9.
TEST(Utf8Decode, Table)
{
    const struct {
        std::vector<unsigned char> bytes;
        int result;
        uint32_t codePoint;
    } cases[] = {
        {{}, 0, 0},
        {{0x41}, 1, 0x41},
        {{0x00}, 1, 0},
        {{0xC3, 0xA9}, 2, 0xE9},
        {{0xE2, 0x82, 0xAC}, 3, 0x20AC},
        {{0xF0, 0x9F, 0x98, 0x80}, 4, 0x1F600},
        {{0xE2, 0x82}, -2, 0},
        {{0xF0, 0x9F, 0x98}, -3, 0},
        {{0x80}, -1, 0},
        {{0xBF, 0x41}, -1, 0},
        {{0xF8, 0x80, 0x80}, -1, 0},
        {{0xFF}, -1, 0},
        {{0xC3, 0x41}, -2, 0},
        {{0xE2, 0x41, 0x41}, -3, 0},
        {{0xC0, 0x80}, 2, 0},            // overlong, accepted as decoded
        {{0xED, 0xA0, 0x80}, 3, 0xD800}, // surrogate, accepted as decoded
        {{0xF4, 0x90, 0x80, 0x80}, 4, 0x110000},
    };
    for (const auto &c : cases) {
        uint32_t cp = 0;
        int r = vez_Utf8Decode(reinterpret_cast<const char *>(c.bytes.data()), c.bytes.size(), &cp);
        // Failures are labeled by length and first byte, with -1 for empty input.
        EXPECT_EQ(r, c.result) << "case with " << c.bytes.size() << " bytes, first "
                               << (c.bytes.empty() ? -1 : c.bytes[0]);
        // The code point is checked only on success, because the table's 0 for failures is not a
        // promised output.
        if (r > 0) {
            EXPECT_EQ(cp, c.codePoint);
        }
    }
}

} // namespace
