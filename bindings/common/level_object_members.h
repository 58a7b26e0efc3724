// The common members of every player and NPC script object: 36 method
// names over 27 native methods (level_object_methods*.cpp) and 40
// properties (level_object_properties.cpp).
//
// Property writes follow the handler contract (script_member_table.h):
// script input is untrusted, so a value of the wrong kind, NaN, a number
// outside what the property can hold, or an object whose native part is
// gone changes nothing. A write to a synchronised property marks it
// changed (for the network) and wakes the object.
#pragma once

#include "bindings/framework/script_member_table.h"

#include <cstddef>

namespace OrvikOnline {

struct ScriptMemberDef {
    const char *name;
    ScriptMemberHandler handler;
};

// In registration order: the method names, then the properties.
extern const ScriptMemberDef levelObjectMethodMembers[];
extern const size_t levelObjectMethodMemberCount;
extern const ScriptMemberDef levelObjectPropertyMembers[];
extern const size_t levelObjectPropertyMemberCount;

// Inserts `count` members under their names' hashes (ScriptMemberTable::insert).
void insertMembers(ScriptMemberTable &table, const ScriptMemberDef *members, size_t count);

// Adds every common member whose name the table does not hold yet, so the
// members a type inserted first keep their names.
void registerLevelObjectMembers(ScriptMemberTable &table);

// Method members hand out their native function: a read pushes it as a
// native-function value, a write does nothing.
template <vez_CFunc Native>
int pushNativeMethod(vez_Context *C, AdvancedLevelObject *, bool isGet)
{
    if (!isGet)
        return 0;
    const vez_Variable function = vez_MakeCFunc(Native);
    vez_PushVariable(C, &function);
    return 1;
}

}  // namespace OrvikOnline
