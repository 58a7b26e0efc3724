// Entity id pools: new ids in order, released ids first, oldest first;
// ids taken out of turn are never handed out twice.
#include "engine/core/id_pool.h"

#include <gtest/gtest.h>

using OrvikOnline::IdPool;

namespace {

// Released ids are handed out before new ones, in the order they were released: 5 before 3, and
// only then 6.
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
    // With a limit of 3, take gives -1 once 1 to 3 are out. A released id can still be taken
    // again.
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

TEST(IdPool, AnIdTakenOutOfTurnIsSkippedUntilReleased)
{
    // Reserved ids 3 and 4 are skipped by take, and an id already handed out cannot be reserved.
    // Releasing 3 lets it be reserved again without take also handing it out.
    IdPool pool(6);
    EXPECT_TRUE(pool.reserve(3));
    EXPECT_FALSE(pool.reserve(3)) << "in use";
    EXPECT_TRUE(pool.reserve(4));
    EXPECT_EQ(pool.take(), 1);
    EXPECT_EQ(pool.take(), 2);
    EXPECT_EQ(pool.take(), 5);
    EXPECT_FALSE(pool.reserve(1)) << "handed out already";
    pool.release(4);
    EXPECT_EQ(pool.take(), 4) << "back through release";
    EXPECT_EQ(pool.take(), 6);
    EXPECT_EQ(pool.take(), -1);
    pool.release(3);
    EXPECT_TRUE(pool.reserve(3)) << "released, so free again";
    EXPECT_EQ(pool.take(), -1) << "and not also waiting in the released list";
}

TEST(IdPool, AReservedIdReleasedBeforeItsTurnComesOnceInOrder)
{
    // An id reserved and released before take reaches it is handed out once, in its normal turn.
    IdPool pool;
    EXPECT_TRUE(pool.reserve(2));
    pool.release(2);
    EXPECT_EQ(pool.take(), 1);
    EXPECT_EQ(pool.take(), 2);
    EXPECT_EQ(pool.take(), 3);
}

TEST(IdPool, IdsOutsideTheRangeCannotBeReserved)
{
    // Only ids from 1 to the limit, inclusive, can be reserved.
    IdPool pool(10);
    EXPECT_FALSE(pool.reserve(0));
    EXPECT_FALSE(pool.reserve(-4));
    EXPECT_FALSE(pool.reserve(11));
    EXPECT_TRUE(pool.reserve(10));
}

} // namespace
