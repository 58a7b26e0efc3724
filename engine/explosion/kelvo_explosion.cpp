/*
 * Implements the bomb blast entity. The constructor clamps the power, masks the pieces and asks
 * for the image. Activation plays the sound. Each update queries the level's entity grid under
 * each piece and calls onWasExploded on what it finds, then advances the frame until the blast
 * removes itself. draw queues one image cell per 32-pixel cell of each piece. makeKelvoExplosion
 * moves the origin so the centre lands where the caller asked.
 */
#include "engine/explosion/kelvo_explosion.h"

#include "core/render/draw_queue.h"
#include "core/resource/resource_manager.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace OrvikOnline {

namespace {

const HashedString kImageName("bomb1.png");
const HashedString kSoundName("bomb.wav");

// Objects a blast hits: advanced objects that are visible and not the blast.
bool isExplodable(AbstractLevelEntity *candidate, uint64_t blast)
{
    // The grid query carries the blast as a plain integer, so it is cast back here to compare
    // against the candidate pointer.
    return candidate != reinterpret_cast<AbstractLevelEntity *>(blast) && candidate->hasFlags(ENTITY_VISIBLE) &&
           candidate->isAdvancedObject();
}

}  // namespace

KelvoExplosion::KelvoExplosion(Level *level, double x, double y, int64_t power, int32_t pieces)
    : AbstractLevelEntity(level, x, y), m_power(clampPower(power)), m_pieces(pieces & EXPLOSION_PIECE_ALL)
{
    // With no current engine m_image stays empty, and draw then queues nothing.
    if (OrvikEngine *engine = OrvikEngine::current())
        m_image = engine->resources().get<Image>(kImageName, true);
    clearFlags(ENTITY_SOLID);
    setFlags(ENTITY_ACTIVE);
}

std::unique_ptr<KelvoExplosion> makeKelvoExplosion(Level *level, double x, double y, int64_t power, int32_t pieces)
{
    // Example: power 2 at x = 100 gives arm 64, so the corner is at 36 and the centre cell starts
    // at 36 + 64 = 100. Power 50 uses the clamped arm of 1024.
    const double arm = KelvoExplosion::kCellSize * KelvoExplosion::clampPower(power);
    return std::make_unique<KelvoExplosion>(level, x - arm, y - arm, power, pieces);
}

int32_t KelvoExplosion::clampPower(int64_t power)
{
    return static_cast<int32_t>(std::clamp<int64_t>(power, 0, kMaxPower));
}

const HashedString &KelvoExplosion::blockTimerName()
{
    static const HashedString name("_blockonWasExplode");
    return name;
}

Rectangle KelvoExplosion::pieceRect(ExplosionPiece piece) const
{
    const double x = getX();
    const double y = getY();
    // Arm length in pixels: power 3 gives 96.
    const int32_t arm = kCellSize * m_power;
    const double cx = x + arm;
    const double cy = y + arm;
    switch (piece) {
    case EXPLOSION_PIECE_LEFT:
        return Rectangle(x, cy, arm, kCellSize);
    case EXPLOSION_PIECE_TOP:
        return Rectangle(cx, y, kCellSize, arm);
    case EXPLOSION_PIECE_RIGHT:
        return Rectangle(cx + kCellSize, cy, arm, kCellSize);
    case EXPLOSION_PIECE_BOTTOM:
        return Rectangle(cx, cy + kCellSize, kCellSize, arm);
    default:
        return Rectangle(cx, cy, kCellSize, kCellSize);
    }
}

void KelvoExplosion::onActivated()
{
    if (OrvikEngine *engine = OrvikEngine::current())
        engine->playSoundByName(kSoundName, getLevel(), getX(), getY());
}

void KelvoExplosion::onRemoved()
{
    m_image.reset();
}

bool KelvoExplosion::update(double step)
{
    // The blast's full side, 64P + 32, is also the length of each complete bar.
    const int32_t size = getWidth();
    const int32_t arm = kCellSize * m_power;
    int32_t covered = 0;
    constexpr int32_t horizontal = EXPLOSION_PIECE_CENTER | EXPLOSION_PIECE_LEFT | EXPLOSION_PIECE_RIGHT;
    constexpr int32_t vertical = EXPLOSION_PIECE_CENTER | EXPLOSION_PIECE_TOP | EXPLOSION_PIECE_BOTTOM;
    // A whole bar is one query, so an object across the centre and an arm
    // is hit once.
    if ((m_pieces & horizontal) == horizontal) {
        hitObjectsInArm(Rectangle(getX(), getY() + arm, size, kCellSize));
        covered |= horizontal;
    }
    if ((m_pieces & vertical) == vertical) {
        hitObjectsInArm(Rectangle(getX() + arm, getY(), kCellSize, size));
        covered |= vertical;
    }
    // Pieces not covered by a complete bar are queried one by one. For CENTER|LEFT|TOP neither bar
    // is complete, so three queries run.
    for (ExplosionPiece piece : {EXPLOSION_PIECE_CENTER, EXPLOSION_PIECE_LEFT, EXPLOSION_PIECE_TOP,
                                 EXPLOSION_PIECE_RIGHT, EXPLOSION_PIECE_BOTTOM}) {
        if ((m_pieces & piece) && !(covered & piece)) {
            hitObjectsInArm(pieceRect(piece));
            covered |= piece;
        }
    }

    m_frame += kFrameRate * step;
    // removeFromWorld only hands the blast to the engine, which deletes it after the tick.
    // Returning true keeps it on the active list until then.
    if (m_frame >= kFrameCount)
        removeFromWorld();
    return true;
}

void KelvoExplosion::hitObjectsInArm(const Rectangle &area)
{
    Level *level = getLevel();
    if (!level)
        return;
    EntitySpatialGrid<AbstractLevelEntity> *grid = level->entityGrid();
    if (!grid)
        return;
    std::vector<AbstractLevelEntity *> hit;
    // isExplodable filters the candidates, with this blast passed as the value it compares
    // against.
    grid->queryIntoList(area, true, hit, isExplodable, reinterpret_cast<uint64_t>(this));
    // The hooks run scripts, which may move objects or remove them; removed
    // objects are deleted only after the tick, so the list stays valid.
    for (AbstractLevelEntity *object : hit) {
        // An object still holding the block timer from an earlier hit is skipped.
        if (object->hasTimer(blockTimerName()))
            continue;
        Rectangle overlap;
        // The hook receives only the part of the piece that overlaps the object.
        intersectRectangles(area, *object, overlap);
        if (object->onWasExploded(this, overlap))
            object->setTimer(blockTimerName(), kBlockTimerMs);
    }
}

void KelvoExplosion::draw(DrawQueue &queue, const IRectangle &, double, double, double depth)
{
    Image *image = m_image.get();
    if (!image)
        return;
    const double x = getX();
    const double y = getY();
    const int32_t p = m_power;
    const double cx = x + kCellSize * p;
    const double cy = y + kCellSize * p;
    // The frame is clamped to 0..3, so a blast drawn after m_frame reached 4 still shows the last
    // frame.
    const int32_t f = static_cast<int32_t>(std::clamp(m_frame, 0.0, kFrameCount - 1.0));
    // For frame 2, column is 64 and row is 256.
    const int32_t column = kCellSize * f;     // vertical pieces of this frame
    const int32_t row = 192 + kCellSize * f;  // horizontal pieces of this frame
    auto piece = [&](double px, double py, int32_t sx, int32_t sy) {
        queue.pushImagePart(image, px, py, sx, sy, kCellSize, kCellSize, depth);
    };

    if (m_pieces & EXPLOSION_PIECE_CENTER)
        piece(cx, cy, column, 96);
    // Power 0 draws the centre cell alone.
    if (p < 1)
        return;
    if (m_pieces & EXPLOSION_PIECE_LEFT) {
        // Left arm: end cell at x, then p - 1 middle cells toward the centre. For p = 3 the
        // middles sit at x + 32 and x + 64, and the centre at x + 96.
        piece(x, cy, 0, row);
        for (int32_t i = 1; i < p; ++i)
            piece(x + kCellSize * i, cy, 32, row);
    }
    if (m_pieces & EXPLOSION_PIECE_RIGHT) {
        // Right arm: end cell at cx + 32p, with middle cells from cx + 32 up to cx + 32(p - 1).
        piece(cx + kCellSize * p, cy, 96, row);
        for (int32_t i = 1; i < p; ++i)
            piece(cx + kCellSize * i, cy, 64, row);
    }
    if (m_pieces & EXPLOSION_PIECE_TOP) {
        // Top arm: end cell at cy - 32p, which is y, with middle cells below it.
        piece(cx, cy - kCellSize * p, column, 32);
        for (int32_t i = 1; i < p; ++i)
            piece(cx, cy - kCellSize * p + kCellSize * i, column, 64);
    }
    if (m_pieces & EXPLOSION_PIECE_BOTTOM) {
        // Bottom arm: end cell at cy + 32p, with middle cells above it back toward the centre.
        piece(cx, cy + kCellSize * p, column, 160);
        for (int32_t i = 1; i < p; ++i)
            piece(cx, cy + kCellSize * p - kCellSize * i, column, 128);
    }
}

}  // namespace OrvikOnline
