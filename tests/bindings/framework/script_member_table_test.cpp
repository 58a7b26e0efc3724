/*
 * Checks ScriptMemberTable, which maps 32-bit name hashes to member handlers. insert adds only a
 * hash not yet present and refuses a null handler, set overwrites, and find returns null for an
 * absent hash. Keys stay apart when many collide while the table grows. memberNameHash must agree
 * with hashString, so names hashed when a table is built match names hashed at lookup.
 */
#include "bindings/framework/script_member_table.h"

#include "core/util/hashed_string.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvikOnline;

// Two handlers that differ only in their return value, so find results can be compared by pointer.
int first(vez_Context *, AdvancedLevelObject *, bool)
{
    return 1;
}
int second(vez_Context *, AdvancedLevelObject *, bool)
{
    return 2;
}

TEST(ScriptMemberTable, InsertKeepsTheFirstMemberOfAHashAndSetReplacesIt)
{
    ScriptMemberTable table;
    EXPECT_EQ(table.find(7), nullptr) << "an empty table";
    EXPECT_TRUE(table.insert(7, first));
    // A second insert of hash 7 is refused and the first handler stays; only set replaces it.
    EXPECT_FALSE(table.insert(7, second));
    EXPECT_EQ(table.find(7), first);
    table.set(7, second);
    EXPECT_EQ(table.find(7), second);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_FALSE(table.insert(8, nullptr)) << "a null handler is no member";
    EXPECT_EQ(table.size(), 1u);
}

TEST(ScriptMemberTable, HashesThatShareSlotsStayApartWhileTheTableGrows)
{
    // Multiples of 1024 all start probing at slot 0 of a small table.
    ScriptMemberTable table;
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_TRUE(table.insert(i * 1024, (i % 2) ? first : second));
    EXPECT_EQ(table.size(), 500u);
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_EQ(table.find(i * 1024), (i % 2) ? first : second) << i;
    EXPECT_EQ(table.find(1), nullptr);
    // 500 * 1024 is the next multiple after the last one inserted, so it starts in the crowded
    // slot yet is absent.
    EXPECT_EQ(table.find(500 * 1024), nullptr);
    EXPECT_TRUE(table.contains(0)) << "hash 0 is an ordinary key";
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(0), nullptr);
}

TEST(ScriptMemberTable, MemberNamesHashAsScriptStringsDo)
{
    for (const char *name : {"x", "hurt", "setShirtColour", "testForObjects", ""})
        EXPECT_EQ(memberNameHash(name), hashString(name)) << name;
}

}  // namespace
