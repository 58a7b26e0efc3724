// The 27 native methods behind the common method names of players and
// NPCs. Each begins with the level-object prologue
// (framework/level_object_method.h) and, when it fails, returns no result
// and changes nothing. Arguments are untrusted: NaN, a huge number, a
// negative size or a tile outside a layer leave everything as it was. The
// area tests of an object with a level answer them as for an area with
// nothing in it (false, 0 for a tile, an empty array, no object); the
// other methods give no result.
#pragma once

#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

class AdvancedLevelObject;
class Level;

// Knock-back, hits, animation, creation, warps and timers
// (level_object_methods.cpp).
int levelObjectHurt(vez_Context *C);
int levelObjectHitObjects(vez_Context *C);
int levelObjectSetAni(vez_Context *C);
int levelObjectSetAniAttribs(vez_Context *C);
int levelObjectHurtPlayer(vez_Context *C);
int levelObjectCreateObject(vez_Context *C);
int levelObjectCreateLocalObject(vez_Context *C);
int levelObjectCreateExplosion(vez_Context *C);
int levelObjectWarp(vez_Context *C);
int levelObjectSetTimer(vez_Context *C);
int levelObjectRemoveTimer(vez_Context *C);
// Body colours: the index is the palette entry (1 sleeves, 2 shirt,
// 3 skin, 4 belt, 5 shoes).
template <int Index>
int levelObjectSetColour(vez_Context *C);

// Blocking and area tests, tiles, searches and line of sight
// (level_object_area_methods.cpp).
int levelObjectIsBlocked(vez_Context *C);
int levelObjectIsBlocked2(vez_Context *C);
int levelObjectIsOnPlayer(vez_Context *C);
int levelObjectGetTile(vez_Context *C);
int levelObjectSetTile(vez_Context *C);
int levelObjectFindObjectByName(vez_Context *C);
int levelObjectCanSee(vez_Context *C);
int levelObjectTestForPlayers(vez_Context *C);
int levelObjectSameArea(vez_Context *C);
int levelObjectTestForObject(vez_Context *C);
int levelObjectTestForObjects(vez_Context *C);

// The level a creating or tile method works in for the world position
// (px, py): the object's own level, unless that level lies in a world map
// and a box of `size` at (px, py) does not fall in it (overlap for the
// creating methods, containment for tiles); then the world map's level at
// that point, asked to load. Null when there is none.
enum class TargetTest { Overlap32, Contain16 };
Level *targetLevel(AdvancedLevelObject *object, double px, double py, TargetTest test);

}  // namespace OrvikOnline
