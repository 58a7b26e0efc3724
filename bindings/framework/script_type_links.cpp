/*
 * Keeps a process-wide list of child-to-parent links between script type records and answers
 * ancestry questions from it. linkScriptType writes the list, and scriptTypeParent and
 * scriptTypeDescendsFrom walk it. levelObjectOf uses that walk to accept any record below
 * AdvancedLevelObjectInterface.
 */
#include "bindings/framework/script_type_links.h"

#include "engine/movable/advanced_level_object.h"

#include <vector>

namespace OrvikOnline {

const vez_ObjInterface AdvancedLevelObjectInterface = {
    "AdvancedLevelObject",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

namespace {

struct TypeLink {
    const vez_ObjInterface *type;
    const vez_ObjInterface *parent;
};

// A handful of game types: a short list searched in order is the fastest
// lookup for them.
std::vector<TypeLink> &typeLinks()
{
    static std::vector<TypeLink> links;
    return links;
}

}  // namespace

const vez_ObjInterface *scriptTypeParent(const vez_ObjInterface *type)
{
    for (const TypeLink &link : typeLinks())
        if (link.type == type)
            return link.parent;
    return nullptr;
}

bool scriptTypeDescendsFrom(const vez_ObjInterface *type, const vez_ObjInterface *ancestor)
{
    // Links never form a cycle (linkScriptType refuses one), so the walk
    // ends at a root.
    for (const vez_ObjInterface *t = type; t; t = scriptTypeParent(t))
        if (t == ancestor)
            return true;
    return false;
}

bool linkScriptType(const vez_ObjInterface *type, const vez_ObjInterface *parent)
{
    // Checking the parent's ancestry for the type refuses both self-links and cycles. For example,
    // with Npc already linked to AdvancedLevelObject, linking AdvancedLevelObject to Npc is
    // refused because Npc's walk reaches AdvancedLevelObject.
    if (!type || (parent && scriptTypeDescendsFrom(parent, type)))
        return false;
    for (TypeLink &link : typeLinks()) {
        if (link.type == type) {
            link.parent = parent;
            return true;
        }
    }
    typeLinks().push_back({type, parent});
    return true;
}

AdvancedLevelObject *levelObjectOf(const vez_Variable &value)
{
    if (value.type != VT_OBJECT || !value.u.o->data)
        return nullptr;
    if (!scriptTypeDescendsFrom(value.u.o->iface, &AdvancedLevelObjectInterface))
        return nullptr;
    // The cast holds because the Player and Npc records store their data as an AdvancedLevelObject
    // pointer.
    return static_cast<AdvancedLevelObject *>(value.u.o->data);
}

void *nativeOfExactType(const vez_Variable &value, const vez_ObjInterface *type)
{
    // There is no ancestry walk here, so an object of a record that derives from `type` is
    // refused.
    if (value.type != VT_OBJECT || value.u.o->iface != type)
        return nullptr;
    return value.u.o->data;
}

}  // namespace OrvikOnline
