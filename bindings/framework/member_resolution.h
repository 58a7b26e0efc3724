// Member resolution of the level-object types' get-index and set-index
// callbacks:
//   1. an object whose native part is gone answers nothing at once;
//   2. a string key that the type's member table holds is served by its
//      handler (read: isGet true; write: the value at stack index 1);
//   3. anything else goes to the type's own script storage (the player's
//      script variables, the NPC's class object and variables), which the
//      type's callback handles itself when told NotMember.
#pragma once

#include "bindings/framework/script_member_table.h"

namespace OrvikOnline {

enum class MemberAccess { Gone, Served, NotMember };

// Steps 1 and 2. With Served, `pushed` is the handler's result (values
// pushed on a read, 0 on a write).
MemberAccess serveTableMember(vez_Context *C, vez_Object *obj, const ScriptMemberTable &table, bool isGet, int &pushed);

}  // namespace OrvikOnline
