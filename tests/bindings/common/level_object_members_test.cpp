// The common members as the types' tables hold them, and the methods whose
// effects scripts cannot see.
#include "bindings/bindings_fixture.h"

#include "bindings/common/level_object_members.h"
#include "bindings/types/level_object_types.h"
#include "core/ani/ani_instance.h"
#include "engine/explosion/kelvo_explosion.h"

#include <gtest/gtest.h>

namespace {

using namespace BindingsTestSupport;

// On a read it pushes 42 and reports one result. On a write it pushes nothing, returns 0 and
// ignores the object, so an assignment through it changes nothing.
int fortyTwo(vez_Context *C, AdvancedLevelObject *, bool isGet)
{
    if (!isGet)
        return 0;
    const vez_Variable v = vez_MakeInt(42);
    vez_PushVariable(C, &v);
    return 1;
}

using LevelObjectMembers = BindingsTest;

TEST_F(LevelObjectMembers, EveryTypeGetsTheSeventySixCommonMembers)
{
    // A fresh table must end with one entry per common name: 36 methods plus 40 properties give
    // 76.
    EXPECT_EQ(levelObjectMethodMemberCount, 36u);
    EXPECT_EQ(levelObjectPropertyMemberCount, 40u);
    ScriptMemberTable table;
    registerLevelObjectMembers(table);
    EXPECT_EQ(table.size(), 76u);
    // The Npc and Player tables hold every common name besides their own.
    for (const auto *defs : {levelObjectMethodMembers, levelObjectPropertyMembers}) {
        const size_t count =
            defs == levelObjectMethodMembers ? levelObjectMethodMemberCount : levelObjectPropertyMemberCount;
        for (size_t i = 0; i < count; ++i) {
            EXPECT_TRUE(npcMemberTable.contains(hashString(defs[i].name))) << defs[i].name;
            EXPECT_TRUE(playerMemberTable.contains(hashString(defs[i].name))) << defs[i].name;
        }
    }
    // The type tables also hold their own names, so only a lower bound is checked here.
    EXPECT_GE(npcMemberTable.size(), 76u);
    EXPECT_GE(playerMemberTable.size(), 76u);
    // Aliases share one native.
    EXPECT_EQ(table.find(hashString("setShirtColour")), table.find(hashString("setCoatColor")));
    // This inequality keeps the alias check meaningful: find must not return the same result for
    // every name.
    EXPECT_NE(table.find(hashString("setShirtColour")), table.find(hashString("setSkinColour")));
}

TEST_F(LevelObjectMembers, ATypesOwnMemberShadowsTheCommonOne)
{
    // The player table is emptied and given "x" and "nickname" before the common members are
    // registered, so registration must leave existing entries in place.
    playerMemberTable.clear();
    playerMemberTable.insert(hashString("x"), fortyTwo);
    playerMemberTable.insert(hashString("nickname"), fortyTwo);
    registerLevelObjectMembers(playerMemberTable);
    // "x" is already a common name, so only "nickname" adds an entry: 76 + 1 = 77.
    EXPECT_EQ(playerMemberTable.size(), 77u);
    ASSERT_TRUE(runSnippet("println(player.x, \" \", player.y, \" \", player.nickname, \" \", this.x);"));
    // Traced: player.x hits fortyTwo (42), and player.y falls through to the common member (100,
    // where the fixture put the player). nickname gives 42, and this.x reads the untouched NPC
    // table (32).
    EXPECT_EQ(out, "42 100 42 32\n") << err;
}

TEST_F(LevelObjectMembers, SetAniPassesNameAndParamsAsOneSpecAndMarksTheGani)
{
    ASSERT_TRUE(runSnippet("this.setAni(\"walk\", \"a,b\"); player.setAni(\"idle\");"));
    // The name and the params are joined with a comma: "walk" and "a,b" give "walk,a,b". Without
    // params the spec is the name alone.
    EXPECT_EQ(self->getAniInstance()->spec().text(), "walk,a,b");
    EXPECT_EQ(local->getAniInstance()->spec().text(), "idle");
    EXPECT_TRUE(self->changedProperties().count(NETPROP_GANI));
    EXPECT_TRUE(local->changedProperties().count(NETPROP_GANI));
    // The flags are cleared so the next run shows only what it changes.
    self->clearChangedProperties();
    ASSERT_TRUE(runSnippet("this.setAni(\"walk\", \"a,b\"); this.setAniAttribs(\"x\");"));
    EXPECT_FALSE(self->changedProperties().count(NETPROP_GANI)) << "the same spec changes nothing";
    EXPECT_EQ(err, "");
}

TEST_F(LevelObjectMembers, CreateExplosionCentresABlastOnThePoint)
{
    // The NaN x makes no blast, so two remain. The second call's fourth argument sets its piece
    // count to 5.
    ASSERT_TRUE(runSnippet("this.createExplosion(2, 100, 100); this.createExplosion(1, 50, 60, 5);"
                           "this.createExplosion(1, NAN, 60);"));
    std::vector<KelvoExplosion *> blasts;
    for (AbstractLevelEntity *entity : arena->entities())
        if (entity->getKind() == ENTITY_KIND_BOMB_EXPLOSION)
            blasts.push_back(static_cast<KelvoExplosion *>(entity));
    ASSERT_EQ(blasts.size(), 2u);
    // Sorting by power, highest first, puts the power 2 blast at index 0.
    std::sort(blasts.begin(), blasts.end(), [](auto *a, auto *b) { return a->power() > b->power(); });
    // The blasts are offset from the point by 32 pixels per unit of power: for power 2, 100 - 64 =
    // 36; for power 1, 50 - 32 = 18 and 60 - 32 = 28.
    EXPECT_EQ(blasts[0]->getX(), 36);
    EXPECT_EQ(blasts[0]->getY(), 36);
    EXPECT_EQ(blasts[0]->pieces(), 31);
    EXPECT_EQ(blasts[1]->getX(), 18);
    EXPECT_EQ(blasts[1]->getY(), 28);
    EXPECT_EQ(blasts[1]->pieces(), 5);
    EXPECT_FALSE(blasts[0]->hasFlags(ENTITY_ACTIVATED)) << "activated in the next tick";
}

TEST_F(LevelObjectMembers, WarpMovesWithinTheLevelOrIntoAnother)
{
    // Warping into the NPC's own level keeps the level and only moves it.
    ASSERT_TRUE(runSnippet("this.warp(\"arena.nw\", 200, 210);"));
    EXPECT_EQ(self->getLevel(), arena);
    EXPECT_EQ(self->getX(), 200);
    EXPECT_EQ(self->getY(), 210);
    // side.nw exists on disk from the fixture. The unknown level and the INF coordinate both leave
    // the NPC where it was, so both lines print "side.nw 20 30".
    ASSERT_TRUE(runSnippet("this.warp(\"side.nw\", 20, 30); println(this.levelName, \" \", this.x, \" \", this.y);"
                           "this.warp(\"nowhere.nw\", 1, 2); this.warp(\"side.nw\", INF, 2);"
                           "println(this.levelName, \" \", this.x, \" \", this.y);"));
    EXPECT_EQ(out, "side.nw 20 30\nside.nw 20 30\n") << err;
    ASSERT_NE(self->getLevel(), nullptr);
    EXPECT_EQ(self->getLevel()->name().text(), "side.nw");
}

TEST_F(LevelObjectMembers, ScriptObjectsHoldTheirNativeObjectAsItsLevelObjectBase)
{
    // The data pointer holds the object converted to its AdvancedLevelObject base, which is the
    // pointer levelObjectOf returns.
    EXPECT_EQ(self->scriptSelf().u.o->data, static_cast<void *>(static_cast<AdvancedLevelObject *>(self)));
    EXPECT_EQ(local->scriptObject().u.o->data, static_cast<void *>(static_cast<AdvancedLevelObject *>(local)));
    EXPECT_EQ(self->scriptSelf().u.o->iface, &NpcScriptInterface);
    EXPECT_EQ(local->scriptObject().u.o->iface, &PlayerScriptInterface);
    EXPECT_EQ(arena->scriptObject().u.o->iface, &LevelScriptInterface);
    // A level is no level object, so levelObjectOf gives null for it.
    EXPECT_EQ(levelObjectOf(arena->scriptObject()), nullptr);
}

TEST_F(LevelObjectMembers, AnObjectWithoutALevel)
{
    auto made = std::make_unique<Player>(nullptr, 40, 50);
    Player *loose = made.get();
    ASSERT_TRUE(engine.addEntity(std::move(made), false));
    vez_SetGlobalByName(engine.scriptEngine(), "loose", &loose->scriptObject());
    ASSERT_TRUE(runSnippet(
        "println(loose.singleLevel, \" \", loose.isOnMap, \" \", loose.localX, \" \", loose.levelName == \"\");"
        "println(loose.isBlocked(0, 0), \" \", loose.canSee(0, 0, 500, 500), \" \", loose.getTile(0, 0));"
        "println(loose.testForPlayers(0, 0), \" \", loose.sameArea(this), \" \", loose.createObject(1, 1, \"logger\"));"
        "loose.localTileX = 2; println(loose.x);"
        "fireLevelObjectEvent(loose, \"onPing\", 1, 2); fireLevelObjectEvent(loose, \"onPing\");"));
    // Traced: without a level, localX equals x (40) and levelName is empty. Tile and blocking
    // queries, testForPlayers and createObject give null, while canSee gives true. localTileX = 2
    // sets x to 2 * 16 = 32, and the events print nothing.
    EXPECT_EQ(out, "false false 40 true\nnull true null\nnull false null\n32\n") << err;
}

}  // namespace
