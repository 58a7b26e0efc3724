// A sign: a rectangle of a level with a text a player can read. Its sign
// index is its position among the level's signs (file order).
#pragma once

#include "engine/level/static_level_entity.h"

#include <string>

namespace OrvikOnline {

class Sign final : public StaticLevelEntity {
public:
    // Text-level signs are 32 x 16 pixels.
    static constexpr int32_t kTextWidth = 32;
    static constexpr int32_t kTextHeight = 16;

    using StaticLevelEntity::StaticLevelEntity;

    StaticKind getStaticKind() const override { return STATIC_KIND_SIGN; }

    const std::string &text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }

private:
    std::string m_text;
};

}  // namespace OrvikOnline
