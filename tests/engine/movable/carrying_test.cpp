// Carrying, throwing with hits and landings, known objects and the levels
// in range.
#include "movable_fixture.h"

#include "core/util/byte_buffer.h"
#include "engine/player/player.h"

using namespace MovableTestSupport;

namespace {

// A Player that only counts packets and remembers the unreliable flag of the last one. Tests can
// then see which players a broadcast reached without a real connection.
class Listener : public Player {
public:
    using Player::Player;
    void sendPacket(const ByteBuffer &, bool unreliable) override
    {
        ++received;
        lastUnreliable = unreliable;
    }
    int received = 0;
    bool lastUnreliable = false;
};

TEST_F(MovableTest, LiftingTakesTheObjectFromItsCarrier)
{
    Level *room = level("room.nw");
    Mover *first = add(room, 0.0, 0.0);
    Mover *second = add(room, 0.0, 0.0);
    Mover *box = add(room, 50.0, 50.0);
    // Ticking 3 cycles makes the change stamps read 3. Lifting stamps NETPROP_CARRIED on the
    // carrier and NETPROP_CARRIER on the box, stops the box from blocking, and leaves
    // changedProperties empty.
    engine.tick(3);

    EXPECT_TRUE(first->setCarriedObject(box));
    EXPECT_EQ(box->carrier(), first);
    EXPECT_FALSE(box->isBlocking());
    EXPECT_EQ(first->changeTimes().at(NETPROP_CARRIED), 3);
    EXPECT_EQ(box->changeTimes().at(NETPROP_CARRIER), 3);
    EXPECT_TRUE(first->changedProperties().empty()) << "stamped, not sent";

    // Lifting an object that is already carried moves it. The old carrier's carried link is
    // cleared in the same call.
    EXPECT_TRUE(second->setCarriedObject(box));
    EXPECT_EQ(first->carried(), nullptr);
    EXPECT_EQ(second->carried(), box);
    EXPECT_EQ(box->carrier(), second);
    EXPECT_TRUE(second->setCarriedObject(box)) << "the same object again: nothing changes";

    // Removing the carrier clears the box's carrier link, and the box blocks again.
    engine.removeEntity(second);
    EXPECT_EQ(box->carrier(), nullptr) << "removal cuts the links";
    EXPECT_TRUE(box->isBlocking());
}

TEST_F(MovableTest, CarryCyclesAreRefused)
{
    Level *room = level("room.nw");
    Mover *a = add(room, 0.0, 0.0);
    Mover *b = add(room, 0.0, 0.0);
    Mover *c = add(room, 0.0, 0.0);
    // The chain is a carries b, and b carries c. Refused calls must leave every link as it was.
    ASSERT_TRUE(a->setCarriedObject(b));
    ASSERT_TRUE(b->setCarriedObject(c));
    EXPECT_FALSE(c->setCarriedObject(a)) << "a carries c through b";
    EXPECT_FALSE(c->setCarriedObject(b));
    EXPECT_FALSE(a->setCarriedObject(a));
    EXPECT_EQ(a->carrier(), nullptr);
    EXPECT_EQ(c->carried(), nullptr);
    // a taking c closes no loop. The lift detaches c from b, and a drops b because a carrier holds
    // one object, so b ends up with neither link.
    EXPECT_TRUE(a->setCarriedObject(c)) << "taking c from b closes no cycle";
    EXPECT_EQ(b->carried(), nullptr);
    EXPECT_EQ(b->carrier(), nullptr);
}

TEST_F(MovableTest, AThrowFliesAnArcAndLands)
{
    Level *room = level("room.nw");
    Mover *thrower = add(room, 80.0, 100.0);
    Mover *ball = add(room, 100.0, 100.0);
    // X and DIR are marked before the throw. Starting the flight drops the pending X change but
    // keeps DIR, since positions during the flight are not sent.
    ball->markChanged(NETPROP_X);
    ball->markChanged(NETPROP_DIR);
    ball->startThrow(thrower, 100, 100, 3);
    EXPECT_TRUE(ball->hasFlags(ENTITY_THROWN));
    EXPECT_EQ(ball->changedProperties().count(NETPROP_X), 0u) << "the flight is not sent";
    EXPECT_EQ(ball->changedProperties().count(NETPROP_DIR), 1u);
    EXPECT_FALSE(ball->isBlocking());

    // In these throws the height reads 75, 60 and 45 after 1, 2 and 3 units, falling by 15 per
    // unit. The position moves 20 in x and about 5.3 in y per unit, so two steps of 3 land at 220,
    // 132.
    ball->updateThrown(3);
    EXPECT_EQ(ball->thrown()->height, 45);
    EXPECT_EQ(ball->getX(), 160);
    EXPECT_EQ(ball->getY(), 116);
    ball->updateThrown(3);
    EXPECT_EQ(ball->getX(), 220);
    EXPECT_EQ(ball->getY(), 132);
    // Landing clears the throw state and the ENTITY_THROWN flag. It reports the thrower through
    // onThrowLanded and marks X and Y as changed, so the final position is sent.
    EXPECT_EQ(ball->thrown(), nullptr);
    EXPECT_FALSE(ball->hasFlags(ENTITY_THROWN));
    EXPECT_EQ(ball->landings, 1);
    EXPECT_EQ(ball->landedThrower, thrower);
    EXPECT_EQ(ball->changedProperties().count(NETPROP_X), 1u);
    EXPECT_EQ(ball->changedProperties().count(NETPROP_Y), 1u);
    std::vector<AbstractLevelEntity *> found;
    room->entityGrid()->queryIntoList(Rectangle(220, 132, 16, 16), true, found, nullptr, 0);
    EXPECT_EQ(found, std::vector<AbstractLevelEntity *>{ball}) << "its grid place follows";

    // The thrower pointer is reused after the thrower has been removed. The landing must then
    // report no thrower rather than the stale pointer.
    engine.removeEntity(thrower);
    ball->startThrow(thrower, 0, 0, 2);
    ball->updateThrown(6);
    EXPECT_EQ(ball->landedThrower, nullptr) << "a removed thrower is none";
}

TEST_F(MovableTest, AFlightPeltsWhatItMeetsOncePerHalfSecond)
{
    Level *room = level("room.nw");
    Mover *ball = add(room, 100.0, 100.0);
    Mover *target = add(room, 160.0, 110.0);
    // Only the object with SCRIPT_EVENT_ON_WAS_PELT in its event mask is pelted. The unmasked one
    // at the same spot gets none.
    target->addEventMask(SCRIPT_EVENT_ON_WAS_PELT);
    Mover *deaf = add(room, 160.0, 110.0);  // takes no pelts
    ball->startThrow(nullptr, 100, 100, 3);
    ball->updateThrown(3);
    ASSERT_EQ(target->pelts.size(), 1u);
    EXPECT_EQ(target->pelts[0].thrown, ball);
    EXPECT_EQ(target->pelts[0].thrower, nullptr);
    // A pelt starts the "__blockPelt" timer on the target, which blocks later pelts until it runs
    // out.
    EXPECT_TRUE(target->hasTimer(HashedString("__blockPelt")));
    EXPECT_TRUE(deaf->pelts.empty());

    ball->startThrow(nullptr, 100, 100, 3);
    ball->updateThrown(3);
    EXPECT_EQ(target->pelts.size(), 1u) << "shielded for 500 ms";
    // Advancing the target's timers by 10 runs the block timer out, so the next flight pelts
    // again.
    target->updateTimers(10);
    ball->startThrow(nullptr, 100, 100, 3);
    ball->updateThrown(3);
    EXPECT_EQ(target->pelts.size(), 2u);
}

TEST_F(MovableTest, AHighThrowClearsWallsALowOneStopsFlushAgainstThem)
{
    Level *room = level("room.nw");
    for (int32_t row = 0; row < 16; ++row) {
        // Column 8 is throw-through and never stops a throw. Column 11 blocks, spanning x 176 to
        // 192.
        wall(room, 8, row, TILE_TYPE_THROW_THROUGH);  // x 128 to 144: never stops a throw
        wall(room, 11, row);                          // x 176 to 192
    }
    Mover *ball = add(room, 100.0, 100.0);
    ball->startThrow(nullptr, 100, 100, 3);
    ball->updateThrown(1);
    // The ball starts at 100 and passes over the throw-through tiles from 128 to 144, reaching 120
    // after one unit.
    EXPECT_EQ(ball->getX(), 120) << "through throw-through tiles";

    Mover *high = add(room, 150.0, 100.0);
    high->startThrow(nullptr, 150, 100, 3);
    high->updateThrown(1);  // height 75: over the wall
    EXPECT_EQ(high->getX(), 170);
    EXPECT_NE(high->thrown(), nullptr);

    Mover *low = add(room, 130.0, 100.0);
    low->startThrow(nullptr, 130, 100, 3);
    low->updateThrown(2);  // height 60, at 170: meets the wall
    // The low throw would reach 170, where its 16-pixel box covers the wall at 176. It is placed
    // flush at 160 and lands, with y unchanged.
    EXPECT_EQ(low->getX(), 176 - 16) << "flush against the wall";
    EXPECT_EQ(low->getY(), 100);
    EXPECT_EQ(low->thrown(), nullptr) << "landed";
    EXPECT_EQ(low->landings, 1);
}

TEST_F(MovableTest, KnowingIsMembershipWhateverTheTime)
{
    Level *room = level("room.nw");
    Mover *a = add(room, 0.0, 0.0);
    Mover *b = add(room, 0.0, 0.0);
    ASSERT_EQ(engine.gameCycles(), 0);
    // markKnown returns the previous known time, or nothing on first contact. A stored time of 0
    // is therefore still told apart from not known.
    EXPECT_FALSE(a->markKnown(b).has_value()) << "first contact";
    ASSERT_TRUE(a->markKnown(b).has_value()) << "known at time 0 is still known";
    EXPECT_EQ(*a->markKnown(b), 0);
    engine.tick(2);
    // touchKnown refreshes the time of an object that is already known, and adds nothing for one
    // that is not.
    a->touchKnown(b);
    EXPECT_EQ(a->getKnownTime(b), 2);
    a->touchKnown(a);
    EXPECT_EQ(a->knownObjects().count(a), 0u) << "touching does not add";
    EXPECT_EQ(a->getKnownTime(a), 0);
    EXPECT_EQ(*a->markKnown(b), 2);

    // Removing an object erases it from every known set, so forgetKnown then finds nothing and
    // returns false.
    engine.removeEntity(b);
    EXPECT_EQ(a->knownObjects().count(b), 0u) << "an object that goes is forgotten by those that knew it";
    EXPECT_FALSE(a->forgetKnown(b));
}

TEST_F(MovableTest, KnownPlayersGetMessages)
{
    Level *room = level("room.nw");
    Listener *player = add<Listener>(room, 0.0, 0.0);
    Listener *otherPlayer = add<Listener>(room, 0.0, 0.0);
    Mover *npc = add(room, 0.0, 0.0);
    // Only known objects that are players receive the message. The known plain Mover has no packet
    // path, and the unknown player gets nothing. The unreliable flag is passed through unchanged.
    npc->markKnown(player);
    npc->markKnown(add(room, 0.0, 0.0));
    ByteBuffer message;
    npc->sendToKnownPlayers(message, true);
    EXPECT_EQ(player->received, 1);
    EXPECT_TRUE(player->lastUnreliable);
    EXPECT_EQ(otherPlayer->received, 0);
}

TEST_F(MovableTest, LevelsInRangeAreToldWhenTheyComeAndGo)
{
    Level *left = level("left.nw");
    // right sits at x 256 next to left and is joined with it in the world map. far, at 5000, 5000,
    // lies outside any range from there.
    Level *right = level("right.nw", 256, 0);
    joinWorld(left, right);
    Level *far = level("far.nw", 5000, 5000);
    Listener *player = add<Listener>(left, 10.0, 10.0);
    EXPECT_EQ(player->levelsInRange()->size(), 2u) << "the range reaches the neighbour";
    EXPECT_EQ(left->playerCount(), 1);
    EXPECT_EQ(right->playerCount(), 1);

    // setLevel alone does not recompute the range. Passing false returns the cached set of two
    // levels, and only true moves the player counts over to far.
    player->setLevel(far);
    EXPECT_EQ(player->updateLevelsInRange(false).size(), 2u) << "not recomputed";
    player->updateLevelsInRange(true);
    EXPECT_EQ(right->playerCount(), 0);
    EXPECT_EQ(left->playerCount(), 0);
    EXPECT_EQ(far->playerCount(), 1);

    // With no level, even the call without forcing empties the set, and each level it held is
    // told.
    player->setLevel(nullptr);
    EXPECT_TRUE(player->updateLevelsInRange(false).empty());
    EXPECT_EQ(far->playerCount(), 0) << "emptying the set tells each level";

    player->setLevel(left);
    player->updateLevelsInRange(true);
    engine.removeEntity(player);
    EXPECT_EQ(left->playerCount(), 0) << "removal tells every level in range";
    EXPECT_EQ(right->playerCount(), 0);
}

TEST_F(MovableTest, RangeRectangleGrowsTheLevel)
{
    // For a 256 x 256 level at 100, 200, the range is grown by 1500 on each side in x and 1000 on
    // each side in y: x -1400, y -800, width 3256, height 2256. The object's own position inside
    // plays no part.
    Level *room = level("room.nw", 100, 200);
    Mover *object = add(room, 150.0, 250.0);
    const Rectangle range = object->getRangeRect();
    EXPECT_EQ(range.getX(), -1400);
    EXPECT_EQ(range.getY(), -800);
    EXPECT_EQ(range.getWidth(), 3256);
    EXPECT_EQ(range.getHeight(), 2256);
    // Without a level, the range falls back to the object's own 16-pixel size.
    Mover levelless(nullptr, 5, 6);
    EXPECT_EQ(levelless.getRangeRect().getWidth(), 16);
}

}  // namespace

namespace {

TEST_F(MovableTest, ObjectsInALevelAndAPlayerEnteringKnowEachOther)
{
    Level *room = level("room.nw");
    Mover *npc = add(room, 0.0, 0.0);
    // The boulder is of the tile-layer kind, yet the player entering still learns it.
    Mover *boulder = add(room, 0.0, 0.0, 16, 16, ENTITY_KIND_TILE_LAYER);
    Listener *player = add<Listener>(room, 0.0, 0.0);
    EXPECT_EQ(npc->knownObjects().count(player), 1u);
    EXPECT_EQ(player->knownObjects().count(npc), 1u);
    EXPECT_EQ(player->knownObjects().count(boulder), 1u) << "every movable object of the level";

    Mover *late = add(room, 0.0, 0.0);
    // A late NPC that recomputes its range learns the level's players, and they learn it back. It
    // does not learn the other NPCs.
    late->updateLevelsInRange(true);
    EXPECT_EQ(late->knownObjects().count(player), 1u) << "an NPC coming into range knows the level's players";
    EXPECT_EQ(player->knownObjects().count(late), 1u);
    EXPECT_EQ(late->knownObjects().count(npc), 0u) << "not the other NPCs";
}

}  // namespace
