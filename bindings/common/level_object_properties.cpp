// The 40 common properties of players and NPCs.
#include "bindings/common/level_object_members.h"

#include "bindings/common/script_input.h"
#include "bindings/framework/image_script_object.h"
#include "core/ani/ani_instance.h"
#include "core/util/key_constants.h"
#include "engine/level/level.h"
#include "engine/movable/advanced_level_object.h"
#include "engine/tables/user_table.h"

namespace OrvikOnline {

namespace {

using Object = AdvancedLevelObject;

// Used for values that may hold a reference, such as table objects, which go through
// vez_PushVariable.
int pushValue(vez_Context *C, const vez_Variable &value)
{
    vez_PushVariable(C, &value);
    return 1;
}
// Numbers and bools hold no reference: pushed in place, without a call
// (x and y are the members scripts read most).
int pushPlain(vez_Context *C, const vez_Variable &value)
{
    // The slot is reserved before the write through top, which then advances. Values that hold a
    // reference go through pushValue instead.
    vez_ReserveStack(C, 1);
    *C->top++ = value;
    return 1;
}
int pushReal(vez_Context *C, double v)
{
    return pushPlain(C, vez_MakeReal(v));
}
int pushInt(vez_Context *C, int64_t v)
{
    return pushPlain(C, vez_MakeInt(v));
}
int pushBool(vez_Context *C, bool v)
{
    return pushPlain(C, vez_MakeBool(v));
}
int pushText(vez_Context *C, const std::string &text)
{
    // The length is passed explicitly, so text is pushed by its size, not up to a terminator.
    vez_PushBytes(C, text.data(), static_cast<int>(text.size()));
    return 1;
}

double levelX(const Object *o)
{
    // With no level the origin is 0, so local coordinates then equal world ones.
    return o->getLevel() ? o->getLevel()->getX() : 0.0;
}
double levelY(const Object *o)
{
    return o->getLevel() ? o->getLevel()->getY() : 0.0;
}

// Moves the object to a written coordinate: the value is read as a number,
// turned into a world position by `toWorld`, and refused unless it lies
// within what positions may hold. Marks X (or Y) and wakes.
template <bool Horizontal>
int writePosition(vez_Context *C, Object *o, double scale, double offset)
{
    double v = 0;
    if (!finiteNumber(writtenValue(C), v))
        return 0;
    // The written value is scaled back to a world position: writing tileX = 3 gives 48, and localX
    // = 10 in a level at x 640 gives 650.
    const double position = v * scale + offset;
    if (!withinLimit(position, Object::kMaxCoordinate))
        return 0;
    if (Horizontal) {
        o->setX(position);
        o->markChanged(NETPROP_X);
    } else {
        o->setY(position);
        o->markChanged(NETPROP_Y);
    }
    return 0;
}

template <bool Horizontal>
int positionMember(vez_Context *C, Object *o, bool isGet, double scale, bool local)
{
    const double origin = local ? (Horizontal ? levelX(o) : levelY(o)) : 0.0;
    if (isGet)
        return pushReal(C, ((Horizontal ? o->getX() : o->getY()) - origin) * (1.0 / scale));
    return writePosition<Horizontal>(C, o, scale, origin);
}

// Speeds and gravity: finite values within this bound (far beyond what a
// game uses; the wire carries x100 in 16 bits).
constexpr double kSpeedLimit = 1e6;

template <NetPropertyId Id>
int statIntMember(vez_Context *C, Object *o, bool isGet, uint32_t hash)
{
    // Writes go through integerValue; a value it rejects changes nothing and marks nothing.
    if (isGet)
        return pushInt(C, o->getStatInt(hash));
    int64_t v = 0;
    if (integerValue(writtenValue(C), v)) {
        o->setStatInt(hash, v);
        o->markChanged(Id);
    }
    return 0;
}

// Each use expands to its own lambda, so every stat's name is hashed once, on that member's first
// access.
#define ORVIK_STAT_INT_MEMBER(id, stat)                \
    [](vez_Context *C, Object *o, bool isGet) -> int { \
        static const uint32_t hash = hashString(stat); \
        return statIntMember<id>(C, o, isGet, hash);   \
    }

HashedString attributeOf(Object *o, const HashedString &attribute)
{
    AniInstance *ani = o->getAniInstance();
    // Without an animation every attribute reads as empty text.
    return ani ? ani->getAttribute(attribute) : HashedString();
}

template <NetPropertyId Id>
int attributeMember(vez_Context *C, Object *o, bool isGet, const HashedString &attribute)
{
    if (isGet)
        return pushText(C, attributeOf(o, attribute).text());
    std::string text;
    AniInstance *ani = o->getAniInstance();
    // A write needs an animation to hold it; without one the value is dropped.
    if (!ani || !textValue(writtenValue(C), text))
        return 0;
    ani->setAttribute(attribute, HashedString(text));
    o->markChanged(Id);
    return 0;
}

int attributeImageMember(vez_Context *C, Object *o, bool isGet, const HashedString &attribute)
{
    // Image members are read-only. With no animation, a null image is handed to
    // pushImageScriptObject.
    if (!isGet)
        return 0;
    AniInstance *ani = o->getAniInstance();
    return pushImageScriptObject(ani ? ani->getAttributeImage(attribute) : nullptr, C);
}

int tableMember(vez_Context *C, UserTable *table, bool isGet)
{
    // Tables are read-only, and an object without the table gives no result rather than null.
    if (!isGet || !table)
        return 0;
    return pushValue(C, table->scriptObject());
}

// A real the object stores, with its own property id: marked before it is
// stored, and only when it changes.
template <NetPropertyId Id, double (Object::*Get)() const, void (Object::*Set)(double)>
int storedRealMember(vez_Context *C, Object *o, bool isGet)
{
    if (isGet)
        return pushReal(C, (o->*Get)());
    double v = 0;
    // An unchanged value returns early, so rewriting the same value sends nothing over the
    // network.
    if (!finiteNumber(writtenValue(C), v) || !withinLimit(v, kSpeedLimit) || v == (o->*Get)())
        return 0;
    o->markChanged(Id);
    (o->*Set)(v);
    return 0;
}

}  // namespace

// Registered after the method names, so a property whose name hashes like a method's is not
// installed.
const ScriptMemberDef levelObjectPropertyMembers[] = {
    {"id", [](vez_Context *C, Object *o, bool isGet) -> int { return isGet ? pushInt(C, o->getNetworkId()) : 0; }},
    {"solid",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         if (isGet)
             return pushBool(C, o->isSolid());
         const vez_Variable value = writtenValue(C);
         // Any value is accepted here and converted by the language's truth rules. Solidity
         // travels in the status property.
         o->setSolid(vez_ToBool(C, &value));
         o->markChanged(NETPROP_STATUS);
         return 0;
     }},
    {"x", [](vez_Context *C, Object *o, bool isGet) -> int { return positionMember<true>(C, o, isGet, 1, false); }},
    {"y", [](vez_Context *C, Object *o, bool isGet) -> int { return positionMember<false>(C, o, isGet, 1, false); }},
    {"tileX",
     [](vez_Context *C, Object *o, bool isGet) -> int { return positionMember<true>(C, o, isGet, 16, false); }},
    {"tileY",
     [](vez_Context *C, Object *o, bool isGet) -> int { return positionMember<false>(C, o, isGet, 16, false); }},
    {"localX", [](vez_Context *C, Object *o, bool isGet) -> int { return positionMember<true>(C, o, isGet, 1, true); }},
    {"localY",
     [](vez_Context *C, Object *o, bool isGet) -> int { return positionMember<false>(C, o, isGet, 1, true); }},
    {"localTileX",
     [](vez_Context *C, Object *o, bool isGet) -> int { return positionMember<true>(C, o, isGet, 16, true); }},
    {"localTileY",
     [](vez_Context *C, Object *o, bool isGet) -> int { return positionMember<false>(C, o, isGet, 16, true); }},
    {"drawDepth",
     [](vez_Context *C, Object *o, bool isGet) -> int { return isGet ? pushReal(C, o->getDrawDepth()) : 0; }},
    {"dir",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         if (isGet)
             return pushInt(C, o->getDir());
         // Directions index per-direction tables: only 0 (up) to 3 (right).
         int64_t v = 0;
         // Out-of-range or unchanged directions are dropped before anything is marked.
         if (!integerValue(writtenValue(C), v) || v < 0 || v > 3 || v == o->getDir())
             return 0;
         o->setDir(static_cast<int32_t>(v));
         o->markChanged(NETPROP_DIR);
         return 0;
     }},
    {"hspeed",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         if (isGet)
             return pushReal(C, o->hspeed());
         double v = 0;
         // Follows the same rules as storedRealMember, written out here because speeds have their
         // own accessors.
         if (!finiteNumber(writtenValue(C), v) || !withinLimit(v, kSpeedLimit) || v == o->hspeed())
             return 0;
         o->markChanged(NETPROP_HSPEED);
         o->setHSpeed(v);
         return 0;
     }},
    {"vspeed",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         if (isGet)
             return pushReal(C, o->vspeed());
         double v = 0;
         if (!finiteNumber(writtenValue(C), v) || !withinLimit(v, kSpeedLimit) || v == o->vspeed())
             return 0;
         o->markChanged(NETPROP_VSPEED);
         o->setVSpeed(v);
         return 0;
     }},
    {"gravity", storedRealMember<NETPROP_GRAVITY, &Object::gravity, &Object::setGravity>},
    {"terminalVelocity",
     storedRealMember<NETPROP_TERMINAL_VELOCITY, &Object::terminalVelocity, &Object::setTerminalVelocity>},
    {"singleLevel",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         // singleLevel and isOnMap are both false for an object without a level, so neither is the
         // negation of the other.
         return isGet ? pushBool(C, o->getLevel() && !o->getLevel()->overworld()) : 0;
     }},
    {"isOnMap",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         return isGet ? pushBool(C, o->getLevel() && o->getLevel()->overworld()) : 0;
     }},
    {"levelName",
     [](vez_Context *C, Object *o, bool isGet) -> int { return isGet ? pushText(C, o->getLevelName().text()) : 0; }},
    {"chat",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         if (isGet)
             return pushText(C, o->chat());
         std::string text;
         // A value textValue does not accept leaves the chat as it was and unmarked.
         if (!textValue(writtenValue(C), text))
             return 0;
         o->setChat(text);
         o->markChanged(NETPROP_CHAT);
         return 0;
     }},
    {"head",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         // The text lives in the animation's attribute and is marked as the head image property.
         // headImage reads the image for the same attribute.
         return attributeMember<NETPROP_HEAD_IMAGE>(C, o, isGet, HS_HEAD);
     }},
    {"headImage",
     [](vez_Context *C, Object *o, bool isGet) -> int { return attributeImageMember(C, o, isGet, HS_HEAD); }},
    {"body",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         return attributeMember<NETPROP_BODY_IMAGE>(C, o, isGet, HS_BODY);
     }},
    {"shield",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         return attributeMember<NETPROP_SHIELD_IMAGE>(C, o, isGet, HS_SHIELD);
     }},
    {"shieldImage",
     [](vez_Context *C, Object *o, bool isGet) -> int { return attributeImageMember(C, o, isGet, HS_SHIELD); }},
    {"sword",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         return attributeMember<NETPROP_SWORD_IMAGE>(C, o, isGet, HS_SWORD);
     }},
    {"swordImage",
     [](vez_Context *C, Object *o, bool isGet) -> int { return attributeImageMember(C, o, isGet, HS_SWORD); }},
    {"rupees", ORVIK_STAT_INT_MEMBER(NETPROP_RUPEES, Stats::RUPEES)},
    {"bombs", ORVIK_STAT_INT_MEMBER(NETPROP_BOMBS, Stats::BOMBS)},
    {"arrows", ORVIK_STAT_INT_MEMBER(NETPROP_ARROWS, Stats::ARROWS)},
    {"hearts",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         // Both stat names are hashed once, on first access.
         static const uint32_t hearts = hashString(Stats::HEARTS), full = hashString(Stats::FULL_HEARTS);
         if (isGet)
             return pushReal(C, o->getStatReal(hearts, 0.0));
         double v = 0;
         if (!finiteNumber(writtenValue(C), v))
             return 0;
         // A write is capped at the full-hearts stat: with 3 full hearts, writing 5 stores 3.
         o->setStatReal(hearts, std::min(v, o->getStatReal(full, 0.0)));
         o->markChanged(NETPROP_HEARTS);
         return 0;
     }},
    {"fullHearts", ORVIK_STAT_INT_MEMBER(NETPROP_FULL_HEARTS, Stats::FULL_HEARTS)},
    {"swordPower", ORVIK_STAT_INT_MEMBER(NETPROP_SWORD_POWER, Stats::SWORD_POWER)},
    {"shieldPower", ORVIK_STAT_INT_MEMBER(NETPROP_SHIELD_POWER, Stats::SHIELD_POWER)},
    {"glovePower", ORVIK_STAT_INT_MEMBER(NETPROP_GLOVE_POWER, Stats::GLOVE_POWER)},
    {"saveVars",
     [](vez_Context *C, Object *o, bool isGet) -> int { return tableMember(C, o->getPlayerTable(), isGet); }},
    {"areaplayerCount",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         // Counts players in the object's own level; an object without a level gives no result.
         return isGet && o->getLevel() ? pushInt(C, o->getLevel()->playerCount()) : 0;
     }},
    {"movementFlags",
     [](vez_Context *C, Object *o, bool isGet) -> int {
         if (isGet)
             return pushInt(C, static_cast<uint8_t>(o->movementFlags()));
         int64_t v = 0;
         if (!integerValue(writtenValue(C), v))
             return 0;
         // Only the low 8 bits are kept: writing 0x1FF or -1 both store 0xFF.
         o->setMovementFlags(static_cast<int8_t>(static_cast<uint8_t>(v & 0xff)));
         o->markChanged(NETPROP_STATUS);
         return 0;
     }},
    {"isHurt",
     [](vez_Context *C, Object *o, bool isGet) -> int { return isGet ? pushBool(C, o->hurtTimer() > 0) : 0; }},
    {"client", [](vez_Context *C, Object *o, bool isGet) -> int { return tableMember(C, o->getClientTable(), isGet); }},
};

const size_t levelObjectPropertyMemberCount = std::size(levelObjectPropertyMembers);
// The count must match the header's figure; adding a property fails here until both are updated.
static_assert(std::size(levelObjectPropertyMembers) == 40, "40 common properties");

}  // namespace OrvikOnline
