// The "Npc" script type's own members: the 21 Npc methods
// (npc_script_methods.cpp) and the 23 Npc properties (npc_script_type.cpp).
// The type's interface record, member resolution (member table, then the
// class object of the running side, then that side's variables) and the
// common level-object members are level_object_types.h and the common
// members; registerNpcScriptType inserts these first, so they come before
// the common ones.
//
// Property writes are untrusted input: a value of the wrong kind, NaN or a
// number beyond what the property holds changes nothing; a write to a
// synchronised property marks it changed and wakes the NPC.
#pragma once

#include "bindings/common/level_object_members.h"

#include <cstddef>

namespace OrvikOnline {

// In member-table order.
extern const ScriptMemberDef npcMethodMembers[];
extern const size_t npcMethodMemberCount;
extern const ScriptMemberDef npcPropertyMembers[];
extern const size_t npcPropertyMemberCount;

// Inserts the 21 methods, then the 23 properties.
void registerNpcOwnMembers(ScriptMemberTable &table);

// The width and height handlers, shared with the "Player" type.
int levelObjectWidthMember(vez_Context *C, AdvancedLevelObject *object, bool isGet);
int levelObjectHeightMember(vez_Context *C, AdvancedLevelObject *object, bool isGet);

} // namespace OrvikOnline
