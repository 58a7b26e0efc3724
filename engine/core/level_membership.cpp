// Where the engine and the entity base meet the Level class: an entity
// joins its level's entity set and grid on registration and leaves it on
// removal, takes its level's name with the level, and hears sounds of its
// own world only.
//
// Until the Level class exists, entities have no level to join: these keep
// only the parts that do not read a level.
#include "engine/core/orvik_engine.h"

#include "engine/entity/abstract_level_entity.h"

namespace OrvikOnline {

void AbstractLevelEntity::setLevel(Level *level)
{
    m_level = level;
}

void OrvikEngine::enterLevelOnRegistration(AbstractLevelEntity *entity)
{
    if (entity->hasFlags(ENTITY_OUTSIDE_LEVELS) || !entity->getLevel())
        return;
}

void OrvikEngine::leaveLevelOnRemoval(AbstractLevelEntity *entity)
{
    if (entity->hasFlags(ENTITY_OUTSIDE_LEVELS))
        return;
    if (entity->getLevel())
        return;
    auto it = m_entitiesAwaitingLevel.find(entity->getLevelName().hash());
    if (it != m_entitiesAwaitingLevel.end())
        it->second.entities.erase(entity);
}

bool OrvikEngine::inSameWorld(const Level *soundLevel, const Level *playerLevel)
{
    return soundLevel == playerLevel;
}

} // namespace OrvikOnline
