#include "bindings/framework/member_resolution.h"

namespace OrvikOnline {

MemberAccess serveTableMember(vez_Context *C, vez_Object *obj, const ScriptMemberTable &table, bool isGet, int &pushed)
{
    pushed = 0;
    if (!obj->data)
        return MemberAccess::Gone;
    const ScriptMemberHandler handler = findMemberOfKey(C, table);
    if (!handler)
        return MemberAccess::NotMember;
    // The level-object types store their native object as an
    // AdvancedLevelObject (see script_type_links.h).
    pushed = handler(C, static_cast<AdvancedLevelObject *>(obj->data), isGet);
    return MemberAccess::Served;
}

}  // namespace OrvikOnline
