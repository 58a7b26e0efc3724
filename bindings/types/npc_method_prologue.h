// The prologue of the "Npc" natives: the level-object method prologue with
// the exact-type test of the "Npc" interface.
#pragma once

#include "bindings/framework/level_object_method.h"
#include "bindings/types/level_object_types.h"
#include "engine/npc/scriptable_level_object.h"

namespace OrvikOnline {

// The NPC behind a value whose interface is exactly "Npc"; null otherwise.
inline ScriptableLevelObject *npcOfScriptValue(const vez_Variable &value)
{
    void *native = nativeOfExactType(value, &NpcScriptInterface);
    return native ? static_cast<ScriptableLevelObject *>(static_cast<AdvancedLevelObject *>(native)) : nullptr;
}

// Fix-up and format: the NPC, or null (nothing is to be done).
template <typename... Out>
ScriptableLevelObject *beginNpcMethod(vez_Context *C, const char *format, Out... outs)
{
    vez_Variable self;
    if (!loadMethodArgs(C, format, &self, outs...))
        return nullptr;
    return npcOfScriptValue(self);
}

// For the natives that test argument 0 themselves, without the loader.
inline ScriptableLevelObject *npcThisArgument(vez_Context *C)
{
    vez_UnlockThis(C);
    return vez_StackSize(C) > 0 ? npcOfScriptValue(vez_PeekStackItem(C, 0)) : nullptr;
}

} // namespace OrvikOnline
