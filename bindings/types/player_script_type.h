// The "Player" script type's own members: 23 methods
// (player_script_methods.cpp) and 27 properties (player_script_type.cpp).
// The interface record and member resolution (member table, then the
// player's script variables, where other writes go too) are
// level_object_types.h; registerPlayerScriptType inserts these before the
// common level-object members, so the player's own position, speed and
// direction members shadow the common ones.
//
// Position, speed and direction writes of the local player set its moved
// flag when they change something (the game screen then sends its
// movement); writes are untrusted input: a value of the wrong kind, NaN or
// a number beyond what the property holds changes nothing.
//
// dropItem and testForSigns, and the player methods that send (dropItem
// online) keep to the message bounds of bindings/messages/script_messages.h:
// an item name longer than its length field is not sent ("DROP ITEM NOT
// SENT: <reason>" is printed).
#pragma once

#include "bindings/common/level_object_members.h"

#include <cstddef>

namespace OrvikOnline {

// In member-table order.
extern const ScriptMemberDef playerMethodMembers[];
extern const size_t playerMethodMemberCount;
extern const ScriptMemberDef playerPropertyMembers[];
extern const size_t playerPropertyMemberCount;

// Inserts the 23 methods, then the 27 properties.
void registerPlayerOwnMembers(ScriptMemberTable &table);

// The natives (player_script_methods.cpp).
int playerAddWeapon(vez_Context *C);
int playerHasWeapon(vez_Context *C);
int playerGetWeapon(vez_Context *C);
int playerFireSelectedWeapon(vez_Context *C);
int playerGrab(vez_Context *C);
int playerSlay(vez_Context *C);
int playerPull(vez_Context *C);
int playerStand(vez_Context *C);
int playerJump(vez_Context *C);
int playerFrozen(vez_Context *C);
int playerThrowCarry(vez_Context *C);
int playerFreeze(vez_Context *C);
int playerHitPlayers(vez_Context *C);
int playerTestForSlay(vez_Context *C);
int playerSetFlag(vez_Context *C);
int playerUnsetFlag(vez_Context *C);
int playerFlagSet(vez_Context *C);
int playerSetRespawn(vez_Context *C);
int playerLoadFromFile(vez_Context *C);
int playerSaveToFile(vez_Context *C);
int playerDropItem(vez_Context *C);
int playerPushNearObject(vez_Context *C);
int playerTestForSigns(vez_Context *C);

} // namespace OrvikOnline
