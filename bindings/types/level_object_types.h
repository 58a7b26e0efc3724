// The "Npc", "Player" and "Level" script types in their basic form: the
// interface records, their parent links, the member resolution of
// member_resolution.h over the common level-object members, and the
// engine seams that make and detach the objects.
//
//   "Npc":    data = the ScriptableLevelObject (as its AdvancedLevelObject
//             base); members: npcMemberTable, then the class object of the
//             calling context's side, then that side's variables; writes
//             that are no member go to that side's variables.
//   "Player": data = the Player (as its AdvancedLevelObject base);
//             members: playerMemberTable, then the player's script
//             variables, where other writes go.
//   "Level":  data = the Level; no ancestor, so the common level-object
//             methods refuse it.
//
// The types' own members (Npc and Player methods and properties, Level
// members) are inserted into the tables before the common ones, so a
// type's own member of a name shadows the common one.
// Main thread only.
#pragma once

#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

extern const vez_ObjInterface NpcScriptInterface;
extern const vez_ObjInterface PlayerScriptInterface;
extern const vez_ObjInterface LevelScriptInterface;

// Each clears and fills its member table, links its record, registers the
// type name with the script engine and installs the engine's seam.
void registerNpcScriptType(vez_Context *C);
void registerPlayerScriptType(vez_Context *C);
void registerLevelScriptType(vez_Context *C);

}  // namespace OrvikOnline
