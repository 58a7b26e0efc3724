// The parent links of the game's script object types, and the kind tests
// that native methods make on the object they are called on.
//
// The script engine's interface record has no parent field; the game keeps
// the links here instead, keyed by the interface's address. Players and
// NPCs link to the "AdvancedLevelObject" record, which no object has as
// its own interface: it only marks the family of level objects. A "Level"
// object has no such ancestor, so common level-object methods refuse it.
//
// Contract:
// - A link is set once per type, when the type is registered, before any
//   object of the type is made; setting it again replaces it. A link that
//   would close a cycle is refused.
// - The kind tests never touch a value that is not an object and treat an
//   object whose native part is gone (data pointer null) as no object.
// Main thread only.
#pragma once

#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

class AdvancedLevelObject;

// The common ancestor of the "Player" and "Npc" records (no callbacks).
extern const vez_ObjInterface AdvancedLevelObjectInterface;

// Sets the parent of a type (null makes it a root). False, changing
// nothing, when the parent is the type itself or descends from it.
bool linkScriptType(const vez_ObjInterface *type, const vez_ObjInterface *parent);
// The type's parent, or null.
const vez_ObjInterface *scriptTypeParent(const vez_ObjInterface *type);
// True when `type` is `ancestor` or one of its parent links leads there.
bool scriptTypeDescendsFrom(const vez_ObjInterface *type, const vez_ObjInterface *ancestor);

// The native object of a level object (a player's or NPC's script object
// whose native part still exists); null for anything else.
AdvancedLevelObject *levelObjectOf(const vez_Variable &value);
// The native data of an object whose interface is exactly `type`, while it
// still has one; null for anything else.
void *nativeOfExactType(const vez_Variable &value, const vez_ObjInterface *type);

}  // namespace OrvikOnline
