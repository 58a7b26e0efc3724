// A small burst: four sprite pieces of the client's sprite sheet fly apart
// along the diagonals, one pixel per unit of frame, up to 16 pixels. It
// hits nothing, plays "crush.wav" when activated and removes itself once
// its frame reaches 16 (3 per unit of step).
//
// Power picks the piece set (0 to 3; set 1 is empty). A power outside the
// table draws nothing.
#pragma once

#include "engine/entity/abstract_level_entity.h"

#include <cstdint>
#include <span>

namespace OrvikOnline {

// One piece image: a rectangle of the sprite sheet.
struct SpritePiece {
    int32_t x, y, width, height;
};

class KelvoSpriteExplosion final : public AbstractLevelEntity {
public:
    static constexpr double kLastFrame = 16.0;
    static constexpr double kFrameRate = 3.0;
    static constexpr int32_t kSize = 32;

    // Not solid and active.
    KelvoSpriteExplosion(Level *level, double x, double y, int64_t power);

    // The pieces of a power's set; empty for power 1 and for powers
    // outside the table.
    static std::span<const SpritePiece> pieceSet(int64_t power);

    int32_t getWidth() const override { return kSize; }
    int32_t getHeight() const override { return kSize; }
    int32_t getKind() const override { return ENTITY_KIND_SPRITE_EXPLOSION; }
    double getDrawDepth() const override { return 2.0; }
    void onActivated() override;
    bool update(double step) override;
    // Draws at the burst's own position through the engine's sprite hook.
    void draw(DrawQueue &queue, const IRectangle &view, double x, double y, double depth) override;

    double frame() const { return m_frame; }
    // The power as given when it names a set, else -1.
    int32_t power() const { return m_power; }

private:
    double m_frame = 0.0;
    int32_t m_power;
};

}  // namespace OrvikOnline
