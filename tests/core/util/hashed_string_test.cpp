/*
 * Checks hashString and hashBytes against a plain 32-bit FNV-1a reference, including the sampling
 * that hashes only every step-th byte of long strings. It also covers the HashedString wrapper and
 * its map and set, which identify keys by hash alone.
 */
#include "core/util/hashed_string.h"

#include <gtest/gtest.h>

#include <string>

using namespace OrvikOnline;

namespace {
// Plain 32-bit FNV-1a over the listed byte positions, as a reference.
uint32_t fnv1aAt(const std::string &text, size_t step)
{
    uint32_t h = 0x811c9dc5u;
    for (size_t i = 0; i < text.size(); i += step) {
        // The cast to unsigned char keeps bytes of 0x80 and above from sign-extending before the
        // XOR.
        h ^= static_cast<unsigned char>(text[i]);
        h *= 16777619u;
    }
    return h;
}

std::string patterned(size_t length)
{
    std::string text;
    // 7 and 26 share no factor, so every 26 bytes run through all the letters: i = 0 gives 'A' and
    // i = 1 gives 'H'.
    for (size_t i = 0; i < length; ++i)
        text.push_back(static_cast<char>('A' + (i * 7) % 26));
    return text;
}
} // namespace

TEST(HashString, KnownValues)
{
    EXPECT_EQ(hashString(""), 0x811c9dc5u);
    EXPECT_EQ(hashString("abc"), 0x1a47e90bu);
    static_assert(hashString("abc") == 0x1a47e90bu, "usable at compile time");
}

TEST(HashString, HighBytesAreUnsigned)
{
    EXPECT_EQ(hashString("\xff\x80"), fnv1aAt("\xff\x80", 1));
}

TEST(HashString, SamplingStepFollowsLength)
{
    struct Case { size_t length; size_t step; };
    // The step is length / 127 + 1: 126 gives 1, 127 and 253 give 2, 254 and 380 give 3, and 381
    // gives 4.
    const Case cases[] = {{1, 1}, {126, 1}, {127, 2}, {253, 2}, {254, 3}, {380, 3}, {381, 4}};
    for (const Case &c : cases) {
        const std::string text = patterned(c.length);
        EXPECT_EQ(hashString(text.c_str()), fnv1aAt(text, c.step)) << "length " << c.length;
    }
}

TEST(HashString, UnsampledBytesDoNotChangeTheHash)
{
    std::string a = patterned(127), b = a;
    b[1] = '#'; // odd index: skipped at step 2
    EXPECT_EQ(hashString(a.c_str()), hashString(b.c_str()));
    EXPECT_EQ(HashedString(a), HashedString(b));

    std::string c = patterned(126), d = c;
    d[1] = '#'; // every byte counts below 127
    EXPECT_NE(hashString(c.c_str()), hashString(d.c_str()));
}

TEST(HashString, StopsAtNulButBytesVersionDoesNot)
{
    const char text[] = {'a', 'b', 'c', '\0', 'd'};
    EXPECT_EQ(hashBytes(text, 3), hashString("abc"));
    EXPECT_NE(hashBytes(text, 5), hashString("abc"));
    // Built from a std::string, the text keeps all 5 bytes, but the hash still ends at the NUL.
    HashedString hs(std::string(text, 5));
    EXPECT_EQ(hs.text().size(), 5u);
    EXPECT_EQ(hs.hash(), hashString("abc"));
}

TEST(HashedString, CopyKeepsTextAndHash)
{
    HashedString a("SWORD");
    HashedString b = a;
    HashedString c;
    c = a;
    EXPECT_EQ(b.text(), "SWORD");
    EXPECT_EQ(c.hash(), hashString("SWORD"));
    EXPECT_EQ(HashedString().hash(), hashString(""));
}

TEST(HashedStringMap, EqualHashesNameOneKey)
{
    // Two different texts with one hash (differ only in an unsampled byte).
    std::string first = patterned(200), second = first;
    // At length 200 the step is 2, so index 3 is never hashed.
    second[3] = '!';
    ASSERT_NE(first, second);
    ASSERT_EQ(hashString(first.c_str()), hashString(second.c_str()));

    HashedStringMap<int> map;
    map[HashedString(first)] = 1;
    // emplace finds the key by hash, so nothing is inserted and the stored text stays first's.
    auto inserted = map.emplace(HashedString(second), 2);
    EXPECT_FALSE(inserted.second);
    EXPECT_EQ(inserted.first->first.text(), first);
    ASSERT_EQ(map.count(HashedString(second)), 1u);
    EXPECT_EQ(map.at(HashedString(second)), 1);
    EXPECT_EQ(map.size(), 1u);

    HashedStringSet set;
    set.insert(HashedString(first));
    EXPECT_FALSE(set.insert(HashedString(second)).second);
    EXPECT_TRUE(set.count(HashedString(second)));
    EXPECT_FALSE(set.count(HashedString("other")));
}
