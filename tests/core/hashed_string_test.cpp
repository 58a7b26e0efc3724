/*
 * These tests check the string hash: fixed results for "" and "abc", hashString and HashedString
 * stopping at the first NUL, and hashBytes hashing every byte it is given.
 */
#include "core/hashed_string.h"

#include <gtest/gtest.h>

using namespace OrvikOnline;

TEST(HashString, KnownValues)
{
    EXPECT_EQ(hashString(""), 0x811c9dc5u);
    EXPECT_EQ(hashString("abc"), 0x1a47e90bu);
}

TEST(HashString, StopsAtNulButBytesVersionDoesNot)
{
    const char text[] = {'a', 'b', 'c', '\0', 'd'};
    EXPECT_EQ(hashBytes(text, 3), hashString("abc"));
    EXPECT_NE(hashBytes(text, 5), hashString("abc"));
    HashedString hs(std::string(text, 5));
    EXPECT_EQ(hs.text().size(), 5u);
    EXPECT_EQ(hs.hash(), hashString("abc"));
}
