// OrvikEngine::initScripting: everything the engine publishes to scripts.
#include "bindings/engine/engine_script_api.h"
#include "bindings/framework/image_script_object.h"
#include "bindings/types/level_object_types.h"
#include "engine/core/orvik_engine.h"
#include "engine/tables/user_properties.h"
#include "engine/tables/user_table.h"
#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/json/vez_json.h"
#include "vezudozu/lib/math/vez_mathlib.h"
#include "vezudozu/lib/re/vez_relib.h"
#include "vezudozu/lib/string/vez_stringlib.h"

namespace OrvikOnline {

// Initialisation runs in a fixed order: the NPC, player, level and table types, the image seam and
// the JSON functions come first. Then GAME_DELTA is set to 0.0, followed by the constants, the
// server table's object and the engine functions. The string, fmt, regex and math libraries are
// loaded last.
void OrvikEngine::initScripting()
{
    vez_Context *C = scriptEngine();
    setServer(false);

    registerNpcScriptType(C);
    registerPlayerScriptType(C);
    registerLevelScriptType(C);
    installImageScriptSeam();

    registerTableScriptTypes(C);
    vez_LoadJsonFunctions(C);

    const vez_Variable delta = vez_MakeReal(0.0);
    vez_SetGlobalByName(C, "GAME_DELTA", &delta);
    publishEngineConstants(C);
    vez_SetGlobalByName(C, "server", &serverTable().scriptObject());
    publishEngineFunctions(C);

    vez_LoadStringLibrary(C);
    vez_LoadFmtLibrary(C);
    vez_LoadReLibrary(C);
    vez_LoadMathLibrary(C);
}

}  // namespace OrvikOnline
