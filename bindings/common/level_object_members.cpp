/*
 * Lists the script names of the common player and NPC methods and installs them, together with the
 * common properties, into a type's member table keyed by name hash. Each method entry pairs a name
 * with pushNativeMethod instantiated for one native, so reading that member yields a callable
 * native function and writing it does nothing. registerLevelObjectMembers builds one merged map on
 * its first call and copies it into every table it is given. insertMembers inserts any array of
 * definitions directly.
 */
#include "bindings/common/level_object_members.h"

#include "bindings/common/level_object_natives.h"

#include <unordered_map>

namespace OrvikOnline {

// Several names share one native: both spellings of each colour, shirt and coat (palette entry 2),
// and the NPC forms of the two object tests. That is how 36 names resolve to 27 natives.
const ScriptMemberDef levelObjectMethodMembers[] = {
    {"hurt", pushNativeMethod<levelObjectHurt>},
    {"hitObjects", pushNativeMethod<levelObjectHitObjects>},
    {"setAni", pushNativeMethod<levelObjectSetAni>},
    {"setAniAttribs", pushNativeMethod<levelObjectSetAniAttribs>},
    {"hurtPlayer", pushNativeMethod<levelObjectHurtPlayer>},
    {"createObject", pushNativeMethod<levelObjectCreateObject>},
    {"createLocalObject", pushNativeMethod<levelObjectCreateLocalObject>},
    {"createExplosion", pushNativeMethod<levelObjectCreateExplosion>},
    {"warp", pushNativeMethod<levelObjectWarp>},
    {"setTimer", pushNativeMethod<levelObjectSetTimer>},
    {"removeTimer", pushNativeMethod<levelObjectRemoveTimer>},
    {"isBlocked", pushNativeMethod<levelObjectIsBlocked>},
    {"isBlocked2", pushNativeMethod<levelObjectIsBlocked2>},
    {"isOnPlayer", pushNativeMethod<levelObjectIsOnPlayer>},
    {"setShirtColour", pushNativeMethod<levelObjectSetColour<2>>},
    {"setShirtColor", pushNativeMethod<levelObjectSetColour<2>>},
    {"setCoatColour", pushNativeMethod<levelObjectSetColour<2>>},
    {"setCoatColor", pushNativeMethod<levelObjectSetColour<2>>},
    {"setSleeveColour", pushNativeMethod<levelObjectSetColour<1>>},
    {"setSleeveColor", pushNativeMethod<levelObjectSetColour<1>>},
    {"setSkinColour", pushNativeMethod<levelObjectSetColour<3>>},
    {"setSkinColor", pushNativeMethod<levelObjectSetColour<3>>},
    {"setShoesColour", pushNativeMethod<levelObjectSetColour<5>>},
    {"setShoesColor", pushNativeMethod<levelObjectSetColour<5>>},
    {"setBeltColour", pushNativeMethod<levelObjectSetColour<4>>},
    {"setBeltColor", pushNativeMethod<levelObjectSetColour<4>>},
    {"getTile", pushNativeMethod<levelObjectGetTile>},
    {"setTile", pushNativeMethod<levelObjectSetTile>},
    {"findObjectByName", pushNativeMethod<levelObjectFindObjectByName>},
    {"canSee", pushNativeMethod<levelObjectCanSee>},
    {"testForPlayers", pushNativeMethod<levelObjectTestForPlayers>},
    {"sameArea", pushNativeMethod<levelObjectSameArea>},
    {"testForObject", pushNativeMethod<levelObjectTestForObject>},
    {"testForNPC", pushNativeMethod<levelObjectTestForObject>},
    {"testForObjects", pushNativeMethod<levelObjectTestForObjects>},
    {"testForNPCs", pushNativeMethod<levelObjectTestForObjects>},
};

const size_t levelObjectMethodMemberCount = std::size(levelObjectMethodMembers);
// Adding or removing a name breaks this check until the count here and the figure in the header
// are updated together.
static_assert(std::size(levelObjectMethodMembers) == 36, "36 common method names");

// The caller must pass a count no larger than the array; nothing here checks it.
void insertMembers(ScriptMemberTable &table, const ScriptMemberDef *members, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        table.insert(memberNameHash(members[i].name), members[i].handler);
}

void registerLevelObjectMembers(ScriptMemberTable &table)
{
    // Hashed once; gathered first so that a name listed twice counts once.
    static const std::unordered_map<uint32_t, ScriptMemberHandler> common = [] {
        std::unordered_map<uint32_t, ScriptMemberHandler> members;
        // Methods go in before properties, and emplace keeps the first entry for a hash, so a
        // property whose name hashes like a method name is left out.
        for (size_t i = 0; i < levelObjectMethodMemberCount; ++i)
            members.emplace(memberNameHash(levelObjectMethodMembers[i].name), levelObjectMethodMembers[i].handler);
        for (size_t i = 0; i < levelObjectPropertyMemberCount; ++i)
            members.emplace(memberNameHash(levelObjectPropertyMembers[i].name), levelObjectPropertyMembers[i].handler);
        return members;
    }();
    // Each hash appears once in the map, so its unspecified iteration order cannot change which
    // handler a hash is inserted with.
    for (const auto &[hash, handler] : common)
        table.insert(hash, handler);
}

}  // namespace OrvikOnline
