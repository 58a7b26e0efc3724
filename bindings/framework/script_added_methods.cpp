/*
 * Stores script functions that scripts add as Player or Npc methods and serves them back when the
 * member is read. addScriptMethod points the type's member-table entry for the name's hash at a
 * getter, then stores the function under that hash in the engine's ScriptBindingState. A later
 * read runs the getter, which looks the key's hash up in the matching map.
 */
#include "bindings/framework/script_added_methods.h"

#include "engine/core/orvik_engine.h"

namespace OrvikOnline {

ScriptBindingState &OrvikEngine::scriptBindings()
{
    // Created on the first call, so the state is allocated only once something asks for it.
    if (!m_scriptBindings)
        m_scriptBindings = makeOpaqueOwner(new ScriptBindingState());
    return *m_scriptBindings;
}

namespace {

// `which` is a member pointer that picks the player or the NPC map, so both getters share this
// body.
int pushAddedFunction(vez_Context *C, ScriptFunctionMap ScriptBindingState::*which, bool isGet)
{
    OrvikEngine *engine = OrvikEngine::current();
    if (!isGet || !engine || vez_StackSize(C) < 1)
        return 0;
    // The getter reads its own key, so it only works inside the get-index callback's frame, where
    // the key sits at stack index 0.
    const vez_Variable &key = C->frameBase[0];
    if (key.type != VT_STRING)
        return 0;
    const ScriptFunctionMap &functions = engine->scriptBindings().*which;
    const auto found = functions.find(key.u.s->hash);
    if (found == functions.end())
        return 0;
    vez_PushVariable(C, &found->second.get());
    return 1;
}

}  // namespace

int playerScriptFunctionGetter(vez_Context *C, AdvancedLevelObject *, bool isGet)
{
    return pushAddedFunction(C, &ScriptBindingState::playerScriptFunctions, isGet);
}

int npcScriptFunctionGetter(vez_Context *C, AdvancedLevelObject *, bool isGet)
{
    return pushAddedFunction(C, &ScriptBindingState::npcScriptFunctions, isGet);
}

bool addScriptMethod(OrvikEngine &engine, ScriptMethodOwner owner, const vez_Variable &name,
                     const vez_Variable &function)
{
    if (name.type != VT_STRING || function.type != VT_FUNC)
        return false;
    const uint32_t hash = name.u.s->hash;
    ScriptBindingState &state = engine.scriptBindings();
    const bool player = owner == ScriptMethodOwner::Player;
    ScriptFunctionMap &functions = player ? state.playerScriptFunctions : state.npcScriptFunctions;
    (player ? playerMemberTable : npcMemberTable)
        .set(hash, player ? playerScriptFunctionGetter : npcScriptFunctionGetter);
    // Assigning replaces any function added earlier under the same hash.
    functions[hash] = ScriptValue(engine.scriptEngine(), function);
    return true;
}

}  // namespace OrvikOnline
