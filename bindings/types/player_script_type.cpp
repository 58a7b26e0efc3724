// The 27 properties of the "Player" type, and the insertion of its own
// members.
#include "bindings/types/player_script_type.h"

#include "bindings/common/level_object_members.h"
#include "bindings/common/script_input.h"
#include "bindings/types/member_values.h"
#include "bindings/types/npc_script_type.h"
#include "core/ani/ani_instance.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/player/player.h"

#include <iterator>

namespace OrvikOnline {

namespace {

using Object = AdvancedLevelObject;

// Status bit of a player reading a sign; never set by this client.
constexpr uint32_t kStatusReading = 0x10;

// This is an unchecked downcast: every handler here assumes the object it receives is a Player.
Player *playerOf(Object *object)
{
    return static_cast<Player *>(object);
}

// The local player's movement is sent when a script moved it.
void markMoved(Player *player)
{
    // Only the local player gets the flag. A write to any other player changes that player without
    // setting the flag.
    if (OrvikEngine::current()->getLocalPlayer() == player)
        player->setStatusFlags(PLAYER_STATUS_MOVED);
}

double levelOrigin(const Object *object, bool horizontal)
{
    const Level *level = object->getLevel();
    // Without a level the origin is 0, so local and world coordinates read the same.
    return level ? (horizontal ? level->getX() : level->getY()) : 0.0;
}

// x, y, tileX, ..., localTileY: position = value x scale + (level origin
// when local).
template <bool Horizontal, int Scale, bool Local>
int positionMember(vez_Context *C, Object *object, bool isGet)
{
    // Example for localTileX with a level origin of 64. Reading x = 96 gives (96 - 64) / 16 = 2.
    // Writing 3 sets x to 3 * 16 + 64 = 112.
    const double origin = Local ? levelOrigin(object, Horizontal) : 0.0;
    if (isGet)
        return pushReal(C, ((Horizontal ? object->getX() : object->getY()) - origin) / Scale);
    double value = 0;
    // A value that is not a number, or is NaN or infinite, changes nothing.
    if (!finiteNumber(writtenValue(C), value))
        return 0;
    const double position = value * Scale + origin;
    // The limit is checked on the final world position, after scaling and adding the origin, not
    // on the value as written.
    if (!withinLimit(position, Object::kMaxCoordinate))
        return 0;
    // The moved flag is set only when the setter reports a change.
    if (Horizontal ? object->setX(position) : object->setY(position))
        markMoved(playerOf(object));
    return 0;
}

template <bool Horizontal>
int speedMember(vez_Context *C, Object *object, bool isGet)
{
    if (isGet)
        return pushReal(C, Horizontal ? object->hspeed() : object->vspeed());
    double speed = 0;
    if (!finiteNumber(writtenValue(C), speed) || !withinLimit(speed, Object::kMaxCoordinate))
        return 0;
    // Writing the current speed returns early, so the moved flag stays clear.
    if (speed == (Horizontal ? object->hspeed() : object->vspeed()))
        return 0;
    if (Horizontal)
        object->setHSpeed(speed);
    else
        object->setVSpeed(speed);
    markMoved(playerOf(object));
    return 0;
}

int dirMember(vez_Context *C, Object *object, bool isGet)
{
    if (isGet)
        return pushInt(C, object->getDir());
    // Directions index per-direction tables: only 0 (up) to 3 (right).
    int64_t dir = 0;
    // A direction that is not an integer, is outside 0 to 3, or equals the current one is ignored
    // and sets no flag.
    if (!integerValue(writtenValue(C), dir) || dir < 0 || dir > 3 || dir == object->getDir())
        return 0;
    object->setDir(static_cast<int32_t>(dir));
    markMoved(playerOf(object));
    return 0;
}

int actionMember(vez_Context *C, Object *object, bool isGet)
{
    Player *player = playerOf(object);
    if (isGet)
        return pushInt(C, player->getAction());
    int64_t action = 0;
    // The int32 range check stops a value such as 2^32 from being cut down to a different action.
    // NETPROP_ACTION is marked changed only when setAction returns true.
    if (integerValue(writtenValue(C), action) && action >= INT32_MIN && action <= INT32_MAX &&
        player->setAction(static_cast<int32_t>(action)))
        player->markChanged(NETPROP_ACTION);
    return 0;
}

int selectedWeaponIndexMember(vez_Context *C, Object *object, bool isGet)
{
    Player *player = playerOf(object);
    if (isGet)
        return pushInt(C, player->getSelectedWeapon());
    int64_t index = 0;
    // No bound other than the int32 range is applied here before the value reaches the setter.
    if (integerValue(writtenValue(C), index) && index >= INT32_MIN && index <= INT32_MAX)
        player->setSelectedWeapon(static_cast<int32_t>(index));
    return 0;
}

int anisMember(vez_Context *C, Object *object, bool isGet)
{
    if (isGet)
        return pushValue(C, playerOf(object)->getAnis());
    const vez_Variable value = writtenValue(C);
    // Only an array replaces the animations. Any other value is ignored.
    if (vez_IsArrayVar(value))
        playerOf(object)->setAnis(value);
    return 0;
}

// The read-only properties: a getter of the value to push.
template <int (*Read)(vez_Context *, Player *)>
int readOnly(vez_Context *C, Object *object, bool isGet)
{
    // A write to a read-only property is ignored and pushes nothing.
    return isGet ? Read(C, playerOf(object)) : 0;
}

int readVisible(vez_Context *C, Player *p)
{
    return pushBool(C, p->isVisible());
}
int readReading(vez_Context *C, Player *p)
{
    return pushBool(C, (p->statusFlags() & kStatusReading) != 0);
}
int readWeaponCount(vez_Context *C, Player *p)
{
    return pushInt(C, p->getWeaponCount());
}
int readUsername(vez_Context *C, Player *p)
{
    return pushText(C, p->username().text());
}
int readAniFrame(vez_Context *C, Player *p)
{
    // The frame before the first one is set (-1) reads as 0.
    const double frame = p->getAniInstance()->frame();
    return pushReal(C, frame < 0 ? 0.0 : frame);
}
int readUnderTile(vez_Context *C, Player *p)
{
    return pushInt(C, p->underTile());
}
int readVariables(vez_Context *C, Player *p)
{
    return pushValue(C, p->scriptVariables());
}
int readLevel(vez_Context *C, Player *p)
{
    Level *level = p->getLevel();
    // A player outside any level reads as null.
    return pushValue(C, level ? level->scriptObject() : vez_MakeNull());
}
int readIsJumping(vez_Context *C, Player *p)
{
    // Jumping means a jump height above 0.
    return pushBool(C, p->jumpHeight() > 0);
}
int readIsLifting(vez_Context *C, Player *p)
{
    // Lifting needs both a carried object and a lift angle above 0, while isCarrying needs only
    // the carried object.
    return pushBool(C, p->carried() && p->liftAngle() > 0);
}
int readIsCarrying(vez_Context *C, Player *p)
{
    return pushBool(C, p->carried() != nullptr);
}

template <vez_CFunc Native>
constexpr ScriptMemberHandler method = pushNativeMethod<Native>;

} // namespace

const ScriptMemberDef playerMethodMembers[] = {
    {"addWeapon", method<playerAddWeapon>},
    {"hasWeapon", method<playerHasWeapon>},
    {"getWeapon", method<playerGetWeapon>},
    {"fireSelectedWeapon", method<playerFireSelectedWeapon>},
    {"grab", method<playerGrab>},
    {"slay", method<playerSlay>},
    {"pull", method<playerPull>},
    {"stand", method<playerStand>},
    {"jump", method<playerJump>},
    {"frozen", method<playerFrozen>},
    {"throwCarry", method<playerThrowCarry>},
    {"freeze", method<playerFreeze>},
    {"hitPlayers", method<playerHitPlayers>},
    {"testForSlay", method<playerTestForSlay>},
    {"setFlag", method<playerSetFlag>},
    {"unsetFlag", method<playerUnsetFlag>},
    {"flagSet", method<playerFlagSet>},
    {"setRespawn", method<playerSetRespawn>},
    {"loadFromFile", method<playerLoadFromFile>},
    {"saveToFile", method<playerSaveToFile>},
    {"dropItem", method<playerDropItem>},
    {"pushNearObject", method<playerPushNearObject>},
    {"testForSigns", method<playerTestForSigns>},
};
// The counts come from std::size, so adding an entry to a table needs no separate count change.
const size_t playerMethodMemberCount = std::size(playerMethodMembers);

// Eight position properties share one template: Scale 16 turns tiles into pixels, and Local adds
// the level origin.
const ScriptMemberDef playerPropertyMembers[] = {
    {"x", positionMember<true, 1, false>},
    {"y", positionMember<false, 1, false>},
    {"tileX", positionMember<true, 16, false>},
    {"tileY", positionMember<false, 16, false>},
    {"localX", positionMember<true, 1, true>},
    {"localY", positionMember<false, 1, true>},
    {"localTileX", positionMember<true, 16, true>},
    {"localTileY", positionMember<false, 16, true>},
    {"hspeed", speedMember<true>},
    {"vspeed", speedMember<false>},
    {"dir", dirMember},
    {"width", levelObjectWidthMember},
    {"height", levelObjectHeightMember},
    {"action", actionMember},
    {"visible", readOnly<readVisible>},
    {"reading", readOnly<readReading>},
    {"selectedWeaponIndex", selectedWeaponIndexMember},
    {"weaponCount", readOnly<readWeaponCount>},
    {"username", readOnly<readUsername>},
    {"aniFrame", readOnly<readAniFrame>},
    {"underTile", readOnly<readUnderTile>},
    {"_U", readOnly<readVariables>},
    {"level", readOnly<readLevel>},
    {"isJumping", readOnly<readIsJumping>},
    {"isLifting", readOnly<readIsLifting>},
    {"isCarrying", readOnly<readIsCarrying>},
    {"anis", anisMember},
};
const size_t playerPropertyMemberCount = std::size(playerPropertyMembers);

void registerPlayerOwnMembers(ScriptMemberTable &table)
{
    insertMembers(table, playerMethodMembers, playerMethodMemberCount);
    insertMembers(table, playerPropertyMembers, playerPropertyMemberCount);
}

} // namespace OrvikOnline
