// The 23 properties of the "Npc" type, and the insertion of its own members.
#include "bindings/types/npc_script_type.h"

#include "bindings/common/level_object_members.h"
#include "bindings/common/script_input.h"
#include "bindings/framework/image_script_object.h"
#include "bindings/types/member_values.h"
#include "bindings/types/npc_script_methods.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace OrvikOnline {

namespace {

using Object = AdvancedLevelObject;

// Unchecked downcast: the handlers depend on the object they receive being an NPC.
ScriptableLevelObject *npcOf(Object *object)
{
    return static_cast<ScriptableLevelObject *>(object);
}

// Hashes of the stat names, computed once. powerMember takes them by address as template
// arguments, which is why they have static storage.
const uint32_t kCarryPowerHash = hashString(Stats::CARRY_POWER);
const uint32_t kPushPowerHash = hashString(Stats::PUSH_POWER);
const uint32_t kPullPowerHash = hashString(Stats::PULL_POWER);
// Timer names per script side; timeoutMember picks one of them from the context's side.
const HashedString kClientTimeout("_clienttimeout");
const HashedString kServerTimeout("_servertimeout");

// The sync time goes on the wire as ticks x 100 in a signed 16-bit field.
constexpr double kMaxSyncTicks = 32767.0 / 100.0;

// A bool property: reads `get`, writes `set` with the value's truth.
template <bool (ScriptableLevelObject::*Get)() const, void (ScriptableLevelObject::*Set)(bool)>
int boolMember(vez_Context *C, Object *object, bool isGet)
{
    // A write accepts any value and stores its truth as vez_ToBool gives it.
    if (isGet)
        return pushBool(C, (npcOf(object)->*Get)());
    const vez_Variable value = writtenValue(C);
    (npcOf(object)->*Set)(vez_ToBool(C, &value));
    return 0;
}

// A power stat: int read; an int write marks its property.
template <const uint32_t *Hash, int32_t Property>
int powerMember(vez_Context *C, Object *object, bool isGet)
{
    if (isGet)
        return pushInt(C, object->getStatInt(*Hash));
    // Only integer writes count. A write stores the stat and flags the network property given as
    // template argument.
    int64_t value = 0;
    if (!integerValue(writtenValue(C), value))
        return 0;
    object->setStatInt(*Hash, value);
    object->markChanged(Property);
    return 0;
}

int zMember(vez_Context *C, Object *object, bool isGet)
{
    if (isGet)
        return pushReal(C, npcOf(object)->z());
    double z = 0;
    // NaN, infinities and values beyond kMaxCoordinate are ignored and leave z as it was.
    if (!finiteNumber(writtenValue(C), z) || !withinLimit(z, Object::kMaxCoordinate))
        return 0;
    object->markChanged(NETPROP_Z);
    npcOf(object)->setZ(z);
    return 0;
}

int canCarryMember(vez_Context *C, Object *object, bool isGet)
{
    // Reads the same stat as carryPower: after carryPower = 5, canCarry reads false, and canCarry
    // = true stores -1.
    if (isGet)
        return pushBool(C, object->getCarryPower() < 0);
    const vez_Variable value = writtenValue(C);
    // -1: anyone may lift it; 0: it cannot be lifted.
    object->setStatInt(kCarryPowerHash, vez_ToBool(C, &value) ? -1 : 0);
    object->markChanged(NETPROP_CARRY_POWER);
    return 0;
}

int imageMember(vez_Context *C, Object *object, bool isGet)
{
    // Read-only; it gives no value when the NPC has no image.
    if (!isGet)
        return 0;
    Image *image = npcOf(object)->getImage();
    return image ? pushImageScriptObject(image, C) : 0;
}

int imageNameMember(vez_Context *C, Object *object, bool isGet)
{
    // Read-only; the name is changed through setImage or setImagePart.
    return isGet ? pushText(C, npcOf(object)->imageName()) : 0;
}

int nameMember(vez_Context *C, Object *object, bool isGet)
{
    if (isGet)
        return pushText(C, npcOf(object)->name());
    std::string name;
    // A write that is not text leaves the name unchanged.
    if (textValue(writtenValue(C), name))
        npcOf(object)->setName(name);
    return 0;
}

int timeoutMember(vez_Context *C, Object *object, bool isGet)
{
    if (!isGet)
        return 0;
    // The client-side context reads _clienttimeout and the server side reads _servertimeout; the
    // timer is divided by 1000, so 2500 reads as 2.5.
    return pushReal(C, object->getTimer(C->scriptSide ? kClientTimeout : kServerTimeout) / 1000.0);
}

int visibleMember(vez_Context *C, Object *object, bool isGet)
{
    if (isGet)
        return pushBool(C, object->isVisible());
    const vez_Variable value = writtenValue(C);
    // Unlike hide and show, this write flags the status property.
    object->setVisible(vez_ToBool(C, &value));
    object->markChanged(NETPROP_STATUS);
    return 0;
}

int blockingTilesMember(vez_Context *C, Object *object, bool isGet)
{
    if (isGet)
        return pushInt(C, object->tileMask());
    int64_t mask = 0;
    // The write is truncated to 32 bits: -1 becomes 0xFFFFFFFF, and 0x100000001 becomes 1.
    if (integerValue(writtenValue(C), mask))
        object->setTileMask(static_cast<uint32_t>(mask));
    return 0;
}

int propertySyncTimeMember(vez_Context *C, Object *object, bool isGet)
{
    ScriptableLevelObject *npc = npcOf(object);
    // The value is stored as float ticks of 50 ms each, so the read multiplies by 50 after the
    // float conversion.
    if (isGet)
        return pushReal(C, static_cast<double>(static_cast<float>(npc->propertySyncTime())) * 50.0);
    double ms = 0;
    if (!finiteNumber(writtenValue(C), ms))
        return 0;
    // Writing 20000 gives 400 ticks, which is clamped to 327.67; it reads back as about 16383.5.
    // Negative values are clamped at -327.67.
    const double ticks = std::clamp(ms / 50.0, -kMaxSyncTicks, kMaxSyncTicks);
    npc->setPropertySyncTime(static_cast<float>(ticks));
    object->markChanged(NETPROP_SYNC);
    return 0;
}

int classNameMember(vez_Context *C, Object *object, bool isGet)
{
    if (!isGet)
        return 0;
    NpcClass *npcClass = npcOf(object)->npcClass();
    // Gives an empty string when the NPC has no class.
    return pushText(C, npcClass ? npcClass->name().text() : std::string());
}

int weaponNameMember(vez_Context *C, Object *object, bool isGet)
{
    return isGet ? pushText(C, npcOf(object)->weaponName()) : 0;
}

int playerMember(vez_Context *C, Object *object, bool isGet)
{
    if (!isGet)
        return 0;
    Player *owner = npcOf(object)->owner();
    // Gives null when the NPC has no owning player.
    return pushValue(C, owner ? owner->scriptObject() : vez_MakeNull());
}

int isLocalMember(vez_Context *C, Object *object, bool isGet)
{
    // A network id of 0 is what counts as local here.
    return isGet ? pushBool(C, object->getNetworkId() == 0) : 0;
}

int anisMember(vez_Context *C, Object *object, bool isGet)
{
    if (isGet)
        return pushValue(C, npcOf(object)->getAnis());
    // The written value is handed over as it is, with no check at this point.
    npcOf(object)->setAnis(writtenValue(C));
    return 0;
}

int actionMember(vez_Context *C, Object *object, bool isGet)
{
    if (isGet)
        return pushInt(C, npcOf(object)->action());
    int64_t action = 0;
    // Values outside 32 bits are ignored rather than clamped, unlike the other integer setters.
    if (integerValue(writtenValue(C), action) && action >= INT32_MIN && action <= INT32_MAX)
        npcOf(object)->setAction(static_cast<int32_t>(action));
    return 0;
}

int levelMember(vez_Context *C, Object *object, bool isGet)
{
    if (!isGet)
        return 0;
    Level *level = object->getLevel();
    // Gives null when the NPC is in no level.
    return pushValue(C, level ? level->scriptObject() : vez_MakeNull());
}

// Turns a native into a member handler through pushNativeMethod, so each method entry in the table
// is a function value.
template <vez_CFunc Native>
constexpr ScriptMemberHandler method = pushNativeMethod<Native>;

} // namespace

// Read-only; a size change goes through setShape or enableCharacter.
int levelObjectWidthMember(vez_Context *C, AdvancedLevelObject *object, bool isGet)
{
    return isGet ? pushInt(C, object->getWidth()) : 0;
}

int levelObjectHeightMember(vez_Context *C, AdvancedLevelObject *object, bool isGet)
{
    return isGet ? pushInt(C, object->getHeight()) : 0;
}

const ScriptMemberDef npcMethodMembers[] = {
    {"hide", method<npcHide>},
    {"show", method<npcShow>},
    {"drawOverPlayer", method<npcDrawOverPlayer>},
    {"drawUnderPlayer", method<npcDrawUnderPlayer>},
    {"drawaslight", method<npcDrawAsLight>},
    {"dontBlock", method<npcDontBlock>},
    {"setImage", method<npcSetImage>},
    {"setImagePart", method<npcSetImagePart>},
    {"destroy", method<npcDestroy>},
    {"putLeaps", method<npcPutLeaps>},
    {"setShadowSize", method<npcSetShadowSize>},
    {"setShape", method<npcSetShape>},
    {"playSound", method<npcPlaySound>},
    {"testForPlayer", method<npcTestForPlayer>},
    {"trigger", method<npcTrigger>},
    {"triggerPlayer", method<npcTriggerPlayer>},
    {"playerVars", method<npcPlayerVars>},
    {"enableCharacter", method<npcEnableCharacter>},
    {"destroyLocal", method<npcDestroyLocal>},
    {"draw", method<npcDraw>},
    {"drawDefault", method<npcDrawDefault>},
};
// Counted with std::size, so adding or removing an entry keeps the count in step with the array.
const size_t npcMethodMemberCount = std::size(npcMethodMembers);

const ScriptMemberDef npcPropertyMembers[] = {
    {"z", zMember},
    {"canCarry", canCarryMember},
    {"width", levelObjectWidthMember},
    {"height", levelObjectHeightMember},
    {"image", imageMember},
    {"imageName", imageNameMember},
    {"name", nameMember},
    {"timeout", timeoutMember},
    {"visible", visibleMember},
    {"canSuspend", boolMember<&ScriptableLevelObject::canSuspend, &ScriptableLevelObject::setCanSuspend>},
    {"blockingTiles", blockingTilesMember},
    {"propertySyncTime", propertySyncTimeMember},
    {"className", classNameMember},
    {"weaponName", weaponNameMember},
    {"player", playerMember},
    {"isLocal", isLocalMember},
    {"anis", anisMember},
    {"action", actionMember},
    {"carryPower", powerMember<&kCarryPowerHash, NETPROP_CARRY_POWER>},
    {"pushPower", powerMember<&kPushPowerHash, NETPROP_PUSH_POWER>},
    {"pullPower", powerMember<&kPullPowerHash, NETPROP_PULL_POWER>},
    {"followLinks", boolMember<&ScriptableLevelObject::followLinks, &ScriptableLevelObject::setFollowLinks>},
    {"level", levelMember},
};
const size_t npcPropertyMemberCount = std::size(npcPropertyMembers);

// Methods are inserted first, then properties; each array keeps its own order.
void registerNpcOwnMembers(ScriptMemberTable &table)
{
    insertMembers(table, npcMethodMembers, npcMethodMemberCount);
    insertMembers(table, npcPropertyMembers, npcPropertyMemberCount);
}

} // namespace OrvikOnline
