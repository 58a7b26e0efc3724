// Where the engine and the entity base meet the Level class: an entity
// joins its level's entity set and grid on registration and leaves it on
// removal, takes its level's name with the level, and hears sounds of its
// own world only.
#include "engine/core/orvik_engine.h"

#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level.h"

namespace OrvikOnline {

void AbstractLevelEntity::setLevel(Level *level)
{
    m_level = level;
    if (level)
        setLevelName(level->name());
}

void OrvikEngine::enterLevelOnRegistration(AbstractLevelEntity *entity)
{
    if (entity->hasFlags(ENTITY_OUTSIDE_LEVELS) || !entity->getLevel())
        return;
    entity->getLevel()->addEntity(entity);
}

void OrvikEngine::leaveLevelOnRemoval(AbstractLevelEntity *entity)
{
    if (entity->hasFlags(ENTITY_OUTSIDE_LEVELS))
        return;
    if (Level *level = entity->getLevel()) {
        level->removeEntity(entity);
        return;
    }
    auto it = m_entitiesAwaitingLevel.find(entity->getLevelName().hash());
    if (it != m_entitiesAwaitingLevel.end()) {
        it->second.entities.erase(entity);
        if (it->second.entities.empty())
            m_entitiesAwaitingLevel.erase(it);
    }
}

bool OrvikEngine::inSameWorld(const Level *soundLevel, const Level *playerLevel)
{
    // Levels outside world maps share the null world map; a sound without
    // a level is in no world.
    if (soundLevel == playerLevel)
        return true;
    if (!soundLevel || !playerLevel)
        return false;
    const LevelWorld *soundWorld = soundLevel->overworld();
    const LevelWorld *playerWorld = playerLevel->overworld();
    return soundWorld == playerWorld;
}

} // namespace OrvikOnline
