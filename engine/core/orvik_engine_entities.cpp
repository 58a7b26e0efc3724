// Registration, activation, waking and removal of entities.
#include "engine/core/orvik_engine.h"

#include "engine/entity/abstract_level_entity.h"

#include <algorithm>
#include <cstdio>

namespace OrvikOnline {

bool OrvikEngine::addEntity(std::unique_ptr<AbstractLevelEntity> owned, bool deferActivation)
{
    const int32_t id = m_localIds.take();
    if (id < 1)
        return false; // `owned` deletes the entity
    AbstractLevelEntity *entity = owned.get();
    entity->setLocalId(id);
    m_entitiesById[id] = std::move(owned);

    if (entity->isNetworked()) {
        // With local authority the engine hands out network ids. An entity
        // that comes with its own id (the offline player's 10000) keeps it
        // when it is free, and the pool never hands it out while it is held.
        if (hasLocalAuthority()) {
            const int32_t own = entity->getNetworkId();
            if (own < 1 || !m_networkIds.reserve(own))
                entity->setNetworkId(m_networkIds.take());
        }
        const int32_t networkId = entity->getNetworkId();
        if (networkId > 0) {
            auto [it, inserted] = m_entitiesByNetworkId.try_emplace(networkId, entity);
            if (!inserted) {
                std::printf("BAD THING\n");
                it->second = entity;
            }
        }
    }

    enterLevelOnRegistration(entity);

    if (deferActivation)
        m_addedEntities.push_back(entity);
    else
        activate(entity);
    return true;
}

void OrvikEngine::activate(AbstractLevelEntity *entity)
{
    entity->setFlags(ENTITY_ACTIVATED);
    entity->onActivated();
    if (!entity->hasFlags(ENTITY_REMOVED) && entity->hasFlags(ENTITY_ACTIVE) && !entity->hasFlags(ENTITY_QUEUED))
        queueForWake(entity);
}

void OrvikEngine::queueForWake(AbstractLevelEntity *entity)
{
    entity->setFlags(ENTITY_QUEUED | ENTITY_ACTIVE);
    m_wakeQueue.push_back(entity);
}

void OrvikEngine::wakeEntity(AbstractLevelEntity *entity)
{
    if (entity->hasFlags(ENTITY_REMOVED))
        return;
    if (entity->hasFlags(ENTITY_QUEUED)) {
        entity->setFlags(ENTITY_ACTIVE);
        return;
    }
    if (entity->hasFlags(ENTITY_ACTIVE))
        return;
    // Not registered, or registered but not activated yet: its activation
    // queues it. A pointer queued now could outlive a failed registration.
    if (entity->localId() < 0 || !entity->hasFlags(ENTITY_ACTIVATED)) {
        entity->setFlags(ENTITY_ACTIVE);
        return;
    }
    queueForWake(entity);
}

void OrvikEngine::removeEntity(AbstractLevelEntity *entity)
{
    if (entity->hasFlags(ENTITY_REMOVED))
        return;
    entity->setFlags(ENTITY_REMOVED);
    entity->onRemoved();

    if (entity->isNetworked()) {
        const int32_t networkId = entity->getNetworkId();
        // Only the entity registered under the id gives it up: after a
        // duplicate id the older entity no longer holds it.
        auto it = m_entitiesByNetworkId.find(networkId);
        if (networkId >= 0 && it != m_entitiesByNetworkId.end() && it->second == entity) {
            m_entitiesByNetworkId.erase(it);
            if (hasLocalAuthority())
                m_networkIds.release(networkId);
        }
    }

    leaveLevelOnRemoval(entity);

    if (entity->hasFlags(ENTITY_QUEUED)) {
        m_wakeQueue.erase(std::find(m_wakeQueue.begin(), m_wakeQueue.end(), entity));
        entity->clearFlags(ENTITY_QUEUED);
    }
    m_removedEntities.push_back(entity);
}

AbstractLevelEntity *OrvikEngine::findEntityById(int32_t localId) const
{
    auto it = m_entitiesById.find(localId);
    return it == m_entitiesById.end() ? nullptr : it->second.get();
}

AbstractLevelEntity *OrvikEngine::findEntityByNetworkId(int32_t networkId) const
{
    auto it = m_entitiesByNetworkId.find(networkId);
    return it == m_entitiesByNetworkId.end() ? nullptr : it->second;
}

AbstractLevelEntity *OrvikEngine::findNpcByNetworkId(int32_t networkId) const
{
    AbstractLevelEntity *entity = findEntityByNetworkId(networkId);
    return entity && entity->getKind() == ENTITY_KIND_NPC ? entity : nullptr;
}

} // namespace OrvikOnline
