// The engine's cache of freed small blocks, enabled on a bare shared state
// over a memory function that counts what it is asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"

namespace {

struct CountingMemory {
    int taken = 0;     // blocks the memory function handed out
    int returned = 0;  // blocks given back to it
    std::vector<size_t> sizes;

    static void *func(void *user, void *ptr, size_t size)
    {
        auto *self = static_cast<CountingMemory *>(user);
        if (ptr && !size)
            self->returned++;
        if (!ptr && size) {
            self->taken++;
            self->sizes.push_back(size);
        }
        return vez_DefaultMemFunc(nullptr, ptr, size);
    }
};

struct SmallBlocksTest : ::testing::Test {
    CountingMemory memory;
    vez_SharedState S{};

    void SetUp() override
    {
        S.memFunc = CountingMemory::func;
        S.memUser = &memory;
        S.smallBlocks.limit = VEZ_SMALL_CACHE_BYTES;
    }
    void TearDown() override
    {
        vez_ReleaseSmallBlocks(&S.smallBlocks, S.memFunc, S.memUser);
        EXPECT_EQ(memory.taken, memory.returned);
        EXPECT_EQ(S.memBytes, 0u);
        EXPECT_EQ(S.memBlocksInUse, 0u);
    }
};

TEST_F(SmallBlocksTest, FreedBlocksAreReusedNewestFirstAndCountedAsFreed)
{
    void *a = vez_EngineRealloc(&S, nullptr, 40);
    void *b = vez_EngineRealloc(&S, nullptr, 40);
    EXPECT_EQ(S.memBytes, 2u * 56);
    // A small block is taken at its class's full size.
    EXPECT_EQ(memory.sizes, (std::vector<size_t>{64, 64}));
    vez_EngineRealloc(&S, a, 0);
    vez_EngineRealloc(&S, b, 0);
    EXPECT_EQ(S.memBytes, 0u);
    EXPECT_EQ(S.memBlocksInUse, 0u);
    EXPECT_EQ(memory.returned, 0);

    // Any request of the same class gets a kept block, the last freed first.
    EXPECT_EQ(vez_EngineRealloc(&S, nullptr, 48), b);
    EXPECT_EQ(vez_EngineRealloc(&S, nullptr, 33), a);
    EXPECT_EQ(memory.taken, 2);
    EXPECT_EQ(S.memBytes, 64u + 49);
    // Another class takes a new block.
    void *c = vez_EngineRealloc(&S, nullptr, 10);
    EXPECT_EQ(memory.taken, 3);
    for (void *p : {a, b, c})
        vez_EngineRealloc(&S, p, 0);
}

TEST_F(SmallBlocksTest, ReallocKeepsTheContentsAcrossClassesAndSizes)
{
    // (new size) in order: the same class, a larger class, a large block,
    // back to a small one, then a smaller class.
    const size_t sizes[] = {20, 30, 100, 4000, 200, 5};
    unsigned char pattern[16];
    for (int i = 0; i < 16; ++i)
        pattern[i] = static_cast<unsigned char>(0xA0 + i);
    auto *p = static_cast<unsigned char *>(vez_EngineRealloc(&S, nullptr, 16));
    std::memcpy(p, pattern, 16);
    size_t expectedBytes = 32;
    EXPECT_EQ(S.memBytes, expectedBytes);
    for (size_t size : sizes) {
        p = static_cast<unsigned char *>(vez_EngineRealloc(&S, p, size));
        const size_t kept = size < 16 ? size : 16;
        EXPECT_EQ(std::memcmp(p, pattern, kept), 0) << "after a resize to " << size;
        // The whole block is usable (AddressSanitizer checks the writes).
        std::memset(p + kept, 0x5A, size - kept);
        EXPECT_EQ(S.memBytes, size + VEZ_MEM_HEADER);
        EXPECT_EQ(S.memBlocksInUse, 1u);
    }
    vez_EngineRealloc(&S, p, 0);
}

// vez_Alloc and vez_Free take and free small blocks on their own, without
// the general reallocation: the same counts, the same cache, the same
// headers, on both sides of the small-block limit.
TEST_F(SmallBlocksTest, AllocAndFreeKeepTheCountsAndCacheOfTheGeneralPath)
{
    vez_Context C{};
    C.shared = &S;
    const size_t largestSmall = VEZ_SMALL_BLOCK_MAX - VEZ_MEM_HEADER;
    const struct {
        size_t size;
        bool kept;  // freed into the cache rather than given back
    } cases[] = {{1, true}, {largestSmall, true}, {largestSmall + 1, false}, {4000, false}};
    for (const auto &c : cases) {
        const int returnedBefore = memory.returned;
        auto *p = static_cast<unsigned char *>(vez_Alloc(&C, c.size));
        ASSERT_NE(p, nullptr) << c.size;
        std::memset(p, 0x5A, c.size);
        EXPECT_EQ(S.memBytes, c.size + VEZ_MEM_HEADER) << c.size;
        EXPECT_EQ(S.memBlocksInUse, 1u) << c.size;
        // Small blocks are taken at their class's full size, others exactly.
        const size_t total = c.size + VEZ_MEM_HEADER;
        EXPECT_EQ(memory.sizes.back(), c.kept ? (total + 15) / 16 * 16 : total) << c.size;
        vez_Free(&C, p);
        EXPECT_EQ(S.memBytes, 0u) << c.size;
        EXPECT_EQ(S.memBlocksInUse, 0u) << c.size;
        EXPECT_EQ(memory.returned - returnedBefore, c.kept ? 0 : 1) << c.size;
        if (c.kept)  // the general path hands the same block out again
            EXPECT_EQ(vez_EngineRealloc(&S, nullptr, c.size), p) << c.size;
        else
            continue;
        // ... and vez_Free takes back what the general path made.
        vez_Free(&C, p);
        EXPECT_EQ(vez_Alloc(&C, c.size), p) << c.size;
        // A block from vez_Alloc grows and shrinks through the general path.
        p = static_cast<unsigned char *>(vez_Realloc(&C, p, 1000));
        EXPECT_EQ(S.memBytes, 1000 + VEZ_MEM_HEADER) << c.size;
        vez_Free(&C, vez_Realloc(&C, p, 8));
        EXPECT_EQ(S.memBytes, 0u) << c.size;
    }
    EXPECT_EQ(S.memBlocksAllocated, S.memBlocksFreed);
    EXPECT_EQ(vez_Alloc(&C, 0), nullptr);
    EXPECT_EQ(S.memBlocksInUse, 0u);
}

TEST_F(SmallBlocksTest, TheCacheHoldsABoundedNumberOfBytes)
{
    const size_t classBytes = VEZ_SMALL_BLOCK_MAX;
    const size_t fits = VEZ_SMALL_CACHE_BYTES / classBytes;
    std::vector<void *> blocks;
    for (size_t i = 0; i < fits + 10; ++i)
        blocks.push_back(vez_EngineRealloc(&S, nullptr, classBytes - VEZ_MEM_HEADER));
    for (void *p : blocks)
        vez_EngineRealloc(&S, p, 0);
    EXPECT_EQ(memory.returned, 10);
    EXPECT_EQ(S.smallBlocks.cachedBytes, fits * classBytes);
}

TEST(SmallBlocksWithoutRoom, EveryFreedBlockGoesBack)
{
    CountingMemory memory;
    vez_SharedState S{};
    S.memFunc = CountingMemory::func;
    S.memUser = &memory;
    vez_EngineRealloc(&S, vez_EngineRealloc(&S, nullptr, 24), 0);
    EXPECT_EQ(memory.returned, 1);
    EXPECT_EQ(S.smallBlocks.cachedBytes, 0u);
}

} // namespace
