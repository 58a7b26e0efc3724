// The engine's tick and the removal pass after it.
#include "engine/core/orvik_engine.h"

#include "engine/entity/abstract_level_entity.h"

#include <algorithm>

namespace OrvikOnline {

namespace {

void setGlobalReal(vez_Context *root, const char *name, double value)
{
    const vez_Variable v = vez_MakeReal(value);
    vez_SetGlobalByName(root, name, &v);
}

template <typename List>
void eraseOne(List &list, AbstractLevelEntity *entity)
{
    auto it = std::find(list.begin(), list.end(), entity);
    if (it != list.end())
        list.erase(it);
}

} // namespace

void OrvikEngine::tick(double step)
{
    const uint64_t time = now();
    setGlobalReal(m_scriptEngine.get(), "GAME_DELTA", step);

    playQueuedSounds(time);
    // World maps the file server delivered are read here, on this thread.
    readArrivedOverworlds();

    // Activation: an entity removed before its first tick is never
    // activated; the removal pass deletes it.
    while (!m_addedEntities.empty()) {
        AbstractLevelEntity *entity = m_addedEntities.front();
        m_addedEntities.pop_front();
        if (!entity->hasFlags(ENTITY_REMOVED))
            activate(entity);
    }

    // Wake: everything queued so far joins the active list.
    while (!m_wakeQueue.empty()) {
        AbstractLevelEntity *entity = m_wakeQueue.front();
        m_wakeQueue.pop_front();
        entity->clearFlags(ENTITY_QUEUED);
        if (!entity->hasFlags(ENTITY_REMOVED))
            m_activeEntities.push_back(entity);
    }

    // Update, compacting the list in place. Updates may wake, add or remove
    // entities, which touches the wake queue and the removed list, never
    // this list, so the indexes stay valid. A removed entity leaves the list
    // here and keeps ENTITY_ACTIVE.
    size_t kept = 0;
    for (size_t i = 0; i < m_activeEntities.size(); ++i) {
        AbstractLevelEntity *entity = m_activeEntities[i];
        if (entity->hasFlags(ENTITY_REMOVED))
            continue;
        const bool stays = entity->update(step);
        if (entity->hasFlags(ENTITY_REMOVED))
            continue; // off the list; the removal pass deletes it
        if (stays && entity->hasFlags(ENTITY_ACTIVE))
            m_activeEntities[kept++] = entity;
        else
            entity->clearFlags(ENTITY_ACTIVE);
    }
    m_activeEntities.resize(kept);

    m_gameCycles += step;
    setGlobalReal(m_scriptEngine.get(), "GAME_CYCLES", m_gameCycles);

    m_resources.expireCache();
    collectGarbageIfDue();
}

void OrvikEngine::collectGarbageIfDue()
{
    vez_SharedState *shared = m_scriptEngine->shared;
    const int32_t live = shared->objectCount;
    if (live > m_gcThreshold) {
        vez_CollectGarbage(shared, 1);
        m_gcThreshold = live + INITIAL_GC_THRESHOLD;
    }
}

void OrvikEngine::flushRemovedEntities()
{
    // Destructors may remove further entities (a player's weapons), which
    // join the end of the list and are deleted in this same pass.
    while (!m_removedEntities.empty()) {
        AbstractLevelEntity *entity = m_removedEntities.front();
        m_removedEntities.pop_front();
        if (!entity->hasFlags(ENTITY_ACTIVATED))
            eraseOne(m_addedEntities, entity);
        if (entity->hasFlags(ENTITY_QUEUED))
            eraseOne(m_wakeQueue, entity);
        if (entity->hasFlags(ENTITY_ACTIVE))
            eraseOne(m_activeEntities, entity);

        const int32_t id = entity->localId();
        auto it = m_entitiesById.find(id);
        if (it == m_entitiesById.end() || it->second.get() != entity)
            continue; // not registered (cannot happen for entities removed through the engine)
        std::unique_ptr<AbstractLevelEntity> owned = std::move(it->second);
        m_entitiesById.erase(it);
        m_localIds.release(id);
        owned.reset();
    }
}

} // namespace OrvikOnline
