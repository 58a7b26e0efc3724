/*
 * Exercises a scripted NPC's per-frame behaviour: default drawing into a DrawQueue and its
 * replacement by a client-side onDraw, and the choice of gani for each action. It also covers
 * character mode reacting to tiles under the NPC, tween ends, change tracking, depth while thrown,
 * and ownership by a player. The last tests check that NPCs from level data get no network id and
 * that event code runs untrusted. All tests use NpcTest's hand-made levels, with frame() ticking
 * the engine and flushing removed entities.
 */
#include "engine/npc/npc_fixture.h"

#include "core/render/draw_queue.h"
#include "engine/tiles/tilemap.h"

namespace {

using namespace NpcTestSupport;

TEST_F(NpcTest, DefaultDrawingQueuesTheImageOrItsPartAboveZ)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "");
    made->setImageName("block.png");
    made->setZ(5);
    DrawQueue queue;
    // z raises the image: y 20 minus z 5 gives 15.
    made->draw(queue, engine.view, 10, 20, 1.5);
    ASSERT_EQ(queue.count(), 1u);
    EXPECT_EQ(queue.command(0).kind, DRAW_IMAGE);
    EXPECT_DOUBLE_EQ(queue.command(0).image.y, 15);

    // With an image part set, the next draw queues a part command that carries the part's source
    // width.
    made->setImagePart(1, 2, 3, 4);
    made->draw(queue, engine.view, 10, 20, 1.5);
    ASSERT_EQ(queue.count(), 2u);
    EXPECT_EQ(queue.command(1).kind, DRAW_IMAGE_PART);
    EXPECT_EQ(queue.command(1).imagePart.sourceWidth, 3);

    // The queue is not cleared between draws, so counts accumulate, and an invisible NPC adds
    // nothing.
    made->setVisible(false);
    made->draw(queue, engine.view, 10, 20, 1.5);
    EXPECT_EQ(queue.count(), 2u);
}

TEST_F(NpcTest, LightDrawsAdditivelyAndRestoresTheQueueState)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "");
    made->setImageName("lightbulb.png");
    made->setLightEnabled(true);
    DrawQueue queue;
    made->draw(queue, engine.view, 0, 0, 1);
    ASSERT_EQ(queue.count(), 1u);
    // Light is drawn with kLightColour and additive blending on the command. Afterwards the
    // queue's own colour and blend mode are back to white and normal blending.
    EXPECT_EQ(queue.command(0).colour, ScriptableLevelObject::kLightColour);
    EXPECT_EQ(queue.command(0).blendMode, SDL_BLENDMODE_ADD);
    EXPECT_EQ(queue.colour, 0xFFFFFFFFu);
    EXPECT_EQ(queue.blendMode, SDL_BLENDMODE_BLEND);
}

TEST_F(NpcTest, OnDrawReplacesTheDefaultDrawingOnTheClientSideOnly)
{
    Level *here = level("here");
    ScriptableLevelObject *drawn =
        npc(here, "//clientside\nfunction onDraw(x, y, d) { global log = log $ \"draw \" $ x $ \",\" $ y $ \";\"; }\n");
    drawn->setImageName("block.png");
    DrawQueue queue;
    // A client-side onDraw receives the draw position and replaces the default drawing, so nothing
    // is queued.
    drawn->draw(queue, engine.view, 3, 4, 1);
    EXPECT_EQ(log(), "draw 3,4;");
    EXPECT_EQ(queue.count(), 0u);

    // Only the server class has onDraw: the mask bit is set offline, the
    // client-side read fails and the default drawing runs.
    ScriptableLevelObject *serverOnly = npc(here, "function onDraw(x, y, d) { global log = \"server\"; }\n");
    serverOnly->setImageName("block.png");
    EXPECT_TRUE(serverOnly->hasEventMask(SCRIPT_EVENT_ON_DRAW));
    serverOnly->draw(queue, engine.view, 3, 4, 1);
    EXPECT_EQ(queue.count(), 1u);
    // The log still holds only the first NPC's line, so the server-only onDraw never ran.
    EXPECT_EQ(log(), "draw 3,4;");
}

TEST_F(NpcTest, ActionsPickTheirGani)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "");
    // setAction also loads the matching default gani.
    made->setAction(ACTION_WALK);
    EXPECT_EQ(made->action(), ACTION_WALK);
    EXPECT_EQ(made->aniInstance()->spec().text(), "walk.gani");

    // No gani for 20, but the action is kept.
    made->setAction(20);
    EXPECT_EQ(made->action(), 20);
    EXPECT_EQ(made->aniInstance()->spec().text(), "walk.gani");

    // An anis entry that is no string changes no gani.
    runScript("global custom = [\"stand.gani\", 5];");
    vez_Variable custom = vez_MakeNull();
    vez_GetGlobalByName(engine.scriptEngine(), "custom", &custom);
    ScriptValue held = ScriptValue::adopt(engine.scriptEngine(), custom);
    const vez_Variable anis = made->getAnis();
    made->setAnis(custom);
    // The anis array keeps the same data after setAnis. Even so, idle now picks stand.gani from
    // entry 0.
    EXPECT_EQ(vez_GetArrayData(made->getAnis().u.o), vez_GetArrayData(anis.u.o));
    made->setAction(ACTION_IDLE);
    EXPECT_EQ(made->aniInstance()->spec().text(), "stand.gani");
    // Entry 1 is the number 5, so walking keeps the current gani.
    made->setAction(ACTION_WALK);
    EXPECT_EQ(made->aniInstance()->spec().text(), "stand.gani");
    // Beyond the array, the defaults.
    made->setAction(ACTION_SWIM);
    EXPECT_EQ(made->aniInstance()->spec().text(), "swim.gani");

    // A gani set directly leaves no action.
    EXPECT_TRUE(made->setAni(HashedString("dance.gani,a.png")));
    EXPECT_EQ(made->action(), -1);
    // Setting the same gani again returns false.
    EXPECT_FALSE(made->setAni(HashedString("dance.gani,a.png")));
}

TEST_F(NpcTest, CharacterModeFollowsTheTilesUnderfoot)
{
    Level *here = level("here");
    player(here, 200, 200);
    ScriptableLevelObject *made = npc(here, "", 0, 0);
    made->setCharacterMode(true);
    made->setMovementFlags(MOVEMENT_FLAG_NO_BLOCKING);
    // Water under (x + 16, y + 18) once it walks onto column 2.
    wall(here, 2, 1, TILE_TYPE_WATER);
    // Moving right at 8 per frame: after one frame it walks, and after the second its foot point
    // is over the water tile, so it swims.
    made->setHSpeed(8);
    engine.wakeEntity(made);
    frame();
    EXPECT_EQ(made->action(), ACTION_WALK);
    frame();
    EXPECT_EQ(made->action(), ACTION_SWIM);

    // A bed with its head above snaps y into the bed's row.
    ScriptableLevelObject *sleeper = npc(here, "", 100, 70);
    sleeper->setCharacterMode(true);
    wall(here, 7, 5, TILE_TYPE_BED);
    wall(here, 7, 4, TILE_TYPE_BED_HEAD);
    // The downward move carries the sleeper onto the bed, and y snaps to 64 instead of advancing
    // by the 0.5 step.
    sleeper->setVSpeed(0.5);
    sleeper->setMovementFlags(MOVEMENT_FLAG_NO_BLOCKING);
    engine.wakeEntity(sleeper);
    frame();
    EXPECT_EQ(sleeper->action(), ACTION_BED);
    EXPECT_DOUBLE_EQ(sleeper->getY(), 64);
}

TEST_F(NpcTest, ChangedPropertiesAreDroppedAtTheEndOfTheUpdate)
{
    Level *here = level("here");
    player(here);
    ScriptableLevelObject *made = npc(here, "");
    made->setImageName("other.png");
    // Setting the image queues a change, and one frame's update clears the list.
    EXPECT_FALSE(made->changedProperties().empty());
    frame();
    EXPECT_TRUE(made->changedProperties().empty());
}

TEST_F(NpcTest, TweenEndMarksThePosition)
{
    Level *here = level("here");
    player(here);
    ScriptableLevelObject *made = npc(here, "");
    frame();
    // A tween of 2 per step over 2 steps from x 32: the frame gives 34, and the next step reaches
    // 36 and ends the tween.
    made->startTween(2, 0, 2);
    frame();
    EXPECT_DOUBLE_EQ(made->getX(), 34);
    // Changes are cleared so the checks below see only what the final step marks: both the tween
    // and x.
    made->clearChangedProperties();
    EXPECT_TRUE(made->updateTween(1));
    EXPECT_DOUBLE_EQ(made->getX(), 36);
    EXPECT_EQ(made->tween(), nullptr);
    EXPECT_EQ(made->changedProperties().count(NETPROP_TWEEN), 1u);
    EXPECT_EQ(made->changedProperties().count(NETPROP_X), 1u);
    // With no tween left, updateTween returns false.
    EXPECT_FALSE(made->updateTween(1));
}

TEST_F(NpcTest, ThrownNpcDrawsAboveThePlayers)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "");
    // The default depth offset of 0.1 becomes 0.9 only while the thrown flag is set.
    EXPECT_DOUBLE_EQ(made->getDepthOffset(), 0.1);
    made->setFlags(ENTITY_THROWN);
    EXPECT_DOUBLE_EQ(made->getDepthOffset(), 0.9);
    made->clearFlags(ENTITY_THROWN);
    EXPECT_DOUBLE_EQ(made->getDepthOffset(), 0.1);
}

TEST_F(NpcTest, SolidAndVisibleMarkOnlyChanges)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "");
    made->clearChangedProperties();
    // setSolid(true) on an NPC that is already solid marks nothing. Only a real change stamps
    // NETPROP_STATUS.
    made->setSolid(true);
    EXPECT_TRUE(made->changedProperties().empty());
    made->setSolid(false);
    EXPECT_EQ(made->changedProperties().count(NETPROP_STATUS), 1u);
    EXPECT_FALSE(made->isSolid());
}

} // namespace

namespace {

using namespace NpcTestSupport;

TEST_F(NpcTest, HeldWeaponUsesItsOwnersLevelAndRange)
{
    Level *here = level("here");
    // elsewhere lies at x offset 1000 and is a separate level from here.
    Level *elsewhere = level("elsewhere", 1000, 0);
    Player *holder = player(elsewhere);
    ScriptableLevelObject *weapon = npc(here, "");
    EXPECT_FALSE(weapon->isOwnedByPlayer());
    weapon->setOwner(holder);
    EXPECT_TRUE(weapon->isOwnedByPlayer());
    // Once owned, the weapon reports the owner's level and returns the owner's very
    // levels-in-range object, not that of the level it was made in.
    EXPECT_EQ(weapon->getLevel(), elsewhere);
    EXPECT_EQ(&weapon->updateLevelsInRange(false), &holder->updateLevelsInRange(false));
    // An owned object is not woken by its timers.
    frame();
    ASSERT_FALSE(weapon->hasFlags(ENTITY_ACTIVE));
    weapon->setTimer(HashedString("x"), 100);
    EXPECT_FALSE(weapon->hasFlags(ENTITY_ACTIVE));
    weapon->setOwner(nullptr);
}

TEST_F(NpcTest, NpcFromLevelDataTakesNoNetworkId)
{
    Level *here = level("here");
    // The NPC is built by hand so that setFromLevelData can be called before addEntity.
    auto object = std::make_unique<ScriptableLevelObject>(here, 0, 0, 16, 16, nullptr);
    object->setFromLevelData(true);
    ScriptableLevelObject *raw = object.get();
    ASSERT_TRUE(engine.addEntity(std::move(object), false));
    EXPECT_FALSE(raw->isNetworked());
    // It gets no positive network id, while an NPC added the usual way does.
    EXPECT_LE(raw->getNetworkId(), 0);
    ScriptableLevelObject *networked = npc(here, "");
    EXPECT_GT(networked->getNetworkId(), 0);
}

TEST_F(NpcTest, EventCodeRunsUntrusted)
{
    Level *here = level("here");
    // include and include_shared both yield null inside event code.
    npc(here, "function onCreated() { global opened = [include(\"io\"), include_shared(\"libc.so.6\")]; }\n");
    EXPECT_EQ(globalText(engine, "opened"), "[null,null]");
}

} // namespace
