// Member resolution of the level-object types' get-index and set-index
// callbacks:
//   1. an object whose native part is gone answers nothing at once;
//   2. a string key that the type's member table holds is served by its
//      handler (read: isGet true; write: the value at stack index 1);
//   3. anything else goes to the type's own script storage (the player's
//      script variables, the NPC's class object and variables), which the
//      type's callback handles itself when told NotMember.
#pragma once

#include "bindings/framework/script_added_methods.h"
#include "bindings/framework/script_member_table.h"
#include "vezudozu/vm/vez_property_reader.h"

namespace OrvikOnline {

enum class MemberAccess { Gone, Served, NotMember };

// Steps 1 and 2. With Served, `pushed` is the handler's result (values
// pushed on a read, 0 on a write).
MemberAccess serveTableMember(vez_Context *C, vez_Object *obj, const ScriptMemberTable &table, bool isGet, int &pushed);

// The fast property reader of a level-object type (vez_property_reader.h):
// a property read of a name the table holds is answered by calling its
// handler directly, as step 2 would; everything else is declined and takes
// the general way (so do script-added methods, whose getter reads its key
// from the callback's frame). Register it with the type:
//     vez_SetPropertyReader(&NpcScriptInterface, readMemberFast<npcMemberTable>);
inline bool readTableMemberFast(vez_Context *C, vez_Object *obj, const vez_Variable &key, vez_Variable *out,
                                const ScriptMemberTable &table)
{
    if (!obj->data || key.type != VT_STRING)
        return false;
    const ScriptMemberHandler handler = table.find(key.u.s->hash);
    if (!handler || handler == playerScriptFunctionGetter || handler == npcScriptFunctionGetter)
        return false;
    // A push may move the stack: positions, not pointers.
    const int base = vez_AbsTop(C);
    const int pushed = handler(C, static_cast<AdvancedLevelObject *>(obj->data), true);
    if (pushed != 1 || vez_AbsTop(C) != base + 1) {
        vez_PopToAbs(C, base);
        return false;
    }
    *out = *--C->top;  // the caller takes the reference
    *C->top = vez_MakeNull();
    return true;
}
template <ScriptMemberTable &Table>
bool readMemberFast(vez_Context *C, vez_Object *obj, const vez_Variable &key, vez_Variable *out)
{
    return readTableMemberFast(C, obj, key, out, Table);
}

}  // namespace OrvikOnline
