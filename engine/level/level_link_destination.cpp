/*
 * Evaluates a link's destination texts for one entity. getDestX and getDestY work out the entity's
 * position relative to its level and pass it to evaluateDestination together with the word that
 * means "keep this coordinate".
 */
#include "engine/level/level_link.h"

#include "engine/entity/abstract_level_entity.h"
#include "engine/level/leading_number.h"
#include "engine/level/level.h"
#include "engine/tiles/tile_cell.h"

#include <cmath>

namespace OrvikOnline {

double LevelLink::evaluateDestination(const std::string &text, const char *keepWord, double localPosition)
{
    if (text == keepWord)
        return localPosition;
    // Only the text from the first sign onwards is read. For example, "+2.5" reads as 2.5, rounds
    // up to 3 and gives 48 plus the local position. "12-1" gives -16 plus the local position, and
    // the 12 is dropped.
    const size_t sign = text.find_first_of("+-");
    if (sign == std::string::npos)
        return std::ceil(leadingNumber(text)) * kTileSize;
    return std::ceil(leadingNumber(text.substr(sign))) * kTileSize + localPosition;
}

namespace {

// The entity's position relative to its level's top-left corner.
double localX(const AbstractLevelEntity &entity)
{
    // An entity with no level counts from 0, so its world position is used as it is.
    return entity.getX() - (entity.getLevel() ? entity.getLevel()->getX() : 0.0);
}
double localY(const AbstractLevelEntity &entity)
{
    return entity.getY() - (entity.getLevel() ? entity.getLevel()->getY() : 0.0);
}

}  // namespace

double LevelLink::getDestX(const AbstractLevelEntity &entity) const
{
    return evaluateDestination(m_destX.text(), "playerx", localX(entity));
}

double LevelLink::getDestY(const AbstractLevelEntity &entity) const
{
    return evaluateDestination(m_destY.text(), "playery", localY(entity));
}

bool isLevelLinkFilter(StaticLevelEntity *item, uint64_t)
{
    return item->getStaticKind() == STATIC_KIND_LINK;
}

}  // namespace OrvikOnline
