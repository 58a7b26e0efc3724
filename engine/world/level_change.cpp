// Moving entities between levels: level changes into a given level object,
// warps to a level or world map by name, and the parking of entities under
// the name of a level the client has not heard of yet (online).
//
// An entity is always in exactly one of: its level's sets and grid (level
// set), the parked set of its level name (level null), or neither (outside
// levels). Each operation here moves it from one to the other in one call.
#include "engine/core/orvik_engine.h"

#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level.h"
#include "engine/movable/advanced_level_object.h"
#include "engine/world/overworld.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace OrvikOnline {

namespace {

bool endsWithGmap(const std::string &name)
{
    static constexpr char kSuffix[] = ".gmap";
    constexpr size_t length = sizeof(kSuffix) - 1;
    return name.size() >= length && std::memcmp(name.data() + name.size() - length, kSuffix, length) == 0;
}

}  // namespace

Level *OrvikEngine::findLevel(const HashedString &name) const
{
    auto it = m_levels.find(name.hash());
    return it == m_levels.end() ? nullptr : it->second.level.get();
}

std::vector<AbstractLevelEntity *> OrvikEngine::entitiesAwaiting(const HashedString &levelName) const
{
    auto it = m_entitiesAwaitingLevel.find(levelName.hash());
    if (it == m_entitiesAwaitingLevel.end())
        return {};
    return {it->second.entities.begin(), it->second.entities.end()};
}

void OrvikEngine::adoptEntitiesAwaiting(const HashedString &name, Level *level)
{
    auto waiting = m_entitiesAwaitingLevel.find(name.hash());
    if (waiting == m_entitiesAwaitingLevel.end())
        return;
    const std::vector<AbstractLevelEntity *> parked(waiting->second.entities.begin(), waiting->second.entities.end());
    m_entitiesAwaitingLevel.erase(waiting);
    for (AbstractLevelEntity *other : parked) {
        // Parked positions are local to the level: inside a world map the
        // level's corner is added now that it is known.
        other->setX(other->getX() + level->getX());
        other->setY(other->getY() + level->getY());
        other->setLevel(level);
        level->addEntity(other);
        wakeEntity(other);
    }
}

bool OrvikEngine::changeEntityLevel(AbstractLevelEntity *entity, const HashedString &name, Level *level, double x,
                                    double y, bool keepIfClose)
{
    if (!entity || entity->hasFlags(ENTITY_REMOVED | ENTITY_OUTSIDE_LEVELS))
        return false;
    if (level)
        requestLevelLoad(level);

    if (Level *old = entity->getLevel()) {
        entity->onLeaveLevel();
        old->removeEntity(entity);
    } else {
        std::printf("REMOVING NULL FROM : %p\n", static_cast<const void *>(&entity->getLevelName().text()));
        auto waiting = m_entitiesAwaitingLevel.find(entity->getLevelName().hash());
        if (waiting != m_entitiesAwaitingLevel.end()) {
            waiting->second.entities.erase(entity);
            if (waiting->second.entities.empty())
                m_entitiesAwaitingLevel.erase(waiting);
        }
    }

    if (level)
        adoptEntitiesAwaiting(name, level);

    if (keepIfClose) {
        if (std::fabs(entity->getX() - x) > 64)
            entity->setX(x);
        if (std::fabs(entity->getY() - y) > 64)
            entity->setY(y);
    } else {
        entity->setX(x);
        entity->setY(y);
        entity->setFlags(ENTITY_WARPED);
        if (entity->isAdvancedObject())
            static_cast<AdvancedLevelObject *>(entity)->timedMove().time = 0;
    }

    if (level) {
        level->addEntity(entity);
    } else {
        AwaitingLevel &parked = m_entitiesAwaitingLevel[name.hash()];
        if (parked.entities.empty())
            parked.levelName = name;
        parked.entities.insert(entity);
    }
    entity->setLevelName(name);
    entity->setLevel(level);
    entity->onEnterLevel();

    if (entity->isAdvancedObject())
        if (AdvancedLevelObject *carried = static_cast<AdvancedLevelObject *>(entity)->carried())
            changeEntityLevel(carried, name, level, x, y, keepIfClose);
    return true;
}

bool OrvikEngine::warpEntity(AbstractLevelEntity *entity, const HashedString &name, double x, double y,
                             bool keepIfClose)
{
    // A removed entity is refused here too: it stays where it was.
    if (!entity || entity->hasFlags(ENTITY_REMOVED | ENTITY_OUTSIDE_LEVELS))
        return false;

    // A world map names the level under the point, once: a cell naming a
    // world map again is taken as a level name, so no map can loop.
    HashedString target = name;
    if (endsWithGmap(target.text())) {
        if (Overworld *world = getOverworld(target, std::string())) {
            if (Level *cell = world->levelAt(x, y)) {
                x -= cell->getX();
                y -= cell->getY();
                target = cell->name();
                if (entity->hasFlags(ENTITY_OUTSIDE_LEVELS))
                    return false;
            }
        }
    }

    Level *level = hasLocalAuthority() ? getLevel(target, std::string(), true) : findLevel(target);
    if (level && level == entity->getLevel()) {
        const double worldX = level->getX() + x, worldY = level->getY() + y;
        if (keepIfClose) {
            if (std::fabs(entity->getX() - worldX) > 128)
                entity->setX(worldX);
            if (std::fabs(entity->getY() - worldY) > 128)
                entity->setY(worldY);
        } else {
            entity->setX(worldX);
            entity->setY(worldY);
            entity->setFlags(ENTITY_WARPED);
        }
        if (EntitySpatialGrid<AbstractLevelEntity> *grid = level->entityGrid())
            grid->update(entity);
        return true;
    }
    if (level && level->loadState() == LEVEL_FAILED)
        return false;
    if (level) {
        x += level->getX();
        y += level->getY();
    }
    return changeEntityLevel(entity, target, level, x, y, keepIfClose);
}

}  // namespace OrvikOnline
