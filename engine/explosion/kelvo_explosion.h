// The cross-shaped bomb blast: a 32 x 32 centre cell and up to four arms of
// `power` cells each, drawn from "bomb1.png". While it lasts it hits the
// advanced objects under its pieces through their onWasExploded hook; it
// plays "bomb.wav" when activated and removes itself after 320 ms of game
// time (frame 0 to 4 at 0.625 per unit of step).
//
// Geometry of a blast at (x, y) with power P (all in pixels):
//   the whole blast      (x, y, 64P + 32, 64P + 32)
//   centre cell          (cx, cy, 32, 32) with cx = x + 32P, cy = y + 32P
//   left arm             (x, cy, 32P, 32)
//   right arm            (cx + 32, cy, 32P, 32)
//   top arm              (cx, y, 32, 32P)
//   bottom arm           (cx, cy + 32, 32, 32P)
//
// Power comes from scripts and the server: it is clamped to
// 0..kMaxPower so that the size cannot overflow and one draw queues at
// most 4 kMaxPower + 1 commands. Pieces outside EXPLOSION_PIECE_ALL are
// dropped.
//
// An object whose hook took the blast gets the timer "_blockonWasExplode"
// (500 ms) and is not hit again, by any piece, while it runs.
#pragma once

#include "core/render/image.h"
#include "core/resource/resource_ref.h"
#include "core/util/rectangle.h"
#include "engine/entity/abstract_level_entity.h"

#include <cstdint>
#include <memory>

namespace OrvikOnline {

enum ExplosionPiece : int32_t {
    EXPLOSION_PIECE_CENTER = 1,
    EXPLOSION_PIECE_LEFT = 2,
    EXPLOSION_PIECE_TOP = 4,
    EXPLOSION_PIECE_RIGHT = 8,
    EXPLOSION_PIECE_BOTTOM = 16,
    EXPLOSION_PIECE_ALL = 31,
};

class KelvoExplosion final : public AbstractLevelEntity {
public:
    // The longest arm, in 32-pixel cells.
    static constexpr int32_t kMaxPower = 32;
    // Frames of the blast; frame advances by kFrameRate per unit of step.
    static constexpr double kFrameCount = 4.0;
    static constexpr double kFrameRate = 0.625;
    static constexpr int32_t kCellSize = 32;
    static constexpr int32_t kBlockTimerMs = 500;

    // Not solid and active: updated from the first tick after registration.
    // The image is asked for at once (asynchronously) and held until the
    // blast is removed.
    KelvoExplosion(Level *level, double x, double y, int64_t power, int32_t pieces);

    // The power a blast made with `power` gets.
    static int32_t clampPower(int64_t power);
    // The timer that shields an object from being hit again.
    static const HashedString &blockTimerName();

    int32_t getWidth() const override { return 64 * m_power + kCellSize; }
    int32_t getHeight() const override { return 64 * m_power + kCellSize; }
    int32_t getKind() const override { return ENTITY_KIND_BOMB_EXPLOSION; }
    double getDrawDepth() const override { return 2.0; }
    void onActivated() override;
    void onRemoved() override;
    // Hits what lies under the blast, then advances; removes the blast once
    // its last frame has passed.
    bool update(double step) override;
    // Draws at the blast's own position; `x` and `y` are not used.
    void draw(DrawQueue &queue, const IRectangle &view, double x, double y, double depth) override;

    double frame() const { return m_frame; }
    int32_t power() const { return m_power; }
    int32_t pieces() const { return m_pieces; }
    Image *image() const { return m_image.get(); }

    // The rectangle a piece covers (one piece bit, not a mask).
    Rectangle pieceRect(ExplosionPiece piece) const;

private:
    void hitObjectsInArm(const Rectangle &area);

    double m_frame = 0.0;
    int32_t m_power;
    int32_t m_pieces;
    ResourceRef<Image> m_image;
};

// The blast whose centre cell has its top-left corner at (x, y): the
// placement scripts and the server's explosion message use. The corner is
// found with the clamped power, so the centre stays where it was asked for
// whatever power was given.
std::unique_ptr<KelvoExplosion> makeKelvoExplosion(Level *level, double x, double y, int64_t power, int32_t pieces);

}  // namespace OrvikOnline
