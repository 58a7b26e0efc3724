// The engine's cache of freed small blocks, enabled on a bare shared state
// over a memory function that counts what it is asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
