/*
 * Defines the Npc, Player and Level script types: their interface records, get and set index
 * callbacks, the functions that make and detach script objects, and the register functions that
 * wire these together. A Player or Npc key is looked up first in the type's member table. Only a
 * name the table lacks falls through to script-held containers, which are read and written quietly
 * so that a missing key reads as null. The register functions fill the tables, link the records
 * and install the make and detach seams.
 */
#include "bindings/types/level_object_types.h"

#include "bindings/common/level_object_members.h"
#include "bindings/framework/member_resolution.h"
#include "bindings/framework/script_type_links.h"
#include "bindings/types/level_script_type.h"
#include "bindings/types/npc_script_type.h"
#include "bindings/types/player_script_type.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"
#include "vezudozu/vm/vez_quiet.h"

namespace OrvikOnline {

namespace {

// The engine owns entities and levels: a script object never deletes its
// native part, it only tells whether it still has one.
int reportNativePart(vez_Context *, vez_Object *obj)
{
    // This is the destroy callback of all three records. It frees nothing and reports 1 while the
    // native part is attached, 0 after a detach has cleared data.
    return obj->data ? 1 : 0;
}

const vez_Variable &keyOf(vez_Context *C)
{
    return C->frameBase[0];
}

vez_Variable valueOf(vez_Context *C)
{
    return vez_StackSize(C) > 1 ? C->frameBase[1] : vez_MakeNull();
}

// Reads key from a container quietly: pushes and true when found.
bool pushFrom(vez_Context *C, const vez_Variable &container, const vez_Variable &key, int isProperty)
{
    if (container.type != VT_OBJECT)
        return false;
    vez_Variable value = vez_MakeNull();
    // A failed read pushes nothing, so the caller can go on to the next container.
    if (!vez_GetIndexQuiet(C, &container, &key, &value, isProperty))
        return false;
    vez_ReserveStack(C, 1);
    *C->top++ = value;  // the stack takes the reference
    return true;
}

// A variable that was never set reads as null, without a message.
int pushNull(vez_Context *C)
{
    const vez_Variable null = vez_MakeNull();
    vez_PushVariable(C, &null);
    return 1;
}

int writeTo(vez_Context *C, const vez_Variable &container)
{
    if (container.type != VT_OBJECT)
        return 0;
    const vez_Variable key = keyOf(C), value = valueOf(C);
    // The write runs quietly so that a failed write leaves no message. callbackArg passes the
    // caller's access mode through, and the result is 0 because a setter pushes nothing.
    vez_Quietly(C, [&] { return vez_SetIndex(C, &container, &key, &value, C->callbackArg); });
    return 0;
}

ScriptableLevelObject *npcOf(vez_Object *obj)
{
    // Data holds an AdvancedLevelObject base pointer, so the cast goes through that base to the
    // derived object. A direct cast from the void pointer would skip the base adjustment.
    return static_cast<ScriptableLevelObject *>(static_cast<AdvancedLevelObject *>(obj->data));
}

ClassSide sideOf(vez_Context *C)
{
    return C->scriptSide ? ClassSide::Client : ClassSide::Server;
}

int npcGetIndex(vez_Context *C, vez_Object *obj)
{
    int pushed = 0;
    // A name in the table is fully served there, even when its handler pushes nothing (pushed
    // stays 0); only NotMember falls through.
    if (serveTableMember(C, obj, npcMemberTable, true, pushed) != MemberAccess::NotMember)
        return pushed;
    const int isProperty = C->callbackArg;
    ScriptableLevelObject *npc = npcOf(obj);
    const ClassSide side = sideOf(C);
    // The class object of the caller's side comes before the NPC's own variables, so a class
    // member hides a variable of the same name. A miss in both reads as null.
    if (NpcClass *npcClass = npc->npcClass();
        npcClass && pushFrom(C, npcClass->classObject(side), keyOf(C), isProperty))
        return 1;
    return pushFrom(C, npc->sideVars(side), keyOf(C), isProperty) ? 1 : pushNull(C);
}

int npcSetIndex(vez_Context *C, vez_Object *obj)
{
    int pushed = 0;
    if (serveTableMember(C, obj, npcMemberTable, false, pushed) != MemberAccess::NotMember)
        return 0;
    return writeTo(C, npcOf(obj)->sideVars(sideOf(C)));
}

Player *playerOf(vez_Object *obj)
{
    return static_cast<Player *>(static_cast<AdvancedLevelObject *>(obj->data));
}

int playerGetIndex(vez_Context *C, vez_Object *obj)
{
    int pushed = 0;
    if (serveTableMember(C, obj, playerMemberTable, true, pushed) != MemberAccess::NotMember)
        return pushed;
    return pushFrom(C, playerOf(obj)->scriptVariables(), keyOf(C), C->callbackArg) ? 1 : pushNull(C);
}

int playerSetIndex(vez_Context *C, vez_Object *obj)
{
    int pushed = 0;
    if (serveTableMember(C, obj, playerMemberTable, false, pushed) != MemberAccess::NotMember)
        return 0;
    return writeTo(C, playerOf(obj)->scriptVariables());
}

ScriptValue makePlayerObject(Player &player)
{
    vez_Context *root = OrvikEngine::current()->scriptEngine();
    vez_Variable object = vez_MakeNull();
    vez_NewObject(root, &object, static_cast<AdvancedLevelObject *>(&player), &PlayerScriptInterface, 0);
    return ScriptValue::adopt(root, object);
}

void detachPlayerObject(Player &player)
{
    // Clearing data instead of destroying the object lets scripts keep the value. reportNativePart
    // then answers 0, and levelObjectOf refuses the object.
    if (player.scriptObject().type == VT_OBJECT)
        player.scriptObject().u.o->data = nullptr;
}

ScriptValue makeLevelObject(Level &level)
{
    OrvikEngine *engine = OrvikEngine::current();
    // Without an engine the result is an empty ScriptValue.
    if (!engine)
        return {};
    vez_Context *root = engine->scriptEngine();
    vez_Variable object = vez_MakeNull();
    vez_NewObject(root, &object, &level, &LevelScriptInterface, 0);
    return ScriptValue::adopt(root, object);
}

void detachLevelObject(Level &level)
{
    if (level.scriptObject().type == VT_OBJECT)
        level.scriptObject().u.o->data = nullptr;
}

void registerName(vez_Context *C, const vez_ObjInterface &type)
{
    // When the name already maps to this record, registration is skipped, so calling a register
    // function again does not register the type twice.
    if (vez_FindType(C, type.name) != &type)
        vez_RegisterType(C, type.name, &type);
}

} // namespace

// The NPC's destroy callback also serves as its mark callback: the NPC
// object holds no script values of its own to mark (its variables and
// class objects are kept by the NPC), so marking only reports the native
// part, as destroy does.
const vez_ObjInterface NpcScriptInterface = {
    "Npc",   reportNativePart, reportNativePart, npcGetIndex, npcSetIndex, nullptr,
    nullptr, nullptr,          nullptr,          nullptr,     nullptr,     nullptr,
};

const vez_ObjInterface PlayerScriptInterface = {
    "Player", reportNativePart, nullptr, playerGetIndex, playerSetIndex, nullptr,
    nullptr,  nullptr,          nullptr, nullptr,        nullptr,        nullptr,
};

const vez_ObjInterface LevelScriptInterface = {
    "Level", reportNativePart, nullptr, levelScriptGetIndex, levelScriptSetIndex, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,          nullptr,
};

void registerNpcScriptType(vez_Context *C)
{
    // Clearing first makes a second registration start over. It also drops the getters of methods
    // that scripts added earlier, while their functions stay in ScriptBindingState.
    npcMemberTable.clear();
    registerNpcOwnMembers(npcMemberTable);
    registerLevelObjectMembers(npcMemberTable);
    linkScriptType(&NpcScriptInterface, &AdvancedLevelObjectInterface);
    registerName(C, NpcScriptInterface);
    // The fast reader is instantiated on this same table, so fast reads and the get-index callback
    // see the same members.
    vez_SetPropertyReader(&NpcScriptInterface, readMemberFast<npcMemberTable>);
    ScriptableLevelObject::scriptInterface = &NpcScriptInterface;
}

void registerPlayerScriptType(vez_Context *C)
{
    playerMemberTable.clear();
    registerPlayerOwnMembers(playerMemberTable);
    registerLevelObjectMembers(playerMemberTable);
    linkScriptType(&PlayerScriptInterface, &AdvancedLevelObjectInterface);
    registerName(C, PlayerScriptInterface);
    vez_SetPropertyReader(&PlayerScriptInterface, readMemberFast<playerMemberTable>);
    Player::makeScriptObject = makePlayerObject;
    Player::detachScriptObject = detachPlayerObject;
}

void registerLevelScriptType(vez_Context *C)
{
    // A null parent makes Level a root and replaces any earlier link, so levelObjectOf refuses
    // Level objects.
    linkScriptType(&LevelScriptInterface, nullptr);
    registerName(C, LevelScriptInterface);
    Level::makeScriptObject = makeLevelObject;
    Level::detachScriptObject = detachLevelObject;
}

} // namespace OrvikOnline
