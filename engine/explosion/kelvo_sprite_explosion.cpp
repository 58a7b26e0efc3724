/*
 * Implements a short-lived level entity. Construction stores the power only when it names a piece
 * set and makes the entity active but not solid. Activation plays a crush sound, and each update
 * advances the frame and removes the entity at the last frame. Each draw places four pieces that
 * move outward along the diagonals from the entity's own position.
 */
#include "engine/explosion/kelvo_sprite_explosion.h"

#include "engine/core/orvik_engine.h"

#include <array>
#include <cmath>

namespace OrvikOnline {

namespace {

const HashedString kSoundName("crush.wav");

// The piece sets by power, in the sprite sheet.
constexpr SpritePiece kPower0[] = {{44, 0, 16, 16}, {60, 0, 16, 16}};
constexpr SpritePiece kPower2[] = {{24, 82, 16, 16}, {40, 82, 16, 16}, {24, 98, 16, 16}, {40, 98, 16, 16}};
constexpr SpritePiece kPower3[] = {{56, 82, 16, 14}, {72, 82, 16, 14}, {56, 96, 16, 14}, {72, 96, 16, 14}};
const std::array<std::span<const SpritePiece>, 4> kPieceSets = {
    std::span<const SpritePiece>(kPower0), std::span<const SpritePiece>(), std::span<const SpritePiece>(kPower2),
    std::span<const SpritePiece>(kPower3)};

struct Direction {
    int dx, dy;
};
constexpr Direction kDirections[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

}  // namespace

// A power outside the table is stored as -1, which pieceSet answers with an empty span, so such a
// burst draws nothing.
KelvoSpriteExplosion::KelvoSpriteExplosion(Level *level, double x, double y, int64_t power)
    : AbstractLevelEntity(level, x, y),
      m_power(power >= 0 && power < static_cast<int64_t>(kPieceSets.size()) ? static_cast<int32_t>(power) : -1)
{
    clearFlags(ENTITY_SOLID);
    setFlags(ENTITY_ACTIVE);
}

std::span<const SpritePiece> KelvoSpriteExplosion::pieceSet(int64_t power)
{
    if (power < 0 || power >= static_cast<int64_t>(kPieceSets.size()))
        return {};
    return kPieceSets[static_cast<size_t>(power)];
}

void KelvoSpriteExplosion::onActivated()
{
    if (OrvikEngine *engine = OrvikEngine::current())
        engine->playSoundByName(kSoundName, getLevel(), getX(), getY());
}

bool KelvoSpriteExplosion::update(double step)
{
    // With a step of 1 the frame runs 3, 6, 9, 12, 15, 18, so the burst is removed during its
    // sixth update.
    m_frame += kFrameRate * step;
    if (m_frame >= kLastFrame)
        removeFromWorld();
    return true;
}

void KelvoSpriteExplosion::draw(DrawQueue &queue, const IRectangle &view, double, double, double depth)
{
    const std::span<const SpritePiece> pieces = pieceSet(m_power);
    OrvikEngine *engine = OrvikEngine::current();
    if (pieces.empty() || !engine)
        return;
    const double count = static_cast<double>(pieces.size());
    for (size_t d = 0; d < std::size(kDirections); ++d) {
        // The piece moves on by one every 12 frames, offset by the direction. For power 2, frames
        // below 12 give the four directions pieces 0, 1, 2, 3, and later frames give 1, 2, 3, 0;
        // for power 0 the two pieces alternate.
        const double index = std::fmod(std::floor(m_frame / 12.0 + static_cast<double>(d)), count);
        const SpritePiece &piece = pieces[index >= 0 ? static_cast<size_t>(index) : 0];
        // The x and y arguments are not used; at frame 15 a piece sits 15 pixels from the position
        // on each axis.
        engine->drawSpritePart(queue, view, getX() + m_frame * kDirections[d].dx, getY() + m_frame * kDirections[d].dy,
                               piece.x, piece.y, piece.width, piece.height, depth);
    }
}

}  // namespace OrvikOnline
