// Script events sent to the scripted NPCs of a level.
#include "engine/level/level.h"

#include "engine/core/orvik_engine.h"
#include "engine/npc/scriptable_level_object.h"

namespace OrvikOnline {

void Level::fireNpcEvent(AbstractLevelEntity *sender, const vez_Variable &name, const std::vector<vez_Variable> &args)
{
    OrvikEngine *engine = OrvikEngine::current();
    if (!engine || name.type != VT_STRING)
        return;
    const bool authority = engine->hasLocalAuthority();
    std::vector<ScriptableLevelObject *> receivers;
    for (AbstractLevelEntity *entity : m_entities) {
        if (entity == sender || entity->getKind() != ENTITY_KIND_NPC || entity->hasFlags(ENTITY_REMOVED))
            continue;
        auto *npc = static_cast<ScriptableLevelObject *>(entity);
        if (!npc->npcClass())
            continue;
        if (npc->hasClassFunction(ClassSide::Client, name) ||
            (authority && npc->hasClassFunction(ClassSide::Server, name)))
            receivers.push_back(npc);
    }
    // Removed entities stay allocated until the engine's removal pass, which
    // never runs inside a script call.
    for (ScriptableLevelObject *npc : receivers) {
        if (!npc->npcClass())
            continue;
        npc->callFunctionByValue(ClassSide::Client, name, args);
        if (authority)
            npc->callFunctionByValue(ClassSide::Server, name, args);
    }
}

}  // namespace OrvikOnline
