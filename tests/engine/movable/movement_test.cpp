// Movement with collision (a case table over walls, corners, entities and
// the level's bounds), crossing into a neighbouring level, the tile under
// a point and timed moves.
#include "movable_fixture.h"

#include <cmath>
#include <ostream>
#include <limits>

using namespace MovableTestSupport;

namespace {

// Column and row of a wall tile on layer 0, each 16 pixels, so column 8 spans x 128 to 144.
struct Tile {
    int32_t column, row;
};

// vx and vy are applied over one unit of time, so they are the full displacement asked for.
// expectedResult is false when a wall or entity cuts a move along an axis that has nothing else to
// do. A move cut only by the level's bounds still returns true.
struct MoveCase {
    const char *name;
    std::vector<Tile> walls;
    bool blockerEntity;  // a blocking 16 x 16 object at (130, 100)
    double x, y, vx, vy;
    bool slide;
    bool expectedResult;
    double expectedX, expectedY;
};

std::vector<Tile> column8()  // a wall from x 128 to 144, every row
{
    std::vector<Tile> tiles;
    for (int32_t row = 0; row < 16; ++row)
        tiles.push_back({8, row});
    return tiles;
}

// Worked case: at x 110 with width 16, moving 4 would reach 130, past the wall at 128, so the
// mover stops flush at 112. In "corner reached diagonally", x stops at 112 while y still reaches
// 114, and the call returns true because the move was not wholly blocked. Bounds clamp to 256 - 16
// = 240.
const MoveCase kMoveCases[] = {
    {"free", {}, false, 100, 100, 2, -3, false, true, 102, 97},
    {"no speed moves nothing", {{6, 6}}, false, 100, 100, 0, 0, false, true, 100, 100},
    {"wall ahead closes the gap", column8(), false, 110, 100, 4, 0, false, false, 112, 100},
    {"wall right at the edge stops", column8(), false, 112, 100, 4, 0, false, false, 112, 100},
    {"wall behind going left", column8(), false, 146, 100, -4, 0, false, false, 144, 100},
    {"corner reached diagonally", {{8, 8}}, false, 110, 110, 4, 4, false, true, 112, 114},
    {"slide along a wall diagonally", column8(), false, 110, 100, 4, 4, false, true, 112, 104},
    {"slide up around a corner", {{8, 7}}, false, 112, 100, 2, 0, true, false, 112, 97.5},
    {"no slide without the flag", {{8, 7}}, false, 112, 100, 2, 0, false, false, 112, 100},
    {"slide right around a corner going down", {{6, 8}}, false, 100, 112, 0, 2, true, false, 102.5, 112},
    {"wall below stops a fall", {{6, 8}}, false, 96, 110, 0, 4, false, false, 96, 112},
    {"blocking entity ahead", {}, true, 112, 100, 4, 0, false, false, 114, 100},
    {"level bounds on the right", {}, false, 235, 100, 10, 0, false, true, 240, 100},
    {"level bounds on the left", {}, false, 3, 100, -10, 0, false, true, 0, 100},
    {"level bounds below", {}, false, 100, 236, 0, 10, false, true, 100, 240},
    {"clamped exactly at an edge", {}, false, 240, 100, 5, 0, false, true, 240, 100},
    {"a speed that is not finite moves nothing",
     {},
     false,
     100,
     100,
     std::numeric_limits<double>::infinity(),
     0,
     false,
     true,
     100,
     100},
};

// Makes gtest print a case by its name instead of dumping raw bytes.
void PrintTo(const MoveCase &c, std::ostream *os)
{
    *os << c.name;
}

class MoveWithCollision : public MovableTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveWithCollision, EndsWhereTheCaseSays)
{
    const MoveCase &c = GetParam();
    Level *room = level("room.nw");
    for (const Tile &tile : c.walls)
        wall(room, tile.column, tile.row);
    if (c.blockerEntity)
        add(room, 130.0, 100.0);
    Mover *mover = add(room, c.x, c.y);
    // Clears ENTITY_MOVED so the final check sees only this move.
    mover->clearFlags(ENTITY_MOVED);

    EXPECT_EQ(mover->moveWithCollision(1.0, c.vx, c.vy, c.slide), c.expectedResult);
    EXPECT_DOUBLE_EQ(mover->getX(), c.expectedX);
    EXPECT_DOUBLE_EQ(mover->getY(), c.expectedY);
    // ENTITY_MOVED must be set exactly when either coordinate changed.
    EXPECT_EQ(mover->hasFlags(ENTITY_MOVED), c.expectedX != c.x || c.expectedY != c.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveWithCollision, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<MoveCase> &info) {
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so every other character of the case name becomes '_'.
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(MovableTest, ObjectsThatDoNotBlockAreWalkedThrough)
{
    Level *room = level("room.nw");
    Mover *carried = add(room, 130.0, 100.0);
    Mover *carrier = add(room, 10.0, 10.0);
    carrier->setCarriedObject(carried);
    Mover *ghost = add(room, 130.0, 140.0);
    ghost->setSolid(false);
    Mover *mover = add(room, 112.0, 100.0);

    // Moving 4 from 112 would put the right edge at 132, over the carried object at 130. Only its
    // carried state lets the move through.
    EXPECT_TRUE(mover->moveWithCollision(1.0, 4, 0, false)) << "a carried object does not block";
    mover->setY(140);
    EXPECT_TRUE(mover->moveWithCollision(1.0, 4, 0, false)) << "nor does one that is not solid";
}

TEST_F(MovableTest, CrossesIntoTheNeighbourOnceOnlyAnEdgeTouches)
{
    Level *left = level("left.nw");
    Level *right = level("right.nw", 256, 0);
    joinWorld(left, right);
    Mover *mover = add(left, 230.0, 100.0);

    // 230 + 10 lands at 240 whichever bounds apply. The next step of 16 reaches 256, which is only
    // possible because the joined world spans 512 pixels.
    EXPECT_TRUE(mover->moveWithCollision(1.0, 10, 0, false)) << "the world map's bounds, not the level's";
    EXPECT_EQ(mover->getX(), 240);
    // At 240 the box, from 240 to 256, still lies inside left, so it stays.
    EXPECT_FALSE(mover->crossIntoNeighbour()) << "still overlapping its level";

    EXPECT_TRUE(mover->moveWithCollision(1.0, 16, 0, false));
    EXPECT_EQ(mover->getX(), 256);
    EXPECT_TRUE(mover->crossIntoNeighbour()) << "touching along the edge only";
    EXPECT_EQ(mover->getLevel(), right);
    EXPECT_TRUE(right->entities().count(mover));
    EXPECT_FALSE(left->entities().count(mover));
}

TEST_F(MovableTest, WallsOfTheNeighbourStopAMoverAtTheEdge)
{
    Level *left = level("left.nw");
    Level *right = level("right.nw", 256, 0);
    joinWorld(left, right);
    // Tile (0, 6) of right covers x 256 to 272, y 96 to 112. A mover at 236 moving 8 would reach
    // into it, so it stops flush at 240.
    wall(right, 0, 6);
    Mover *mover = add(left, 236.0, 96.0);
    EXPECT_FALSE(mover->moveWithCollision(1.0, 8, 0, false));
    EXPECT_EQ(mover->getX(), 240);
}

TEST_F(MovableTest, TileUnderAPointAcrossTheWorldMap)
{
    Level *left = level("left.nw");
    Level *right = level("right.nw", 256, 0);
    joinWorld(left, right);
    wall(left, 2, 3, TILE_TYPE_WATER);
    wall(right, 1, 0, TILE_TYPE_LAVA);
    Mover *mover = add(left, 0.0, 0.0);

    // Coordinates are world pixels: 40, 50 is tile (2, 3) of left, and 276, 4 is tile (1, 0) of
    // right. Cell 0 stands for a missing layer, no level, a NaN coordinate, or a level that is not
    // active.
    EXPECT_EQ(tileCellType(mover->getTileCellAt(0, 40, 50)), TILE_TYPE_WATER);
    EXPECT_EQ(tileCellType(mover->getTileCellAt(0, 256 + 20, 4)), TILE_TYPE_LAVA) << "the neighbour's tile";
    EXPECT_EQ(mover->getTileCellAt(1, 40, 50), 0u) << "no such layer";
    EXPECT_EQ(mover->getTileCellAt(0, 600, 4), 0u) << "no level there";
    EXPECT_EQ(mover->getTileCellAt(0, std::nan(""), 4), 0u);
    right->setLoadState(LEVEL_LOADED);
    EXPECT_EQ(mover->getTileCellAt(0, 256 + 20, 4), 0u) << "a neighbour that is not active";
}

TEST_F(MovableTest, TimedMovesAdvanceByAtMostTheTimeLeft)
{
    Level *room = level("room.nw");
    Mover *mover = add(room, 100.0, 100.0);
    mover->startMoveTo(2.0, 120, 80);
    // The move is to 120, 80 with 2.0 given as its first argument. deltaX reads 20.
    EXPECT_EQ(mover->timedMove().deltaX, 20);

    mover->updateTimedMove(0.0);
    EXPECT_EQ(mover->getX(), 100) << "a step of 0 moves nothing";
    mover->updateTimedMove(1.0);
    // One unit advances x by deltaX, from 100 to 120. A later step of 3 leaves x there instead of
    // running past the target.
    EXPECT_EQ(mover->getX(), 120) << "linear: the delta per unit of time";
    mover->updateTimedMove(3.0);
    EXPECT_EQ(mover->getX(), 120) << "ends on the target";
    EXPECT_EQ(mover->getY(), 80);
    EXPECT_LE(mover->timedMove().time, 0);

    TimedMove &synced = mover->timedMove();
    // The synced move has 1.5 of time left and a delta of 4. A step of 3 advances only 4 x 1.5 =
    // 6, from 120 to 126, and the next step moves nothing.
    synced = TimedMove{TIMED_MOVE_SYNCED, 1.5, 0, 0, 4, 0};
    mover->updateTimedMove(3.0);
    EXPECT_EQ(mover->getX(), 126) << "a synced move runs for its time only";
    mover->updateTimedMove(3.0);
    EXPECT_EQ(mover->getX(), 126);
}

}  // namespace
