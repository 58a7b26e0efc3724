#include "engine/level/level_link.h"

#include "engine/level/leading_number.h"
#include "engine/tiles/tile_cell.h"

#include <cmath>

namespace OrvikOnline {

double LevelLink::evaluateDestination(const std::string &text, const char *keepWord, double localPosition)
{
    if (text == keepWord)
        return localPosition;
    const size_t sign = text.find_first_of("+-");
    if (sign == std::string::npos)
        return std::ceil(leadingNumber(text)) * kTileSize;
    return std::ceil(leadingNumber(text.substr(sign))) * kTileSize + localPosition;
}

bool isLevelLinkFilter(StaticLevelEntity *item, uint64_t)
{
    return item->getStaticKind() == STATIC_KIND_LINK;
}

} // namespace OrvikOnline
