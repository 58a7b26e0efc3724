// The member tables of the Npc and Player types: their own members first,
// then the common ones where the name is free.
#include "bindings/bindings_fixture.h"

#include "bindings/types/npc_script_type.h"
#include "bindings/types/player_script_type.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

using namespace BindingsTestSupport;

using MemberTables = BindingsTest;
using Defs = std::pair<const ScriptMemberDef *, size_t>;

// Gathers the names into a set, so names shared by the method and property lists merge and common
// names can be counted.
std::set<std::string> namesOf(const ScriptMemberDef *defs, size_t count)
{
    std::set<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.insert(defs[i].name);
    return names;
}

TEST_F(MemberTables, TheTypesOwnMembersComeFirstAndShadowCommonNames)
{
    // These counts fix the arithmetic of the table sizes checked below; adding or removing a
    // member changes them.
    EXPECT_EQ(npcMethodMemberCount, 21u);
    EXPECT_EQ(npcPropertyMemberCount, 23u);
    EXPECT_EQ(playerMethodMemberCount, 23u);
    EXPECT_EQ(playerPropertyMemberCount, 27u);

    std::set<std::string> common = namesOf(levelObjectMethodMembers, levelObjectMethodMemberCount);
    common.merge(namesOf(levelObjectPropertyMembers, levelObjectPropertyMemberCount));
    // 76 distinct common names remain once methods and properties are merged.
    ASSERT_EQ(common.size(), 76u);

    // No Npc member has a common name: 44 + 76.
    for (const auto &[defs, count] :
         {Defs{npcMethodMembers, npcMethodMemberCount}, Defs{npcPropertyMembers, npcPropertyMemberCount}})
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(common.count(defs[i].name), 0u) << defs[i].name;
            // Each own member must resolve through the built table to its own handler, looked up
            // by the same hashString a script lookup uses.
            EXPECT_EQ(npcMemberTable.find(hashString(defs[i].name)), defs[i].handler) << defs[i].name;
        }
    // 21 + 23 own members plus the 76 common ones, with no overlap, give 120.
    EXPECT_EQ(npcMemberTable.size(), 120u);

    // The player's own position, speed and direction members shadow the
    // common ones: 50 + 76 - 11.
    const std::set<std::string> shadowing = {"x",          "y",          "tileX",  "tileY",  "localX", "localY",
                                             "localTileX", "localTileY", "hspeed", "vspeed", "dir"};
    size_t shared = 0;
    for (const auto &[defs, count] :
         {Defs{playerMethodMembers, playerMethodMemberCount}, Defs{playerPropertyMembers, playerPropertyMemberCount}})
        for (size_t i = 0; i < count; ++i) {
            // Counts own members whose name is also a common one; each of these must be in the
            // shadowing set.
            shared += common.count(defs[i].name);
            EXPECT_EQ(common.count(defs[i].name), shadowing.count(defs[i].name)) << defs[i].name;
            // A shadowing name resolves to the player's handler rather than the common one, since
            // own members are entered first.
            EXPECT_EQ(playerMemberTable.find(hashString(defs[i].name)), defs[i].handler) << defs[i].name;
        }
    EXPECT_EQ(shared, shadowing.size());
    // 23 + 27 own members plus the 76 common ones make 126; the 11 shared names are held once,
    // which leaves 115.
    EXPECT_EQ(playerMemberTable.size(), 115u);
}

} // namespace
