// Player members that need more than a script can see: the local player's
// moved flag, a player that keeps flags and weapons, and reading signs.
#include "bindings/bindings_fixture.h"

#include "engine/level/sign.h"
#include "engine/player/player_client.h"
#include "engine/player/player_client_server.h"

#include <gtest/gtest.h>

namespace {

using namespace BindingsTestSupport;

// Fixture whose player is a PlayerClientServer at (100, 100) in the arena. It is added to the
// engine, made the engine's local player and set as the script global "hero", so scripts and C++
// checks see the same object.
class PlayerMembers : public BindingsTest {
protected:
    PlayerMembers()
    {
        // The raw pointer is taken before the move, because the unique_ptr is empty once the
        // engine owns the player.
        auto made = std::make_unique<PlayerClientServer>(nullptr, 100, 100);
        hero = made.get();
        hero->setLevel(arena);
        EXPECT_TRUE(engine.addEntity(std::move(made), false));
        engine.localPlayer = hero;
        vez_SetGlobalByName(engine.scriptEngine(), "hero", &hero->scriptObject());
    }

    // Clears the output first, so the returned text is only what this snippet printed. A snippet
    // that fails or writes to the error stream fails the test, and the failure shows the script
    // source.
    std::string run(const std::string &source)
    {
        out.clear();
        EXPECT_TRUE(runSnippet(source)) << source;
        EXPECT_EQ(err, "");
        return out;
    }
    // True while the PLAYER_STATUS_MOVED bit is set.
    bool moved() const { return (hero->statusFlags() & PLAYER_STATUS_MOVED) != 0; }

    // Not owned by the fixture: the engine owns the player after addEntity.
    PlayerClientServer *hero = nullptr;
};

// The cases run in order, and each write is compared with the value the earlier cases left.
// "hero.x = 100" matches the start x and does not move, while "101" does. The second "hspeed = 2"
// changes nothing. tileY 6.25 is the y of 100 the player already has. A write to "player" leaves
// hero's flag alone.
TEST_F(PlayerMembers, OnlyAChangeOfTheLocalPlayerSetsItsMovedFlag)
{
    // Starts from a cleared flag, so the first case measures only its own write.
    hero->clearStatusFlags(PLAYER_STATUS_MOVED);
    const struct {
        const char *write;
        bool moves;
    } cases[] = {
        {"hero.x = 100;", false},    {"hero.x = 101;", true},         {"hero.tileY = 6.25;", false},
        {"hero.localY = 90;", true}, {"hero.hspeed = 2;", true},      {"hero.hspeed = 2;", false},
        {"hero.vspeed = 0;", false}, {"hero.dir = hero.dir;", false}, {"hero.dir = 1;", true},
        {"hero.x = \"far\";", true}, {"hero.x = \"0\";", false},      {"hero.x = \"101\";", true},
        {"player.x = 5;", false},
    };
    for (const auto &c : cases) {
        run(c.write);
        EXPECT_EQ(moved(), c.moves) << c.write;
        // Clears the flag after each case, so the next case is judged alone.
        hero->clearStatusFlags(PLAYER_STATUS_MOVED);
    }
    // x ends at 101 from the last write to it, and y at 90 from the localY write.
    EXPECT_EQ(hero->getX(), 101);
    EXPECT_EQ(hero->getY(), 90);
}

// The action is marked only when a write changes the value. Writing 1 again after clearing leaves
// NETPROP_ACTION unmarked.
TEST_F(PlayerMembers, ActionWritesMarkTheActionWhenItChanges)
{
    hero->clearChangedProperties();
    run("hero.action = 1;");
    EXPECT_EQ(hero->changedProperties().count(NETPROP_ACTION), 1u);
    hero->clearChangedProperties();
    run("hero.action = 1;");
    EXPECT_EQ(hero->changedProperties().count(NETPROP_ACTION), 0u);
}

// setFlag with the number 12 stores a flag named "12". flagSet given a number prints null instead
// of a truth value.
TEST_F(PlayerMembers, FlagsAreKeptByName)
{
    EXPECT_EQ(run("hero.setFlag(\"door\"); println(hero.flagSet(\"door\"), \" \", hero.flagSet(\"gate\"));"),
              "true false\n");
    EXPECT_EQ(run("hero.unsetFlag(\"door\"); println(hero.flagSet(\"door\"));"), "false\n");
    EXPECT_EQ(run("hero.setFlag(12); println(hero.flagSet(\"12\"), \" \", hero.flagSet(12));"), "true null\n");
}

// w is a script global, so it carries across the separate run calls. getWeapon prints null for
// index 1 with one weapon held, for -1, and for a number past the 32-bit range. An unknown weapon
// class gives null. The last call is only checked to run without an error.
TEST_F(PlayerMembers, WeaponsAreAddedByClassAndFoundByIndex)
{
    EXPECT_EQ(run("global w = hero.addWeapon(\"logger\"); println(w.className, \" \", w.player == hero);"),
              "logger true\n");
    // A held weapon is in no level of its own: its level is its owner's.
    EXPECT_EQ(run("println(w.level == level, \" \", w.isLocal);"), "true false\n");
    EXPECT_EQ(run("println(hero.hasWeapon(\"logger\"), \" \", hero.weaponCount, \" \", hero.getWeapon(0) == w);"),
              "true 1 true\n");
    EXPECT_EQ(run("println(hero.getWeapon(1), \" \", hero.getWeapon(-1), \" \", hero.getWeapon(99999999999));"),
              "null null null\n");
    EXPECT_EQ(run("println(hero.addWeapon(\"noSuchWeapon\"));"), "null\n");
    EXPECT_EQ(run("hero.selectedWeaponIndex = 0; println(hero.selectedWeaponIndex);"), "0\n");
    run("hero.fireSelectedWeapon();");
}

// A leap put by a held weapon adds one entity while its owner is in the arena, and none once the
// owner has no level.
TEST_F(PlayerMembers, AHeldWeaponLeapsInItsOwnersLevelOnly)
{
    run("global w = hero.addWeapon(\"logger\");");
    // One tick and a flush first, so entities the tick removes are gone before the count is taken.
    engine.tick(1.0);
    engine.flushRemovedEntities();
    const size_t before = engine.entityCount();
    run("w.putLeaps(1, 10, 10);");
    EXPECT_EQ(engine.entityCount(), before + 1);
    hero->setLevel(nullptr);
    run("w.putLeaps(1, 10, 10);");
    EXPECT_EQ(engine.entityCount(), before + 1);
}

// freeze(0.5) zeroes hspeed and sets a FROZEN timer of 500, which is 0.5 times 1000.
TEST_F(PlayerMembers, FreezeStopsAndHoldsThePlayer)
{
    EXPECT_EQ(run("hero.hspeed = 3; hero.freeze(0.5); println(hero.hspeed, \" \", hero.frozen());"), "0 true\n");
    EXPECT_EQ(hero->getTimer(HashedString("FROZEN")), 500);
}

// After the writes, anis is still the same array object as before ("== first" is true). It holds
// the contents of the assigned array, and the later write of 5 leaves it as it is.
TEST_F(BindingsTest, TheLocalPlayerKeepsOneAnisArray)
{
    auto made = std::make_unique<PlayerClient>(nullptr, 100, 100);
    PlayerClient *user = made.get();
    ASSERT_TRUE(engine.addEntity(std::move(made), false));
    vez_SetGlobalByName(engine.scriptEngine(), "user", &user->scriptObject());
    ASSERT_TRUE(runSnippet("global first = user.anis; user.anis = [\"a.gani\", 2]; user.anis = 5;"
                           "println(user.anis, \" \", user.anis == first);"));
    EXPECT_EQ(out, "[a.gani,2] true\n");
    EXPECT_EQ(err, "");
}

// user stands at (140, 100). A hit at (500, 500) and a hit with a NAN first argument leave user
// unhurt. The box at (90, 90) of 80 x 40 spans x 90 to 170, which takes in 140, so user is hurt
// and the calling player is not.
TEST_F(BindingsTest, HitPlayersHurtsTheOtherPlayersInTheArea)
{
    auto made = std::make_unique<PlayerClient>(nullptr, 140, 100);
    PlayerClient *user = made.get();
    user->setLevel(arena);
    ASSERT_TRUE(engine.addEntity(std::move(made), false));
    vez_SetGlobalByName(engine.scriptEngine(), "user", &user->scriptObject());
    ASSERT_TRUE(runSnippet("player.hitPlayers(1, 500, 500); player.hitPlayers(NAN, 130, 90, 40, 40);"
                           "println(hurtState(user));"
                           "player.hitPlayers(1, 90, 90, 80, 40);"
                           "println(hurtState(user) != \"none\", \" \", hurtState(player));"));
    EXPECT_EQ(out, "none\ntrue none\n");
}

// Before slay, testForSlay is false even over a large box. After slay, action reads 2 and the
// large box tests true, while a box at (5000, 5000) stays false.
TEST_F(BindingsTest, TestForSlayAsksTheSwordOfASlash)
{
    ASSERT_TRUE(runSnippet("println(player.testForSlay(0, 0, 1000, 1000));"
                           "player.slay();"
                           "println(player.action, \" \", player.testForSlay(0, 0, 1000, 1000), \" \","
                           " player.testForSlay(5000, 5000, 16, 16));"));
    EXPECT_EQ(out, "false\n2 true false\n");
}

// Adds two signs to the arena: "Welcome" at (64, 32), 32 x 16, and "Far" at (300, 40).
class SignReading : public PlayerMembers {
protected:
    SignReading()
    {
        auto sign = std::make_unique<Sign>(64, 32, 32, 16);
        sign->setText("Welcome");
        arena->addSign(std::move(sign));
        auto far = std::make_unique<Sign>(300, 40, 32, 16);
        far->setText("Far");
        arena->addSign(std::move(far));
    }
};

TEST_F(SignReading, ASignIsReadWhereSomethingBlocksAndFromBelow)
{
    // npc2 (64, 32, 16 x 16) blocks the box at (60, 30); the sign's bottom
    // edge (48) is above the player (y 100).
    EXPECT_EQ(run("println(hero.testForSigns(60, 30));"), "true\n");
    // A successful read records one shown sign with the reader, index -1 and the sign's text.
    ASSERT_EQ(engine.shownSigns.size(), 1u);
    EXPECT_EQ(engine.shownSigns[0].player, hero);
    EXPECT_EQ(engine.shownSigns[0].index, -1);
    EXPECT_EQ(engine.shownSigns[0].text, "Welcome");

    const struct {
        const char *what;
        const char *script;
        const char *printed;
    } cases[] = {
        {"nothing blocks at the far sign", "println(hero.testForSigns(300, 40));", "false\n"},
        {"blocked where there is no sign", "println(hero.testForSigns(160, 160));", "false\n"},
        {"the player stands above the sign", "hero.y = 40; println(hero.testForSigns(60, 30));", "false\n"},
        {"not a number", "println(hero.testForSigns(\"a\", 30));", "null\n"},
    };
    // Calls runSnippet directly and clears both streams itself, so a case that writes an error,
    // such as a non-number argument, is judged only by what it printed.
    for (const auto &c : cases) {
        out.clear();
        err.clear();
        runSnippet(c.script);
        EXPECT_EQ(out, c.printed) << c.what;
    }
    // None of the failed reads added a shown sign.
    EXPECT_EQ(engine.shownSigns.size(), 1u);
}

// With no level the call prints null and records nothing.
TEST_F(SignReading, APlayerInNoLevelReadsNothing)
{
    hero->setLevel(nullptr);
    EXPECT_EQ(run("println(hero.testForSigns(60, 30));"), "null\n");
    EXPECT_TRUE(engine.shownSigns.empty());
}

} // namespace
