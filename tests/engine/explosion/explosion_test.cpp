// Bomb blasts and sprite bursts: what they hit (through the objects' hook
// and its shield timer), what they queue for drawing, their sound and
// their end.
#include "engine/movable/movable_fixture.h"

#include "core/audio_fixture.h"
#include "core/render/draw_queue.h"
#include "core/resource_test_support.h"
#include "engine/explosion/kelvo_explosion.h"
#include "engine/explosion/kelvo_sprite_explosion.h"

namespace {

using namespace MovableTestSupport;
using ResourceTestSupport::TemporaryFolder;

// A movable object that records every blast that hits it.
class Target : public Mover {
public:
    using Mover::Mover;
    // Copies the area into a Rectangle so the record does not hold on to the reference it was
    // given; the return value is what the blast sees as accepted or refused.
    bool onWasExploded(KelvoExplosion *blast, const IRectangle &area) override
    {
        hits.push_back({blast, Rectangle(area.getX(), area.getY(), area.getWidth(), area.getHeight())});
        return takesHit;
    }
    struct Hit {
        KelvoExplosion *blast;
        Rectangle area;
    };
    std::vector<Hit> hits;
    bool takesHit = true;
};

// Records the sprite parts it is asked to draw.
class SpriteEngine : public HookEngine {
public:
    using HookEngine::HookEngine;
    // One recorded drawSpritePart call: the target position, the source rectangle in the image and
    // the depth.
    struct Part {
        double x, y;
        int32_t sx, sy, sw, sh;
        double depth;
    };
    void drawSpritePart(DrawQueue &, const IRectangle &, double x, double y, int32_t sx, int32_t sy, int32_t sw,
                        int32_t sh, double depth) override
    {
        parts.push_back({x, y, sx, sy, sw, sh, depth});
    }
    std::vector<Part> parts;
};

// The members are built in order: world first so it is destroyed last, then the clock and the
// engine, and here last because level() needs the engine.
class ExplosionTest : public ::testing::Test {
protected:
    Level *level(const std::string &name)
    {
        // Each level gets a 1024 square area and is made active before entities are placed in it.
        Level *made = engine.getLevel(name, "", false);
        made->setArea(0, 0, 1024, 1024);
        made->setLoadState(LEVEL_ACTIVE);
        return made;
    }
    template <typename T, typename... Args>
    T *add(Args &&...args)
    {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T *raw = object.get();
        EXPECT_TRUE(engine.addEntity(std::move(object), false));
        return raw;
    }
    void frame(double step = 1.0)
    {
        engine.tick(step);
        engine.flushRemovedEntities();
    }

    // Outlives the engine: levels and entities leave its grids as they go.
    TwoLevelWorld world;
    uint64_t clock = 1000;
    SpriteEngine engine{&clock};
    Level *here = level("here.nw");
};

struct Piece {
    double x, y;
    int32_t sx, sy;
};

// Every command queued by an explosion is expected to be a 32 × 32 part of its image; only
// position and source corner are kept for comparison.
std::vector<Piece> pieces(const DrawQueue &queue)
{
    std::vector<Piece> out;
    for (size_t i = 0; i < queue.count(); ++i) {
        const DrawCommand &c = queue.command(i);
        EXPECT_EQ(c.kind, DRAW_IMAGE_PART);
        EXPECT_EQ(c.imagePart.sourceWidth, 32);
        EXPECT_EQ(c.imagePart.sourceHeight, 32);
        out.push_back({c.imagePart.x, c.imagePart.y, c.imagePart.sourceX, c.imagePart.sourceY});
    }
    return out;
}

void expectPieces(const std::vector<Piece> &got, const std::vector<Piece> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << "piece " << i;
        EXPECT_EQ(got[i].y, want[i].y) << "piece " << i;
        EXPECT_EQ(got[i].sx, want[i].sx) << "piece " << i;
        EXPECT_EQ(got[i].sy, want[i].sy) << "piece " << i;
    }
}

void expectRect(const Rectangle &got, double x, double y, int32_t w, int32_t h)
{
    EXPECT_EQ(got.getX(), x);
    EXPECT_EQ(got.getY(), y);
    EXPECT_EQ(got.getWidth(), w);
    EXPECT_EQ(got.getHeight(), h);
}

// Power is clamped to 0..kMaxPower, and the piece cases match keeping only the low five bits (-1
// gives 31, 0x40 gives 0); the size is 64 × power + 32, so power 2 gives 160.
TEST_F(ExplosionTest, PowerAndPiecesAreKeptInRange)
{
    struct Case {
        int64_t power;
        int32_t pieces;
        int32_t wantPower;
        int32_t wantPieces;
    } cases[] = {
        {0, 31, 0, 31},
        {2, 8, 2, 8},
        {-1, 31, 0, 31},
        {INT64_MIN, 31, 0, 31},
        {KelvoExplosion::kMaxPower, 3, KelvoExplosion::kMaxPower, 3},
        {int64_t(1) << 40, 31, KelvoExplosion::kMaxPower, 31},
        {0x7fffffff, 31, KelvoExplosion::kMaxPower, 31},  // 64P + 32 would overflow
        {1, -1, 1, 31},
        {1, 0x40, 1, 0},
    };
    for (const Case &c : cases) {
        KelvoExplosion blast(here, 10, 20, c.power, c.pieces);
        EXPECT_EQ(blast.power(), c.wantPower) << c.power;
        EXPECT_EQ(blast.pieces(), c.wantPieces) << c.pieces;
        EXPECT_EQ(blast.getWidth(), 64 * c.wantPower + 32);
        EXPECT_EQ(blast.getHeight(), 64 * c.wantPower + 32);
        EXPECT_EQ(blast.getKind(), ENTITY_KIND_BOMB_EXPLOSION);
        EXPECT_EQ(blast.getDrawDepth(), 2.0);
        EXPECT_FALSE(blast.isSolid());
        EXPECT_TRUE(blast.hasFlags(ENTITY_ACTIVE));
    }
}

// makeKelvoExplosion moves the top-left back by 32 × power so that the centre cell lands on the
// given point: power 2 gives 100 − 64 = 36; negative power clamps to 0, and the huge power uses
// its clamped value.
TEST_F(ExplosionTest, MadeAroundItsCentreCell)
{
    struct Case {
        int64_t power;
        double x, y;
    } cases[] = {{2, 36, 36}, {0, 100, 100}, {-4, 100, 100}, {int64_t(1) << 40, 100 - 32.0 * 32, 100 - 32.0 * 32}};
    for (const Case &c : cases) {
        std::unique_ptr<KelvoExplosion> blast = makeKelvoExplosion(here, 100, 100, c.power, EXPLOSION_PIECE_ALL);
        EXPECT_EQ(blast->getX(), c.x) << c.power;
        EXPECT_EQ(blast->getY(), c.y) << c.power;
        expectRect(blast->pieceRect(EXPLOSION_PIECE_CENTER), 100, 100, 32, 32);
    }
}

// The centre sits at (x + 32P, y + 32P). Each arm is 32P long: left runs from x to the centre,
// right starts at cx + 32 = 196, top runs from y, and bottom starts at cy + 32 = 296.
TEST_F(ExplosionTest, PiecesCoverTheirCells)
{
    KelvoExplosion blast(here, 100, 200, 2, EXPLOSION_PIECE_ALL);
    // cx = 164, cy = 264
    expectRect(blast.pieceRect(EXPLOSION_PIECE_CENTER), 164, 264, 32, 32);
    expectRect(blast.pieceRect(EXPLOSION_PIECE_LEFT), 100, 264, 64, 32);
    expectRect(blast.pieceRect(EXPLOSION_PIECE_RIGHT), 196, 264, 64, 32);
    expectRect(blast.pieceRect(EXPLOSION_PIECE_TOP), 164, 200, 32, 64);
    expectRect(blast.pieceRect(EXPLOSION_PIECE_BOTTOM), 164, 296, 32, 64);
}

// At power 0 only the centre (100..132) is hit; left and above end exactly at its edge and are not
// touched; over is reported with the overlap (100, 100, 10, 10) rather than its own rectangle.
TEST_F(ExplosionTest, PowerZeroHitsAndDrawsOnlyItsCentre)
{
    // Beside the centre on each side, and one over it.
    Target *left = add<Target>(here, 60.0, 100.0, 40, 32);
    Target *above = add<Target>(here, 100.0, 60.0, 32, 40);
    Target *over = add<Target>(here, 90.0, 90.0, 20, 20);
    KelvoExplosion *blast = add<KelvoExplosion>(here, 100.0, 100.0, 0, EXPLOSION_PIECE_ALL);
    blast->update(1);
    EXPECT_TRUE(left->hits.empty());
    EXPECT_TRUE(above->hits.empty());
    ASSERT_EQ(over->hits.size(), 1u) << "hit once, through the bars";
    EXPECT_EQ(over->hits[0].blast, blast);
    expectRect(over->hits[0].area, 100, 100, 10, 10);

    DrawQueue queue;
    blast->draw(queue, engine.view, 0, 0, 2.0);
    // The centre alone draws one part, from source (0, 96).
    expectPieces(pieces(queue), {{100, 100, 0, 96}});
}

TEST_F(ExplosionTest, OneArmHitsAndDrawsItsCells)
{
    // Power 2 at (0, 0): cx = cy = 64; the right arm is (96, 64, 64, 32).
    Target *everywhere = add<Target>(here, 0.0, 0.0, 400, 400);
    KelvoExplosion *blast = add<KelvoExplosion>(here, 0.0, 0.0, 2, EXPLOSION_PIECE_RIGHT);
    blast->update(1);
    ASSERT_EQ(everywhere->hits.size(), 1u);
    expectRect(everywhere->hits[0].area, 96, 64, 64, 32);

    DrawQueue queue;
    // The two middle arguments do not shift the pieces, which stay at world positions; the last
    // argument becomes the command depth.
    blast->draw(queue, engine.view, 500, 500, 3.0);
    ASSERT_EQ(queue.count(), 2u);
    EXPECT_NEAR(queue.command(0).depth, 3.0, 1e-3);
    // The outer end at 128 is queued before the inner cell at 96.
    expectPieces(pieces(queue), {{128, 64, 96, 192}, {96, 64, 64, 192}});
}

// The frame picks the column for vertical parts and the row for horizontal ones: horizontal parts
// sit in row 224 (left end 0, inner 32, right inner 64, end 96), and vertical parts sit in the
// frame's column (top end 32, inner 64, centre 96, bottom inner 128, end 160).
TEST_F(ExplosionTest, EveryPieceOfEveryFrameComesFromItsPlaceInTheImage)
{
    KelvoExplosion *blast = add<KelvoExplosion>(here, 0.0, 0.0, 2, EXPLOSION_PIECE_ALL);
    // Three updates of step 1: frame 1.875, drawn as frame 1.
    for (int i = 0; i < 3; ++i)
        blast->update(1);
    DrawQueue queue;
    blast->draw(queue, engine.view, 0, 0, 2.0);
    const int32_t col = 32, row = 224;
    expectPieces(pieces(queue), {
                                    {64, 64, col, 96},    // centre
                                    {0, 64, 0, row},      // left end
                                    {32, 64, 32, row},    // left inner
                                    {128, 64, 96, row},   // right end
                                    {96, 64, 64, row},    // right inner
                                    {64, 0, col, 32},     // top end
                                    {64, 32, col, 64},    // top inner
                                    {64, 128, col, 160},  // bottom end
                                    {64, 96, col, 128},   // bottom inner
                                });
}

// Power 2^31 clamps to kMaxPower, so each of the four arms draws kMaxPower cells, plus one centre.
TEST_F(ExplosionTest, AHugePowerDrawsABoundedNumberOfPieces)
{
    KelvoExplosion *blast = add<KelvoExplosion>(here, 0.0, 0.0, int64_t(1) << 31, EXPLOSION_PIECE_ALL);
    DrawQueue queue;
    blast->draw(queue, engine.view, 0, 0, 2.0);
    EXPECT_EQ(queue.count(), size_t(4 * KelvoExplosion::kMaxPower + 1));
}

// An accepted hit gives the target a 500 ms timer under blockTimerName, and the blast skips it
// while that timer exists; updateTimers(10) takes 10 × 50 = 500 ms, firing and removing it, so the
// next update hits again.
TEST_F(ExplosionTest, AShieldedObjectIsHitOncePerHalfSecond)
{
    Target *centre = add<Target>(here, 40.0, 40.0, 16, 16);
    KelvoExplosion *blast = add<KelvoExplosion>(here, 0.0, 0.0, 1, EXPLOSION_PIECE_ALL);
    blast->update(0.1);
    EXPECT_EQ(centre->hits.size(), 1u);
    EXPECT_TRUE(centre->hasTimer(KelvoExplosion::blockTimerName()));
    EXPECT_EQ(centre->getTimer(KelvoExplosion::blockTimerName()), 500);
    blast->update(0.1);
    EXPECT_EQ(centre->hits.size(), 1u) << "shielded";
    centre->updateTimers(10);  // 500 ms
    EXPECT_FALSE(centre->hasTimer(KelvoExplosion::blockTimerName()));
    blast->update(0.1);
    EXPECT_EQ(centre->hits.size(), 2u);
}

// Power 1 at (0, 0) has its centre at (32, 32); the target spans 0..64 × 40..56, so the centre
// piece reports (32, 40, 32, 16) and the left arm (0, 40, 32, 16).
TEST_F(ExplosionTest, AnObjectThatRefusesTheBlastIsHitByEveryPiece)
{
    // Centre and left arm alone make no bar: two separate pieces.
    Target *refuses = add<Target>(here, 0.0, 40.0, 64, 16);
    refuses->takesHit = false;
    Target *takes = add<Target>(here, 0.0, 40.0, 64, 16);
    KelvoExplosion *blast = add<KelvoExplosion>(here, 0.0, 0.0, 1, EXPLOSION_PIECE_CENTER | EXPLOSION_PIECE_LEFT);
    blast->update(0.1);
    ASSERT_EQ(refuses->hits.size(), 2u);
    expectRect(refuses->hits[0].area, 32, 40, 32, 16);  // centre first
    expectRect(refuses->hits[1].area, 0, 40, 32, 16);
    // A refusing target gets no shield timer, so each update hits it again with both pieces, 4
    // hits after two updates, while the accepting one stays shielded at 1.
    EXPECT_FALSE(refuses->hasTimer(KelvoExplosion::blockTimerName()));
    EXPECT_EQ(takes->hits.size(), 1u);
    blast->update(0.1);
    EXPECT_EQ(refuses->hits.size(), 4u);
    EXPECT_EQ(takes->hits.size(), 1u);
}

// An entity that is not an advanced object but would record a blast.
class Plain : public AbstractLevelEntity {
public:
    // Answers onWasExploded like a target does, but is not a Mover, so the test can show that such
    // entities are skipped.
    Plain(Level *level, double x, double y) : AbstractLevelEntity(level, x, y) {}
    int32_t getWidth() const override { return 16; }
    int32_t getHeight() const override { return 16; }
    int32_t getKind() const override { return ENTITY_KIND_NPC; }
    void draw(DrawQueue &, const IRectangle &, double, double, double) override {}
    bool update(double) override { return false; }
    bool onWasExploded(KelvoExplosion *, const IRectangle &) override
    {
        ++hits;
        return true;
    }
    int hits = 0;
};

TEST_F(ExplosionTest, OnlyVisibleAdvancedObjectsInTheBlastsWorldAreHit)
{
    Target *hidden = add<Target>(here, 40.0, 40.0, 16, 16);
    hidden->setVisible(false);
    Plain *plain = add<Plain>(here, 40.0, 40.0);
    Level *other = level("other.nw");
    Target *elsewhere = add<Target>(other, 40.0, 40.0, 16, 16);
    KelvoExplosion *blast = add<KelvoExplosion>(here, 0.0, 0.0, 1, EXPLOSION_PIECE_ALL);
    blast->update(1);
    EXPECT_TRUE(hidden->hits.empty());
    EXPECT_EQ(plain->hits, 0);
    EXPECT_TRUE(elsewhere->hits.empty());

    // Without a level nothing is hit, and nothing breaks.
    KelvoExplosion nowhere(nullptr, 0, 0, 1, EXPLOSION_PIECE_ALL);
    nowhere.update(1);
}

// The two levels sit side by side in one world, the right one 256 further along.
TEST_F(ExplosionTest, ABlastInAWorldMapHitsAcrossItsLevels)
{
    Level *left = level("left.nw");
    Level *right = level("right.nw");
    left->setArea(0, 0, 256, 256);
    right->setArea(0, 0, 256, 256);
    left->attachToOverworld(&world, 0, 0);
    right->attachToOverworld(&world, 256, 0);
    world.levels.insert(left);
    world.levels.insert(right);
    Target *across = add<Target>(right, 270.0, 100.0, 16, 16);
    // Centre (224, 96) in the left level, right arm over (256..320).
    KelvoExplosion *blast = add<KelvoExplosion>(left, 160.0, 32.0, 2, EXPLOSION_PIECE_ALL);
    blast->update(1);
    ASSERT_EQ(across->hits.size(), 1u);
    // The target lies wholly inside the right arm (256..320 × 96..128), so the area reported is
    // its own rectangle.
    expectRect(across->hits[0].area, 270, 100, 16, 16);
}

// Each update of step 1 moves the frame on by 0.625, so six updates reach 3.75; the seventh marks
// the blast removed and drops its image, and only flushRemovedEntities takes it out of the engine.
TEST_F(ExplosionTest, ABlastEndsInItsSeventhUpdateAndLetsItsImageGo)
{
    KelvoExplosion *blast = add<KelvoExplosion>(here, 0.0, 0.0, 1, EXPLOSION_PIECE_ALL);
    ASSERT_NE(blast->image(), nullptr);
    const size_t before = engine.entityCount();
    for (int i = 1; i <= 6; ++i) {
        engine.tick(1);
        EXPECT_FALSE(blast->hasFlags(ENTITY_REMOVED)) << "update " << i;
        EXPECT_DOUBLE_EQ(blast->frame(), 0.625 * i);
    }
    engine.tick(1);
    EXPECT_TRUE(blast->hasFlags(ENTITY_REMOVED));
    EXPECT_EQ(blast->image(), nullptr);
    engine.flushRemovedEntities();
    EXPECT_EQ(engine.entityCount(), before - 1);
}

// A burst is 32 wide and not solid; it is marked removed on its sixth update.
TEST_F(ExplosionTest, ASpriteBurstEndsInItsSixthUpdate)
{
    KelvoSpriteExplosion *burst = add<KelvoSpriteExplosion>(here, 0.0, 0.0, 2);
    EXPECT_EQ(burst->getWidth(), 32);
    EXPECT_EQ(burst->getKind(), ENTITY_KIND_SPRITE_EXPLOSION);
    EXPECT_FALSE(burst->isSolid());
    for (int i = 1; i <= 5; ++i) {
        engine.tick(1);
        EXPECT_FALSE(burst->hasFlags(ENTITY_REMOVED)) << "update " << i;
    }
    engine.tick(1);
    EXPECT_TRUE(burst->hasFlags(ENTITY_REMOVED));
    engine.flushRemovedEntities();
}

// Four pieces, ordered top-left, top-right, bottom-left, bottom-right, move one unit per frame
// along the diagonals: 3 frames give ±3 and 12 frames give ±12. Powers 1, 4, -1 and 2^32 draw
// nothing.
TEST_F(ExplosionTest, ASpriteBurstFliesApartAlongTheDiagonals)
{
    struct Case {
        int64_t power;
        int updates;  // of step 1: 3 frames each
        std::vector<SpriteEngine::Part> want;
    } cases[] = {
        {2,
         1,
         {{97, 197, 24, 82, 16, 16, 2},
          {103, 197, 40, 82, 16, 16, 2},
          {97, 203, 24, 98, 16, 16, 2},
          {103, 203, 40, 98, 16, 16, 2}}},
        // Frame 12: every piece one frame on.
        {3,
         4,
         {{88, 188, 72, 82, 16, 14, 2},
          {112, 188, 56, 96, 16, 14, 2},
          {88, 212, 72, 96, 16, 14, 2},
          {112, 212, 56, 82, 16, 14, 2}}},
        // Two frames: directions 0 and 2 take the first, 1 and 3 the second.
        {0,
         0,
         {{100, 200, 44, 0, 16, 16, 2},
          {100, 200, 60, 0, 16, 16, 2},
          {100, 200, 44, 0, 16, 16, 2},
          {100, 200, 60, 0, 16, 16, 2}}},
        {1, 1, {}},
        {4, 1, {}},
        {-1, 1, {}},
        {int64_t(1) << 32, 1, {}},  // not power 0 cut to 32 bits
    };
    for (const Case &c : cases) {
        // The engine and its record of parts are shared by all cases, so the parts are cleared
        // before each one.
        engine.parts.clear();
        KelvoSpriteExplosion burst(here, 100, 200, c.power);
        for (int i = 0; i < c.updates; ++i)
            burst.update(1);
        DrawQueue queue;
        burst.draw(queue, engine.view, 0, 0, 2);
        ASSERT_EQ(engine.parts.size(), c.want.size()) << "power " << c.power;
        for (size_t i = 0; i < c.want.size(); ++i) {
            const SpriteEngine::Part &got = engine.parts[i];
            const SpriteEngine::Part &want = c.want[i];
            EXPECT_EQ(got.x, want.x) << "power " << c.power << " piece " << i;
            EXPECT_EQ(got.y, want.y) << "power " << c.power << " piece " << i;
            EXPECT_EQ(got.sx, want.sx) << "power " << c.power << " piece " << i;
            EXPECT_EQ(got.sy, want.sy) << "power " << c.power << " piece " << i;
            EXPECT_EQ(got.sw, want.sw);
            EXPECT_EQ(got.sh, want.sh);
            EXPECT_EQ(got.depth, want.depth);
        }
    }
}

class ExplosionSoundTest : public ExplosionTest {
protected:
    // Audio is opened once for the whole suite rather than for each test.
    static void SetUpTestSuite() { openTestAudio(); }
    void SetUp() override
    {
        // Two short WAV files in a temporary folder are added as a search folder, and a local
        // player is placed at the origin beside the blasts.
        folder.write("bomb.wav", makeWav(0.1));
        folder.write("crush.wav", makeWav(0.1));
        engine.resources().addSearchFolder(folder.path());
        engine.view = Rectangle(0, 0, 800, 600);
        player = add<Mover>(here, 0.0, 0.0);
        engine.localPlayer = player;
    }

    TemporaryFolder folder;
    Mover *player = nullptr;
};

TEST_F(ExplosionSoundTest, BothPlayTheirSoundWhenActivated)
{
    testing::internal::CaptureStdout();
    {
        // Held, the loader cannot load the files first: both sounds wait in
        // the queue, which shows which were asked for.
        auto lock = engine.resources().lock();
        add<KelvoExplosion>(here, 10.0, 10.0, 1, EXPLOSION_PIECE_ALL);
        add<KelvoSpriteExplosion>(here, 10.0, 10.0, 0);
    }
    // The lines come in the order the entities were added: the blast asks for bomb.wav and the
    // burst for crush.wav.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ADDED SOUND TO QUEUE: bomb.wav\nADDED SOUND TO QUEUE: crush.wav\n");
    EXPECT_EQ(engine.queuedSoundCount(), 2u);
}

}  // namespace
