// The "Level" script type: the script object of every Level, which scripts
// get from the level property of players and NPCs and as the argument of
// the level-init game event.
//
// Members, looked up by the hash the script string carries:
// - methods createObject and addLocalObject (an NPC made and activated in
//   the level at once), checkTiles, modifyTiles and getTile;
// - read-only properties x, y (world pixels), width, height (pixels),
//   hcount, vcount (tiles) and _U (the level's script table itself);
// - any other key reads and writes the level's script table. Every write
//   goes to the table, also of a built-in name, whose read still gives the
//   built-in.
//
// The object's data is the Level; the level clears it when it goes, and a
// dead object reads nothing and takes no writes. The interface record
// ("Level", level_object_types.h) takes its get-index and set-index from
// here; it has no level-object ancestor, so the common level-object methods
// refuse it.
//
// Script input is untrusted: tile positions are compared in 64 bits (no
// overflow, no narrowing), tile areas are walked over the cells the rows
// array really holds, positions of new NPCs must be finite and within what
// the wire carries, layer numbers beyond 32 bits name no layer.
// Main thread only.
#pragma once

#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

class Level;

// The get-index and set-index callbacks of the "Level" type.
int levelScriptGetIndex(vez_Context *C, vez_Object *obj);
int levelScriptSetIndex(vez_Context *C, vez_Object *obj);

// The level behind a script value, or null (another type, or a dead object).
Level *levelOfScriptValue(const vez_Variable &value);

} // namespace OrvikOnline
