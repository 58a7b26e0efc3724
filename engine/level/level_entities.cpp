// The entities of a level: membership in its sets and grid, the
// notifications when objects come into or leave its range, and placing the
// level in a world map.
#include "engine/level/level.h"

#include "engine/core/orvik_engine.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level_world.h"
#include "engine/movable/advanced_level_object.h"
#include "engine/tiles/tilemap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace OrvikOnline {

namespace {

bool isPlayer(const AbstractLevelEntity *entity)
{
    return entity->getKind() == ENTITY_KIND_PLAYER;
}

// An object coming into range and the movable objects already there know
// each other from then on.
void markEachOtherKnown(AbstractLevelEntity *a, AbstractLevelEntity *b)
{
    // Nothing happens unless both entities are advanced objects, so plain entities never become
    // known to anything here.
    if (!a->isAdvancedObject() || !b->isAdvancedObject())
        return;
    auto *first = static_cast<AdvancedLevelObject *>(a);
    auto *second = static_cast<AdvancedLevelObject *>(b);
    first->markKnown(second);
    second->markKnown(first);
}

// Handlers may change the level's sets: notifications walk copies.
std::vector<AbstractLevelEntity *> copyOf(const Level::EntitySet &set)
{
    return {set.begin(), set.end()};
}

}  // namespace

// An entity already flagged as removed is refused, and it goes into no set and no grid.
bool Level::addEntity(AbstractLevelEntity *entity)
{
    if (entity->hasFlags(ENTITY_REMOVED))
        return false;
    m_entities.insert(entity);
    if (isPlayer(entity))
        m_players.insert(entity);
    // The grid insert only happens when the level has a grid; otherwise the entity is kept in the
    // sets alone.
    if (EntitySpatialGrid<AbstractLevelEntity> *grid = entityGrid())
        grid->insert(entity);
    return true;
}

void Level::removeEntity(AbstractLevelEntity *entity)
{
    // The entity leaves the grid before the sets; it is erased from the player set whatever its
    // kind.
    if (EntitySpatialGrid<AbstractLevelEntity> *grid = entityGrid())
        grid->remove(entity);
    m_entities.erase(entity);
    m_players.erase(entity);
}

void Level::notifyEntityEntered(AbstractLevelEntity *entity)
{
    // The snapshot is taken before any handler runs, so entities that handlers add are not
    // notified in this call.
    const std::vector<AbstractLevelEntity *> others = copyOf(m_entities);
    if (isPlayer(entity)) {
        ++m_playerCount;
        for (AbstractLevelEntity *other : others)
            if (other != entity && other->hasEventMask(SCRIPT_EVENT_ON_PLAYER_ENTERS))
                other->onPlayerEnters(entity);
        OrvikEngine *engine = OrvikEngine::current();
        for (AbstractLevelEntity *other : others) {
            if (other == entity)
                continue;
            // After this player's increment the count is 1 only when no other player was counted.
            // Suspended entities therefore wake only for the first player, and only after every
            // enters handler has run.
            if (m_playerCount == 1 && other->hasFlags(ENTITY_SUSPENDED)) {
                other->clearFlags(ENTITY_SUSPENDED);
                if (engine)
                    engine->wakeEntity(other);
            }
            markEachOtherKnown(entity, other);
        }
    } else if (entity->getKind() == ENTITY_KIND_NPC) {
        // An NPC entering is told about every player already present, and it becomes known to each
        // of them.
        if (entity->hasEventMask(SCRIPT_EVENT_ON_PLAYER_ENTERS))
            for (AbstractLevelEntity *player : copyOf(m_players))
                entity->onPlayerEnters(player);
        for (AbstractLevelEntity *player : copyOf(m_players))
            markEachOtherKnown(entity, player);
    }
}

void Level::notifyEntityLeft(AbstractLevelEntity *entity)
{
    const std::vector<AbstractLevelEntity *> others = copyOf(m_entities);
    if (isPlayer(entity)) {
        // A player that never entered cannot take the count below zero.
        m_playerCount = std::max(m_playerCount - 1, 0);
        for (AbstractLevelEntity *other : others)
            if (other != entity && other->hasEventMask(SCRIPT_EVENT_ON_PLAYER_LEAVES))
                other->onPlayerLeaves(entity);
    } else if (entity->getKind() == ENTITY_KIND_NPC && !entity->hasFlags(ENTITY_REMOVED) &&
               entity->hasEventMask(SCRIPT_EVENT_ON_PLAYER_LEAVES)) {
        for (AbstractLevelEntity *player : copyOf(m_players))
            entity->onPlayerLeaves(player);
    }
    OrvikEngine *engine = OrvikEngine::current();
    // This runs for any kind of entity equal to the engine's local player. Every other entity in
    // the snapshot then releases its resources.
    if (engine && engine->getLocalPlayer() == entity)
        for (AbstractLevelEntity *other : others)
            if (other != entity)
                other->releaseResources();
}

bool Level::attachToOverworld(LevelWorld *world, double x, double y)
{
    // A non-finite position is refused before anything changes, so the level keeps its old place
    // and world.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const bool placed = m_loadState != LEVEL_NEW;  // a new level has nothing placed yet
    // The offset is taken before m_x and m_y change. Example: a loaded level at (0, 0) attached at
    // (1024, 512) shifts every entity, layer, sign and link by (1024, 512).
    const double dx = x - m_x, dy = y - m_y;
    m_x = x;
    m_y = y;
    m_world = world;

    // A new level has no contents yet, so only its origin is set. Its contents are later created
    // from that origin.
    if (placed) {
        for (AbstractLevelEntity *entity : m_entities) {
            entity->setX(entity->getX() + dx);
            entity->setY(entity->getY() + dy);
        }
        for (auto &[index, layer] : m_tileLayers)
            layer->moveBy(dx, dy);
        for (const auto &sign : m_signs)
            sign->moveBy(dx, dy);
    }
    // Crossing between the world map's cells replaces edge links.
    std::erase_if(m_links, [](const std::unique_ptr<LevelLink> &link) { return link->isEdgeLink(); });
    // Links are shifted after the edge links are erased, so only the links that remain are moved.
    if (placed)
        for (const auto &link : m_links)
            link->moveBy(dx, dy);
    // The grids are rebuilt after every position has changed, so each thing is inserted at its new
    // place.
    rebuildGrids();
    return true;
}

Level *Level::neighbourFor(const AbstractLevelEntity &entity) const
{
    // Returns null while the entity still overlaps this level. Otherwise it returns the world
    // level under the entity's position, unless that level is this one.
    if (!m_world || rectanglesOverlap(entity, *this))
        return nullptr;
    Level *found = m_world->levelGrid().findAt(entity.getX(), entity.getY());
    return found != this ? found : nullptr;
}

}  // namespace OrvikOnline
