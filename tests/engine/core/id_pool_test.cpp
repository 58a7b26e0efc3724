// Entity id pools: new ids in order, released ids first, oldest first.
#include "engine/core/id_pool.h"

#include <gtest/gtest.h>

using OrvikOnline::IdPool;

namespace {

TEST(IdPool, ReusesReleasedIdsOldestFirstBeforeNewOnes)
{
    IdPool pool;
    for (int32_t expected = 1; expected <= 5; ++expected)
        EXPECT_EQ(pool.take(), expected);
    pool.release(5);
    pool.release(3);
    EXPECT_EQ(pool.take(), 5);
    EXPECT_EQ(pool.take(), 3);
    EXPECT_EQ(pool.take(), 6);
}

TEST(IdPool, GivesMinusOneOnceTheLimitIsReached)
{
    IdPool pool(3);
    EXPECT_EQ(pool.take(), 1);
    EXPECT_EQ(pool.take(), 2);
    EXPECT_EQ(pool.take(), 3);
    EXPECT_EQ(pool.take(), -1);
    EXPECT_EQ(pool.take(), -1);
    pool.release(2);
    EXPECT_EQ(pool.take(), 2);
    EXPECT_EQ(pool.take(), -1);
    EXPECT_EQ(IdPool::DEFAULT_LIMIT, 1000000000);
}

} // namespace
