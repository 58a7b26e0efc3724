// The blocking tests moving objects ask a level: tiles of given types under
// a rectangle (across the levels of a world map), and blocking entities.
#include "engine/level/level.h"

#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level_world.h"
#include "engine/tiles/tile_collision.h"
#include "engine/tiles/tilemap.h"

#include <unordered_set>

namespace OrvikOnline {

bool blocksMoverFilter(AbstractLevelEntity *candidate, uint64_t mover)
{
    // The mover's pointer travels in the 64-bit user data, so callers of this filter pass the
    // moving entity's address as userData.
    return candidate != reinterpret_cast<AbstractLevelEntity *>(mover) && candidate->isBlocking();
}

bool Level::testTileCollision(CollisionQuery &query, uint32_t mask) const
{
    // A level alone, or a query area wholly inside this level, needs only its own tiles. Otherwise
    // every level of the world map that touches the area is tested. The set's order is
    // unspecified, so when several levels block, it is unspecified which one writes hit.
    if (!m_world || rectangleContains(*this, query.area))
        return testTileCollisionLocal(*this, query, mask);
    std::unordered_set<Level *> levels;
    m_world->levelGrid().queryIntoSet(query.area, false, levels, nullptr, 0);
    for (Level *level : levels)
        if (testTileCollisionLocal(*level, query, mask))
            return true;
    return false;
}

bool Level::testTileCollisionLocal(const Level &level, CollisionQuery &query, uint32_t mask)
{
    // A level not yet active blocks over its whole rectangle, and hit covers the entire level, so
    // objects cannot move onto ground that has not loaded.
    if (level.m_loadState != LEVEL_ACTIVE) {
        query.hit.set(level.m_x, level.m_y, level.m_width, level.m_height);
        return true;
    }
    const Tilemap *layer = level.getTileLayer(query.layer);
    // A level without the requested layer blocks nothing.
    if (!layer)
        return false;
    const TileGridView tiles{layer->tileCells(), layer->tileColumns(), layer->tileRows(), layer->getX(), layer->getY()};
    return findBlockingTiles(tiles, query.area, mask, query.hit);
}

bool Level::findEntityInRect(CollisionQuery &query, IEntitySpatialMap<AbstractLevelEntity>::Filter filter,
                             uint64_t userData)
{
    EntitySpatialGrid<AbstractLevelEntity> *grid = entityGrid();
    if (!grid)
        return false;
    std::vector<AbstractLevelEntity *> found;
    grid->queryIntoList(query.area, true, found, filter, userData);
    for (AbstractLevelEntity *entity : found) {
        // The grid returns filtered candidates. This exact overlap test then picks the first whose
        // rectangle really meets the area and writes its bounds into hit.
        if (rectanglesOverlap(*entity, query.area)) {
            query.hit.set(entity->getX(), entity->getY(), entity->getWidth(), entity->getHeight());
            return true;
        }
    }
    return false;
}

}  // namespace OrvikOnline
