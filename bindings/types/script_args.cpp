/*
 * Gives the natives the argument checks they share. Each stack read is bounded by the stack size,
 * so a missing argument reads as null or empty instead of reading past the stack. Strings are
 * copied by their stored length rather than up to a terminator.
 */
#include "bindings/types/script_args.h"

#include "engine/classes/npc_class_registry.h"
#include "engine/core/orvik_engine.h"
#include "engine/movable/advanced_level_object.h"

#include <cmath>
#include <string>

namespace OrvikOnline {

bool isScriptPosition(double value)
{
    // Because of fabs, the limit applies on both sides: -kMaxCoordinate passes, while anything
    // beyond either end fails.
    return std::isfinite(value) && std::fabs(value) <= AdvancedLevelObject::kMaxCoordinate;
}

NpcClass *findScriptNpcClass(OrvikEngine &engine, vez_Context *C, int index)
{
    if (index >= vez_StackSize(C))
        return nullptr;
    const vez_Variable name = vez_PeekStackItem(C, index);
    if (name.type != VT_STRING)
        return nullptr;
    const std::string text(vez_StringBytes(name.u.s), name.u.s->length);
    // Only an identifier can name a class: other names are not even asked
    // for, so that they leave no missing class behind in the registry.
    if (!isClassName(text))
        return nullptr;
    NpcClass *npcClass = engine.getNpcClass(HashedString(text));
    // Even a class the registry returns is refused when it counts as missing, so callers see null
    // in that case too.
    return npcClass && !isMissingNpcClass(engine, npcClass) ? npcClass : nullptr;
}

std::string textArgument(vez_Context *C, int index, const char *loaded)
{
    const vez_Variable value = index < vez_StackSize(C) ? vez_PeekStackItem(C, index) : vez_MakeNull();
    if (value.type == VT_STRING)
        return std::string(vez_StringBytes(value.u.s), value.u.s->length);
    return loaded ? std::string(loaded) : std::string();
}

std::vector<vez_Variable> stackItemsFrom(vez_Context *C, int first)
{
    std::vector<vez_Variable> items;
    // The stack size is read on every pass, and the items are peeked rather than popped, so the
    // stack is left unchanged.
    for (int i = first; i < vez_StackSize(C); ++i)
        items.push_back(vez_PeekStackItem(C, i));
    return items;
}

} // namespace OrvikOnline
