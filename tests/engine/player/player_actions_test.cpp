// The player's actions, each against the level around it: what moves, what
// is sent, what is hit.
#include "player_fixture.h"

#include "core/util/key_constants.h"
#include "engine/tiles/tile_cell.h"

#include <algorithm>
#include <cmath>

using namespace PlayerTestSupport;

namespace {

using PlayerActions = PlayerActionTest;

// An advanced object that is neither a player nor a scripted object.
constexpr int32_t kPlainKind = ENTITY_KIND_SPRITE_EXPLOSION;

// --- Jump ---

struct JumpCase {
    // The end points show the direction codes: 0 lands upward, 1 left, 2 down and 3 right.
    int32_t dir;
    int32_t tileColumn, tileRow;  // the jump tile in front of the player
    double endX, endY;
};

// Up, left and right landings are 80 px from the start, while a downward landing is 112 px below
// it.
TEST_F(PlayerActions, AJumpCrossesTheLedgeAheadAndLandsByDirection)
{
    // The player stands at (96, 96); sideways jumps land 32 px lower.
    const JumpCase cases[] = {
        {0, 6, 5, 96, 16},
        {1, 5, 6, 16, 128},
        {2, 6, 8, 96, 208},
        {3, 8, 6, 176, 128},
    };
    for (const JumpCase &c : cases) {
        SCOPED_TRACE(c.dir);
        Level *here = level("jump" + std::to_string(c.dir) + ".nw");
        wall(here, c.tileColumn, c.tileRow, TILE_TYPE_JUMP);
        Actor *actor = add<Actor>(here, 96.0, 96.0);
        actor->setDir(c.dir);
        actor->setLayer(1);  // jumps read the ground layer whatever the player's
        actor->setHSpeed(2);
        // A jump stops horizontal speed, sets the height to 90 and freezes the player for the
        // flight.
        ASSERT_TRUE(actor->jump());
        EXPECT_EQ(actor->getAction(), ACTION_JUMP);
        EXPECT_EQ(actor->hspeed(), 0);
        EXPECT_EQ(actor->jumpHeight(), 90);
        EXPECT_TRUE(actor->isFrozen());

        // After 3 units the height is halved to 45 and x is half way. For a left jump that is 96 +
        // (16 - 96) / 2 = 56.
        actor->update(3.0);
        EXPECT_EQ(actor->jumpHeight(), 45);
        EXPECT_DOUBLE_EQ(actor->getX(), 96 + (c.endX - 96) / 2) << "half way at half height";
        // The next 3 units land exactly on the end point, while the flight handler stays for one
        // more update.
        actor->update(3.0);
        EXPECT_EQ(actor->getX(), c.endX);
        EXPECT_EQ(actor->getY(), c.endY);
        EXPECT_EQ(actor->tickHandlerCount(), 1u) << "the flight ends one tick after landing";
        actor->update(1.0);
        EXPECT_EQ(actor->tickHandlerCount(), 0u);
        EXPECT_EQ(actor->getAction(), ACTION_JUMP) << "the action stays until something changes it";
        EXPECT_FALSE(actor->statusFlags() & PLAYER_STATUS_MOVED) << "not the local player";
    }
}

TEST_F(PlayerActions, AJumpNeedsAJumpTileAheadAndAFreeLanding)
{
    Actor *actor = player(96, 96, 2);
    EXPECT_FALSE(actor->jump()) << "no jump tile";
    wall(room, 6, 8, TILE_TYPE_BLOCKING);
    EXPECT_FALSE(actor->jump()) << "a wall is not a ledge";

    wall(room, 6, 8, TILE_TYPE_JUMP);
    wall(room, 7, 13, TILE_TYPE_BED_HEAD);
    EXPECT_FALSE(actor->jump()) << "a tile of the landing mask under the landing";
    wall(room, 7, 13, TILE_TYPE_WATER);
    // The entity at (100, 220) sits on the landing area of a down jump from y 96, which lands at
    // 208.
    Target *blocker = add<Target>(room, 100.0, 220.0);
    EXPECT_FALSE(actor->jump()) << "an entity blocks the landing";
    blocker->setSolid(false);
    EXPECT_TRUE(actor->jump()) << "water does not stop a landing";

    Actor levelless(nullptr, 0, 0);
    EXPECT_FALSE(levelless.jump());
}

TEST_F(PlayerActions, TheLocalPlayerInAJumpIsMarkedMoved)
{
    wall(room, 6, 8, TILE_TYPE_JUMP);
    Actor *actor = player(96, 96, 2);
    actor->setStatusFlags(PLAYER_STATUS_LOCAL);
    ASSERT_TRUE(actor->jump());
    // One update of a local player's flight is enough to set the moved flag.
    actor->update(1.0);
    EXPECT_TRUE(actor->statusFlags() & PLAYER_STATUS_MOVED);
    EXPECT_TRUE(actor->sent.empty()) << "a jump sends nothing itself";
}

// --- Grab, lift, carry ---

TEST_F(PlayerActions, AGrabNeedsSomethingToHoldOnTo)
{
    Actor *actor = player(96, 96, 2);
    actor->setHSpeed(1);
    EXPECT_FALSE(actor->grab());
    EXPECT_EQ(actor->getAction(), ACTION_IDLE) << "nothing ahead: the action stays";
    EXPECT_EQ(actor->hspeed(), 1);

    // A wall tile ahead is enough for a grab, and the grab stops the player.
    wall(room, 7, 8);
    EXPECT_TRUE(actor->grab());
    EXPECT_EQ(actor->getAction(), ACTION_GRAB) << "against a wall with nothing to lift";
    EXPECT_EQ(actor->hspeed(), 0);

    actor->setAction(ACTION_SWIM);
    EXPECT_FALSE(actor->grab()) << "not while swimming";
    EXPECT_EQ(actor->getAction(), ACTION_SWIM);
}

// carryPower is what the object demands, glovePower the player's strength, and lifted the expected
// outcome.
struct CarryCase {
    int32_t carryPower;
    int64_t glovePower;
    bool lifted;
};

TEST_F(PlayerActions, GrabLiftsWhatTheGloveIsStrongEnoughFor)
{
    // -1 is lifted with any glove and 0 with none, not even glove 5. Otherwise the glove must
    // reach the carry power: 1 against 2 fails, while 2 against 2 and 3 against 1 succeed.
    const CarryCase cases[] = {
        {-1, 0, true}, {0, 5, false}, {2, 1, false}, {2, 2, true}, {1, 3, true},
    };
    for (const CarryCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "carry " << c.carryPower << " glove " << c.glovePower);
        // Each case gets its own level name, so objects from earlier cases are not in the way.
        Level *here = level("grab" + std::to_string(c.carryPower) + std::to_string(c.glovePower) + ".nw");
        Actor *actor = add<Actor>(here, 96.0, 96.0);
        actor->setStatInt(STAT_HASH_GLOVEPOWER, c.glovePower);
        Target *pot = add<Target>(here, 104.0, 128.0);
        pot->carryPower = c.carryPower;
        // Grab reports true in every case because the pot is ahead. Only whether it is lifted
        // depends on the powers.
        EXPECT_TRUE(actor->grab());
        EXPECT_EQ(actor->carried(), c.lifted ? pot : nullptr);
        EXPECT_EQ(actor->getAction(), c.lifted ? ACTION_LIFT : ACTION_GRAB);
    }
}

struct ReachCase {
    int32_t dir;
    double objectX, objectY;
    bool found;
};

TEST_F(PlayerActions, GrabReachesAStripInTheMiddleOfTheFacingSide)
{
    // Walls all round the player at (96, 96) hold the front edges.
    const ReachCase cases[] = {
        {0, 104, 104, true},   // facing up, it may reach 15 px into the player
        {0, 104, 80, true},    // just above
        {0, 80, 80, false},    // off the strip's columns (x + 8 .. x + 24)
        {2, 104, 112, false},  // facing down, inside the player's box is not reached
        {2, 104, 128, true},   // on the row just below
        {1, 80, 104, true},   {3, 128, 104, true}, {3, 128, 124, false},  // below the strip (y + 8 .. y + 24)
    };
    // Each case builds a fresh level walled on rows and columns 5 and 8, from 4 to 9. Every grab
    // therefore finds a wall and returns true, and only whether the pot is carried differs.
    int serial = 0;
    for (const ReachCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "dir " << c.dir << " at " << c.objectX << ", " << c.objectY);
        Level *here = level("reach" + std::to_string(++serial) + ".nw");
        for (int i = 4; i <= 9; ++i) {
            wall(here, i, 5);
            wall(here, i, 8);
            wall(here, 5, i);
            wall(here, 8, i);
        }
        Actor *actor = add<Actor>(here, 96.0, 96.0);
        actor->setDir(c.dir);
        Target *pot = add<Target>(here, c.objectX, c.objectY);
        pot->setSolid(true);
        EXPECT_TRUE(actor->grab());
        EXPECT_EQ(actor->carried() == pot, c.found);
    }
}

TEST_F(PlayerActions, LiftingSendsTheObjectsIdFromTheLocalPlayerOnly)
{
    Actor *actor = player(96, 96, 2);
    Target *pot = add<Target>(room, 104.0, 128.0);
    pot->setNetworkId(0x123456);
    actor->setHSpeed(3);
    actor->lift(pot);
    EXPECT_EQ(actor->carried(), pot);
    EXPECT_EQ(actor->getAction(), ACTION_LIFT);
    EXPECT_EQ(actor->hspeed(), 0);
    EXPECT_EQ(actor->liftAngle(), 90);
    // A lift sets a 200 frozen timer and starts the lift angle at 90.
    EXPECT_DOUBLE_EQ(actor->getTimer(HS_FROZEN), 200);
    EXPECT_EQ(pot->grabbedBy, std::vector<AbstractLevelEntity *>{actor}) << "a scripted object is told";
    EXPECT_TRUE(actor->sent.empty()) << "a remote player sends nothing";

    Actor *local = player(160, 96, 2);
    local->setStatusFlags(PLAYER_STATUS_LOCAL);
    Target *rock = add<Target>(room, 160.0, 128.0, 16, 16, kPlainKind);
    rock->setNetworkId(0x123456);
    local->lift(rock);
    EXPECT_TRUE(rock->grabbedBy.empty()) << "only scripted objects are told";
    ASSERT_EQ(local->sent.size(), 1u);
    // The local player's packet is 12 followed by the id with its low byte first, sent reliably.
    EXPECT_EQ(local->sent[0].bytes, (Bytes{12, 0x56, 0x34, 0x12}));
    EXPECT_FALSE(local->sent[0].unreliable);

    // To take pot from actor, the local player first throws the rock it holds and then sends a
    // second lift packet.
    local->lift(pot);
    EXPECT_EQ(local->carried(), pot) << "taken from the other player";
    EXPECT_EQ(actor->carried(), nullptr);
    EXPECT_EQ(rock->carrier(), nullptr) << "what was carried is thrown first";
    EXPECT_EQ(local->sent.size(), 2u);
}

TEST_F(PlayerActions, ALiftThatWouldCloseACarryingCycleChangesNothing)
{
    // other already carries actor, so actor lifting other would make a loop. Lifting oneself is
    // refused the same way, leaving angle, action and speed untouched.
    Actor *actor = player(96, 96, 2);
    Actor *other = player(96, 160, 0);
    other->lift(actor);
    ASSERT_EQ(other->carried(), actor);
    actor->setHSpeed(1);
    actor->lift(other);
    actor->lift(actor);
    EXPECT_EQ(actor->carried(), nullptr);
    EXPECT_EQ(other->carried(), actor);
    EXPECT_EQ(actor->liftAngle(), 0);
    EXPECT_EQ(actor->getAction(), ACTION_IDLE);
    EXPECT_EQ(actor->hspeed(), 1);
    // lift(nullptr) changes nothing.
    actor->lift(nullptr);
    EXPECT_EQ(actor->carried(), nullptr);

    Target *gone = add<Target>(room, 104.0, 128.0);
    engine.removeEntity(gone);
    actor->lift(gone);
    EXPECT_EQ(actor->carried(), nullptr) << "a removed object is not picked up";
    EXPECT_EQ(actor->getAction(), ACTION_IDLE);
}

TEST_F(PlayerActions, TheCarriedObjectRisesOnAnArcOntoTheHead)
{
    Actor *actor = player(96, 96, 3);
    playHeadGani(*actor, -4);
    Target *pot = add<Target>(room, 130.0, 100.0);
    actor->lift(pot);
    // One unit lowers the angle from 90 to 70, 20 per unit. With e = 90 minus the angle, x is 96 +
    // cos(e)*32 + 16 - width/2. y is 96 + (16 - sin(e)*32) + head offset - height + 16.
    actor->updateCarriedPlacement(1.0);
    EXPECT_DOUBLE_EQ(actor->liftAngle(), 70);
    constexpr float kRadians = 3.14159265358979f / 180.0f;
    const float e = 20.0f * kRadians;
    EXPECT_NEAR(pot->getX(), 96 + std::cos(e) * 32.0f + 16 - 8, 1e-4);
    EXPECT_NEAR(pot->getY(), 96 + (16.0f - std::sin(e) * 32.0f) - 4 - 16 + 16, 1e-4);

    // Four units would take 80 off the angle of 70, but it stops at 0.
    actor->updateCarriedPlacement(4.0);
    EXPECT_EQ(actor->liftAngle(), 0);
    // At angle 0, e is 90, so across is 0 and the rise is -16. That gives x 104 and y 96 - 16 - 4
    // - 16 + 16 = 76.
    actor->updateCarriedPlacement(1.0);
    EXPECT_EQ(pot->getX(), 96 + 16 - 8) << "resting on the head";
    EXPECT_EQ(pot->getY(), 96 - 4 - 16);
    std::vector<AbstractLevelEntity *> found;
    // A 1 by 1 query at (105, 77) lies inside the pot's new box at (104, 76), so its grid entry
    // moved with it.
    room->entityGrid()->queryIntoList(Rectangle(105, 77, 1, 1), true, found, nullptr, 0);
    EXPECT_EQ(found, std::vector<AbstractLevelEntity *>{pot}) << "its grid place follows";
}

TEST_F(PlayerActions, TheArcOfEachDirectionAtHalfWay)
{
    struct ArcCase {
        int32_t dir;
        double across, up;  // h and g at angle 45
    };
    // Right uses cos 45 and left cos 225, which is negative, and both rise by 16 - sin*32. Down
    // drops by 32 - sin*48, and up rises only by sin*4 plus 16.
    const float s = std::sin(45.0f * 3.14159265358979f / 180.0f);
    const float c = std::cos(45.0f * 3.14159265358979f / 180.0f);
    const float left = std::cos(225.0f * 3.14159265358979f / 180.0f);
    const ArcCase cases[] = {
        {3, c * 32.0f, 16.0f - s * 32.0f},
        {1, left * 32.0f, 16.0f - s * 32.0f},
        {2, 0, 32.0f - s * 48.0f},
        {0, 0, -s * 4.0f - 16.0f},
    };
    for (const ArcCase &arc : cases) {
        SCOPED_TRACE(arc.dir);
        Actor *actor = player(64, 64, arc.dir);
        playHeadGani(*actor, 2);
        Target *pot = add<Target>(room, 0.0, 0.0, 20, 10);
        actor->lift(pot);
        // 65 minus one unit of 20 leaves 45, where e is also 45.
        actor->setLiftAngle(65);
        actor->updateCarriedPlacement(1.0);
        // The pot is 20 by 10, so half its width and its height are both 10 in the offsets, and
        // the head offset is 2.
        EXPECT_NEAR(pot->getX(), 64 + arc.across + 16 - 10, 1e-4);
        EXPECT_NEAR(pot->getY(), 64 + arc.up + 2 - 10 + 16, 1e-4);
        actor->throwCarried();
    }
}

TEST_F(PlayerActions, WithoutAHeadSpriteTheCarriedObjectStaysPut)
{
    Actor *actor = player(96, 96, 2);
    Target *pot = add<Target>(room, 10.0, 20.0);
    actor->lift(pot);
    actor->updateCarriedPlacement(1.0);
    actor->updateCarriedPlacement(5.0);
    EXPECT_EQ(pot->getX(), 10);
    EXPECT_EQ(pot->getY(), 20);
}

// --- Throw ---

TEST_F(PlayerActions, AThrowReleasesTheObjectAndAScriptedOneFlies)
{
    Actor *actor = player(96, 96, 2);
    EXPECT_FALSE(actor->throwCarriedFrom(0, 0, 0)) << "nothing carried";

    Target *pot = add<Target>(room, 104.0, 128.0);
    actor->lift(pot);
    actor->setHSpeed(2);
    // The lift's frozen timer is removed so the check below sees the 50 set by the throw.
    actor->removeTimer(HS_FROZEN);
    EXPECT_TRUE(actor->throwCarriedFrom(50, 60, 3));
    EXPECT_EQ(actor->carried(), nullptr);
    EXPECT_EQ(pot->carrier(), nullptr);
    EXPECT_EQ(pot->getX(), 50);
    EXPECT_EQ(pot->getY(), 60);
    EXPECT_EQ(actor->liftAngle(), 0);
    EXPECT_TRUE(actor->hasTimer(HashedString("__blockPelt"))) << "the flight does not pelt the thrower";
    EXPECT_DOUBLE_EQ(actor->getTimer(HS_FROZEN), 50);
    EXPECT_EQ(actor->hspeed(), 0);
    ASSERT_NE(pot->thrown(), nullptr);
    EXPECT_EQ(pot->thrown()->dir, 3);
    EXPECT_EQ(pot->thrown()->startX, 50);
    EXPECT_EQ(pot->thrown()->throwerLocalId, actor->localId());
    EXPECT_FALSE(actor->changedProperties().count(NETPROP_CARRIED)) << "stamped, not sent";
    EXPECT_EQ(actor->changeTimes().count(NETPROP_CARRIED), 1u);

    Actor *rock = player(104, 128, 2);
    actor->lift(rock);
    EXPECT_TRUE(actor->throwCarriedFrom(std::nan(""), 1e300, 1));
    EXPECT_EQ(rock->thrown(), nullptr) << "only scripted objects fly";
    EXPECT_EQ(rock->getX(), 104) << "NaN keeps the coordinate";
    EXPECT_EQ(rock->getY(), AdvancedLevelObject::kMaxCoordinate) << "held within the wire's range";
}

TEST_F(PlayerActions, AHurtPlayerThrowsWhatItCarriesWhereItIs)
{
    Actor *actor = player(96, 96, 1);
    Target *pot = add<Target>(room, 70.0, 80.0);
    actor->lift(pot);
    EXPECT_TRUE(actor->hurt(1, 0, 1));
    EXPECT_EQ(actor->carried(), nullptr);
    ASSERT_NE(pot->thrown(), nullptr);
    EXPECT_EQ(pot->thrown()->startX, 70);
    EXPECT_EQ(pot->thrown()->startY, 80);
    EXPECT_EQ(pot->thrown()->dir, 1) << "in the player's direction";
    EXPECT_FALSE(actor->hurt(1, 0, 1)) << "refused while hurt";
}

// --- Slash ---

struct SlashRectCase {
    int32_t dir;
    double x, y;
    int32_t width, height;
};

TEST_F(PlayerActions, TheSlashRectangleIsSnappedToTheTileGrid)
{
    Actor *actor = player(100, 100, 0);
    // From (100, 100) the corner snaps to (96, 96). The rectangle is 20 by 40 vertically or 40 by
    // 20 sideways. It starts 32 before the corner for up and left, and 16 after it for down and
    // right.
    const SlashRectCase cases[] = {
        {0, 96, 64, 20, 40},
        {1, 64, 96, 40, 20},
        {2, 96, 112, 20, 40},
        {3, 112, 96, 40, 20},
    };
    for (const SlashRectCase &c : cases) {
        SCOPED_TRACE(c.dir);
        actor->setDir(c.dir);
        Rectangle slash;
        ASSERT_TRUE(actor->getSlashRect(slash));
        EXPECT_EQ(slash.getX(), c.x);
        EXPECT_EQ(slash.getY(), c.y);
        EXPECT_EQ(slash.getWidth(), c.width);
        EXPECT_EQ(slash.getHeight(), c.height);
    }
    // An unknown direction returns false and leaves the rectangle as it was.
    actor->setDir(7);
    Rectangle untouched(1, 2, 3, 4);
    EXPECT_FALSE(actor->getSlashRect(untouched));
    EXPECT_EQ(untouched.getX(), 1);
}

TEST_F(PlayerActions, ASlashHitsOneTargetPerWaitAndTellsTheServer)
{
    Actor *actor = player(96, 96, 2);
    actor->setStatusFlags(PLAYER_STATUS_LOCAL);
    // The sword power of 1.5 becomes the hit's power.
    actor->setStatReal(STAT_HASH_SWORDPOWER, 1.5);
    Target *first = add<Target>(room, 96.0, 136.0);
    Target *second = add<Target>(room, 100.0, 140.0);
    actor->slay();
    EXPECT_EQ(actor->getAction(), ACTION_SLICE);
    ASSERT_EQ(actor->sent.size(), 1u);
    // A local slash sends the single byte 10, unreliably.
    EXPECT_EQ(actor->sent[0].bytes, Bytes{10});
    EXPECT_TRUE(actor->sent[0].unreliable);

    const std::vector<AbstractLevelEntity *> both{first, second};
    tick(*actor, both);
    ASSERT_EQ(first->hits.size() + second->hits.size(), 1u) << "the first accepted hit ends the pass";
    Target *struck = first->hits.empty() ? second : first;
    const Target::Hit &hit = struck->hits[0];
    EXPECT_EQ(hit.attacker, actor);
    EXPECT_EQ(hit.power, 1.5);
    EXPECT_EQ(hit.area.getX(), struck->getX()) << "the target's box cut by the slash (96, 112, 20, 40)";
    EXPECT_EQ(hit.area.getY(), struck->getY());
    EXPECT_EQ(hit.area.getWidth(), 16);
    // The down slash (96, 112, 20, 40) ends at y 152, so the area is the 16 px target box cut
    // there: 16 high for the target at 136, 12 for the one at 140.
    EXPECT_EQ(hit.area.getHeight(), std::min(152, int(struck->getY()) + 16) - int(struck->getY()));
    // The _hitTarget timer holds off further hits.
    EXPECT_TRUE(actor->hasTimer(HashedString("_hitTarget")));

    tick(*actor, both);
    tick(*actor, both);
    EXPECT_EQ(first->hits.size() + second->hits.size(), 1u) << "nothing more for 300 ms";

    // Frozen is removed so the second slay is accepted. It clears the wait and keeps a single
    // handler, so the next tick hits again.
    actor->removeTimer(HS_FROZEN);
    actor->slay();
    EXPECT_FALSE(actor->hasTimer(HashedString("_hitTarget"))) << "a new slash clears the wait";
    EXPECT_EQ(actor->tickHandlerCount(), 1u);
    tick(*actor, both);
    EXPECT_EQ(first->hits.size() + second->hits.size(), 2u);

    actor->setAction(ACTION_IDLE);
    actor->update(1.0);
    EXPECT_EQ(actor->tickHandlerCount(), 0u) << "the handler ends with the slash";
}

TEST_F(PlayerActions, EachObjectIsOfferedASlashAtMostEvery100Ms)
{
    Actor *actor = player(96, 96, 2);
    Target *first = add<Target>(room, 96.0, 136.0);
    Target *second = add<Target>(room, 100.0, 140.0);
    Target *hidden = add<Target>(room, 100.0, 120.0);
    hidden->setVisible(false);
    // Neither target accepts a hit, so the pass never ends early and both are offered. Each offer
    // then starts that object's own wait, giving two offers in three ticks.
    first->takesHits = second->takesHits = false;
    actor->slay();
    EXPECT_TRUE(actor->sent.empty()) << "not the local player";
    for (int i = 0; i < 3; ++i)
        tick(*actor, {first, second, hidden});
    EXPECT_EQ(first->hits.size(), 2u) << "ticks 1 and 3";
    EXPECT_EQ(second->hits.size(), 2u);
    EXPECT_TRUE(hidden->hits.empty()) << "invisible objects are not hit";
}

TEST_F(PlayerActions, SlashesAreRefusedWhileFrozenOrSwimming)
{
    Actor *actor = player(96, 96, 2);
    // Frozen and swimming actors ignore slay, and no handler is added.
    actor->freeze(100);
    actor->slay();
    EXPECT_EQ(actor->getAction(), ACTION_IDLE);
    actor->removeTimer(HS_FROZEN);
    actor->setAction(ACTION_SWIM);
    actor->slay();
    EXPECT_EQ(actor->getAction(), ACTION_SWIM);
    EXPECT_EQ(actor->tickHandlerCount(), 0u);

    Actor levelless(nullptr, 0, 0);
    levelless.slay();
    EXPECT_EQ(levelless.getAction(), ACTION_SLICE) << "without a level the action still changes";
    levelless.updateSlash(1.0);
    EXPECT_EQ(levelless.tickHandlerCount(), 1u) << "the hits wait";
}

// --- Pull, push ---

TEST_F(PlayerActions, OnlyAGrabTurnsIntoAPull)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {ACTION_GRAB, ACTION_PULL}, {ACTION_IDLE, ACTION_IDLE}, {ACTION_LIFT, ACTION_LIFT}};
    Actor *actor = player(96, 96, 2);
    for (const auto &[before, after] : cases) {
        actor->setAction(before);
        actor->pull();
        EXPECT_EQ(actor->getAction(), after);
    }
}

// pushPower follows the carry rule: -1 with any glove, 0 never, and otherwise the glove must reach
// it.
struct PushCase {
    TileType destination;  // the tile the object would be pushed onto
    int32_t pushPower;
    int64_t glovePower;
    bool pushed;
};

TEST_F(PlayerActions, APushMovesTheObjectAheadOneTileOntoBareFloor)
{
    const PushCase cases[] = {
        {TILE_TYPE_NON_BLOCKING, -1, 0, true}, {TILE_TYPE_WATER, -1, 0, false},
        {TILE_TYPE_BLOCKING, -1, 0, false},    {TILE_TYPE_NON_BLOCKING, 0, 9, false},
        {TILE_TYPE_NON_BLOCKING, 2, 1, false}, {TILE_TYPE_NON_BLOCKING, 2, 2, true},
    };
    int serial = 0;
    for (const PushCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << int(c.destination) << " push " << c.pushPower);
        Level *here = level("push" + std::to_string(++serial) + ".nw");
        // Column 9, row 6 is where the crate would land when pushed right.
        wall(here, 9, 6, c.destination);
        // Fractional positions, yet the packet carries the player at whole 96, 96.
        Actor *actor = add<Actor>(here, 96.7, 96.2);
        actor->setDir(3);
        actor->setStatInt(STAT_HASH_GLOVEPOWER, c.glovePower);
        Target *crate = add<Target>(here, 128.7, 100.0);
        crate->pushPower = c.pushPower;
        crate->setNetworkId(0x0A0B0C);
        EXPECT_EQ(actor->pushObjectAhead(), c.pushed);
        if (!c.pushed) {
            EXPECT_TRUE(actor->sent.empty());
            EXPECT_EQ(crate->tween(), nullptr);
            continue;
        }
        ASSERT_EQ(actor->sent.size(), 1u);
        // The packet holds 14, 0, the crate's id low byte first, direction 3, then x and y in
        // three bytes each.
        EXPECT_EQ(actor->sent[0].bytes, (Bytes{14, 0, 0x0C, 0x0B, 0x0A, 3, 96, 0, 0, 96, 0, 0}));
        EXPECT_FALSE(actor->sent[0].unreliable);
        ASSERT_NE(crate->tween(), nullptr);
        // The crate moves 1 px per unit for 16 units, one tile, and the player's own tween glides
        // with it.
        EXPECT_EQ(crate->tween()->vx, 1);
        EXPECT_EQ(crate->tween()->duration, 16);
        ASSERT_NE(actor->tween(), nullptr) << "the player glides along";
        EXPECT_EQ(actor->tween()->vx, 1);
        EXPECT_TRUE(crate->hasFlags(ENTITY_QUEUED)) << "woken";
    }
}

TEST_F(PlayerActions, APushIsStoppedByWhatBlocksTheObjectsWay)
{
    Actor *actor = player(96, 96, 0);
    Target *crate = add<Target>(room, 104.0, 80.0);
    Target *behind = add<Target>(room, 104.0, 60.0);
    // A solid object behind the crate stops the push. Making it non-solid lets the crate move up
    // with vy -1.
    EXPECT_FALSE(actor->pushObjectAhead());
    behind->setSolid(false);
    EXPECT_TRUE(actor->pushObjectAhead());
    ASSERT_NE(crate->tween(), nullptr);
    EXPECT_EQ(crate->tween()->vy, -1);

    actor->setDir(9);
    EXPECT_FALSE(actor->pushObjectAhead()) << "no front edge for other directions";
}

// --- Touch ---

TEST_F(PlayerActions, MovingIntoAnObjectTouchesItEvery100Ms)
{
    Actor *actor = player(96, 96, 3);
    Target *button = add<Target>(room, 129.0, 100.0);
    // Only objects with the touch event in their mask are touched.
    button->addEventMask(SCRIPT_EVENT_ON_PLAYER_TOUCHES_ME);
    actor->touchObjects(1.0);
    EXPECT_TRUE(button->touchedBy.empty()) << "standing still touches nothing";

    actor->setHSpeed(2);
    actor->touchObjects(1.0);
    EXPECT_EQ(button->touchedBy, std::vector<AbstractLevelEntity *>{actor});
    // The timer's name carries the toucher's local id and starts at 100. It blocks repeat touches
    // from that player until it runs down.
    const HashedString timer("__ptouched" + std::to_string(actor->localId()));
    EXPECT_DOUBLE_EQ(button->getTimer(timer), 100);
    actor->touchObjects(1.0);
    EXPECT_EQ(button->touchedBy.size(), 1u);
    // updateTimers(2.0) ends the wait, so the next touch counts.
    button->updateTimers(2.0);
    actor->touchObjects(1.0);
    EXPECT_EQ(button->touchedBy.size(), 2u);

    actor->setHSpeed(-2);
    button->updateTimers(2.0);
    actor->touchObjects(1.0);
    EXPECT_EQ(button->touchedBy.size(), 2u) << "only what lies ahead";
}

struct TouchCase {
    int32_t kind;
    bool visible, solid, touched;
};

TEST_F(PlayerActions, HiddenScriptedObjectsThatDoNotBlockAreNotTouched)
{
    // Only an NPC that is both invisible and non-solid is skipped, while a plain object is touched
    // even when hidden and non-solid.
    const TouchCase cases[] = {
        {ENTITY_KIND_NPC, false, false, false},
        {ENTITY_KIND_NPC, true, false, true},
        {ENTITY_KIND_NPC, false, true, true},
        {kPlainKind, false, false, true},
    };
    for (const TouchCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << c.visible << c.solid);
        Actor *actor = player(96, 96, 3);
        Target *button = add<Target>(room, 129.0, 100.0, 16, 16, c.kind);
        button->addEventMask(SCRIPT_EVENT_ON_PLAYER_TOUCHES_ME);
        button->setVisible(c.visible);
        button->setSolid(c.solid);
        actor->setHSpeed(2);
        actor->touchObjects(1.0);
        EXPECT_EQ(button->touchedBy.size(), c.touched ? 1u : 0u);
        // Both entities are removed so the next case's player and button do not meet them.
        engine.removeEntity(button);
        engine.removeEntity(actor);
    }
}

}  // namespace
