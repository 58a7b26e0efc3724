// A link: a doorway of a level that sends whoever steps on it to a place in
// another level. The destination texts are kept as written and evaluated
// for the entity taking the link:
//
//   "playerx" / "playery"   the entity's own level-local position
//   a number                an absolute tile (rounded up), times 16
//   a "+" or "-" anywhere   from that sign on, a move by that many tiles
//                           (rounded up) from the entity's local position
//
// Text that is not a number reads as 0.
#pragma once

#include "core/util/hashed_string.h"
#include "engine/level/static_level_entity.h"

namespace OrvikOnline {

class AbstractLevelEntity;

class LevelLink final : public StaticLevelEntity {
public:
    // Edge links run along a border of a text level; a world map replaces
    // them by crossing between its cells.
    LevelLink(double x, double y, int32_t width, int32_t height, bool isEdgeLink)
        : StaticLevelEntity(x, y, width, height), m_isEdgeLink(isEdgeLink)
    {
    }

    StaticKind getStaticKind() const override { return STATIC_KIND_LINK; }

    const HashedString &targetLevel() const { return m_targetLevel; }
    const HashedString &destXText() const { return m_destX; }
    const HashedString &destYText() const { return m_destY; }
    bool isEdgeLink() const { return m_isEdgeLink; }
    void setTarget(const HashedString &level, const HashedString &destX, const HashedString &destY)
    {
        m_targetLevel = level;
        m_destX = destX;
        m_destY = destY;
    }

    // The destination in pixels, relative to the destination level's
    // top-left corner, for this entity (whose level gives its local
    // position; an entity without a level counts from 0).
    double getDestX(const AbstractLevelEntity &entity) const;
    double getDestY(const AbstractLevelEntity &entity) const;

    // One destination text for an entity at `localPosition` in its level;
    // `keepWord` is "playerx" or "playery".
    static double evaluateDestination(const std::string &text, const char *keepWord, double localPosition);

private:
    HashedString m_targetLevel;
    HashedString m_destX;
    HashedString m_destY;
    bool m_isEdgeLink;
};

// The static grid's filter that finds links.
bool isLevelLinkFilter(StaticLevelEntity *item, uint64_t userData);

}  // namespace OrvikOnline
