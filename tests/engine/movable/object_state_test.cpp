// The movable object's own state: knock-back, tweens, stats, chat timer
// and draw depth.
#include "movable_fixture.h"

using namespace MovableTestSupport;

namespace {

TEST_F(MovableTest, HurtIsRefusedWhileHurtOrInvulnerable)
{
    Level *room = level("room.nw");
    Mover *object = add(room, 100.0, 100.0);
    // The first hurt is taken, starts the hurt timer, and queues the object. A second hurt while
    // the timer runs is refused and keeps the earlier push.
    EXPECT_TRUE(object->hurt(1, 0, 1));
    EXPECT_EQ(object->hurtTimer(), AdvancedLevelObject::kHurtTime);
    EXPECT_TRUE(object->hasFlags(ENTITY_QUEUED)) << "woken";
    EXPECT_FALSE(object->hurt(0, 1, 1));
    EXPECT_EQ(object->pushX(), 1);

    // Drains the hurt timer until updateHurt reports it is over.
    while (object->updateHurt(1.0, false)) {
    }
    EXPECT_EQ(object->hurtTimer(), 0);
    EXPECT_FALSE(object->hurt(0, 1, 1)) << "still invulnerable";
    // Invulnerability outlasts the hurt timer, and advancing the timers by 10 ends it.
    object->updateTimers(10.0);
    EXPECT_TRUE(object->hurt(0, 1, 1));
}

TEST_F(MovableTest, KnockBackPushesUntilAWallAndOnlyWhenColliding)
{
    Level *room = level("room.nw");
    for (int32_t row = 0; row < 16; ++row)
        wall(room, 9, row);  // x 144 to 160
    Mover *object = add(room, 100.0, 100.0);
    // The object's centre is 108, 108. A source at 90, 108 lies to the left on the same row, so
    // the push is (1, 0). A source on the centre, as for the second object, gives no push.
    object->hurtFrom(90, 108, 1);  // from the left: pushed right
    EXPECT_EQ(object->pushX(), 1);
    EXPECT_EQ(object->pushY(), 0);

    object->clearFlags(ENTITY_MOVED);
    EXPECT_TRUE(object->updateHurt(1.0, false));
    EXPECT_EQ(object->getX(), 100) << "without collide it only counts down";
    EXPECT_FALSE(object->hasFlags(ENTITY_MOVED));
    // One update of 1.0 takes 7.5 off the timer, from 48 to 40.5.
    EXPECT_EQ(object->hurtTimer(), 48 - 7.5);

    EXPECT_TRUE(object->updateHurt(1.0, true));
    // Each colliding step pushes 15. A third position of 130 would put the right edge at 146, past
    // the wall at 144, so x stays at 115.
    EXPECT_EQ(object->getX(), 115);
    EXPECT_TRUE(object->updateHurt(1.0, true));
    EXPECT_EQ(object->getX(), 115) << "130 + 16 would reach into the wall";
    EXPECT_TRUE(object->hasFlags(ENTITY_MOVED));

    Mover *centred = add(room, 20.0, 20.0);
    centred->hurtFrom(28, 28, 1);
    EXPECT_EQ(centred->pushX(), 0);
    EXPECT_EQ(centred->pushY(), 0);
}

TEST_F(MovableTest, TweensMoveLinearlyAndEnd)
{
    Level *room = level("room.nw");
    Mover *object = add(room, 100.0, 100.0);
    EXPECT_FALSE(object->updateTween(1.0)) << "no tween";
    object->startTween(2, -1, 4);
    // The tween (2, -1) runs over 4 units. After 1.5 units it has moved 3 and -1.5, and it ends at
    // 100 + 2 x 4 = 108 however long the step.
    EXPECT_TRUE(object->updateTween(1.5));
    EXPECT_EQ(object->getX(), 103);
    EXPECT_EQ(object->getY(), 98.5);
    EXPECT_TRUE(object->updateTween(10));
    EXPECT_EQ(object->getX(), 108) << "ends at its duration";
    EXPECT_EQ(object->tween(), nullptr);

    // A zero-duration tween stays where it starts and finishes on its first update.
    object->startTween(5, 5, 0);
    EXPECT_TRUE(object->updateTween(0));
    EXPECT_EQ(object->getX(), 108) << "a tween of no duration snaps to its start and ends";
    EXPECT_EQ(object->tween(), nullptr);

    Mover levelless(nullptr, 0, 0);
    // Without a level, the tween is not applied and the position stays at 0.
    levelless.startTween(1, 1, 1);
    EXPECT_FALSE(levelless.updateTween(1));
    EXPECT_EQ(levelless.getX(), 0);
}

TEST_F(MovableTest, StatsConvertBetweenTheirTypes)
{
    Mover object(nullptr, 0, 0);
    const uint32_t bombs = hashString(Stats::BOMBS);
    EXPECT_EQ(object.getStatInt(bombs), 0);
    EXPECT_EQ(object.getStatReal(bombs, 7.5), 7.5) << "missing: the default";
    // Real values convert to integers by truncating toward zero: 2.9 gives 2 and -2.9 gives -2.
    // 1e300 is beyond an integer and reads as 0. The real default is used only when the stat is
    // missing.
    object.setStatReal(bombs, 2.9);
    EXPECT_EQ(object.getStatInt(bombs), 2);
    object.setStatReal(bombs, -2.9);
    EXPECT_EQ(object.getStatInt(bombs), -2);
    object.setStatReal(bombs, 1e300);
    EXPECT_EQ(object.getStatInt(bombs), 0) << "beyond an integer";
    object.setStatInt(bombs, 3);
    EXPECT_EQ(object.getStatReal(bombs, 0), 3.0);
}

TEST_F(MovableTest, ClearChatTimerEmptiesTheChat)
{
    Mover object(nullptr, 0, 0);
    object.setChat("hi");
    // An unrelated timer name is not handled and leaves the chat as it was. The "_clearChat" timer
    // empties the chat once it fires.
    EXPECT_FALSE(object.onTimer(HashedString("other")));
    EXPECT_EQ(object.chat(), "hi");
    object.setTimer(HashedString("_clearChat"), 100);
    object.updateTimers(2);
    EXPECT_EQ(object.chat(), "");
}

TEST_F(MovableTest, DrawDepthFollowsLayerOffsetAndCarrier)
{
    Level *room = level("room.nw");
    Mover *object = add(room, 0.0, 500000.0);
    object->setLayer(2);
    object->setDepthOffset(0.25);
    // Layer 2, offset 0.25 and y 500000 give 2.75. Once carried, the object reads 3.4 and its own
    // offset plays no part.
    EXPECT_DOUBLE_EQ(object->getDrawDepth(), 2.75);
    Mover *carrier = add(room, 0.0, 0.0);
    carrier->setCarriedObject(object);
    EXPECT_DOUBLE_EQ(object->getDrawDepth(), 3.4) << "a carried object ignores its offset";
}

TEST_F(MovableTest, SizesAndPositionsFromOutsideStayInRange)
{
    Mover object(nullptr, 0, 0);
    // The width -5 becomes 0 and 2^30 becomes kMaxSize. A NaN x is refused and leaves x at 0,
    // while -1e300 for y is clamped to -kMaxCoordinate.
    object.setSize(-5, 1 << 30);
    EXPECT_EQ(object.getWidth(), 0);
    EXPECT_EQ(object.getHeight(), AdvancedLevelObject::kMaxSize);
    EXPECT_FALSE(object.setSafeX(std::nan("")));
    EXPECT_EQ(object.getX(), 0);
    object.setSafeY(-1e300);
    EXPECT_EQ(object.getY(), -AdvancedLevelObject::kMaxCoordinate);
}

}  // namespace
