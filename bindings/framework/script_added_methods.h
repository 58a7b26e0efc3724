// Methods that scripts add to the "Player" and "Npc" types at run time
// (registerPlayerFunction, registerScriptableLevelObjectFunction,
// registerAdvancedLevelObjectFunction).
//
// Adding one sets the type's member-table entry of the name's hash to a
// getter (replacing any member of that name, built-in ones included) and
// keeps the function under the same hash with one reference. Reading the
// member gives the function, and calling it the usual way
// (player.myMethod(...)) passes the object as `this`.
//
// The functions live in the engine's ScriptBindingState, which goes with
// the engine before its script engine does; the member tables are the
// process's (script_member_table.h).
// Main thread only.
#pragma once

#include "bindings/framework/script_member_table.h"
#include "core/render/image.h"
#include "core/resource/resource_ref.h"
#include "engine/script/script_value.h"

#include <cstdint>
#include <unordered_map>

namespace OrvikOnline {

class Image;
class OrvikEngine;

using ScriptFunctionMap = std::unordered_map<uint32_t, ScriptValue>;

class ScriptBindingState {
public:
    ScriptBindingState() = default;
    ~ScriptBindingState();
    ScriptBindingState(const ScriptBindingState &) = delete;
    ScriptBindingState &operator=(const ScriptBindingState &) = delete;

    ScriptFunctionMap playerScriptFunctions;
    ScriptFunctionMap npcScriptFunctions;
    // The resource reference each image's script object holds on its image
    // (image_script_object.h).
    std::unordered_map<vez_Object *, ResourceRef<Image>> imageReferences;
};

enum class ScriptMethodOwner { Player, Npc };

// Adds the method when `name` is a string and `function` a script function
// (a native function or anything else is refused: false, nothing changed).
bool addScriptMethod(OrvikEngine &engine, ScriptMethodOwner owner, const vez_Variable &name,
                     const vez_Variable &function);

// The getters the tables hold for added methods: a read pushes the stored
// function of the key's hash (1), or nothing (0); writes are ignored.
int playerScriptFunctionGetter(vez_Context *C, AdvancedLevelObject *object, bool isGet);
int npcScriptFunctionGetter(vez_Context *C, AdvancedLevelObject *object, bool isGet);

}  // namespace OrvikOnline
