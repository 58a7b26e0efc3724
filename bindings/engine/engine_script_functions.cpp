// The engine's 17 script functions.
#include "bindings/engine/engine_script_api.h"

#include "bindings/common/script_input.h"
#include "bindings/framework/script_added_methods.h"
#include "bindings/framework/script_type_links.h"
#include "bindings/types/level_object_types.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/movable/advanced_level_object.h"
#include "engine/tiles/tile_cell.h"

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

namespace OrvikOnline {

namespace {

// Returns 1, the number of results a native reports for one pushed value, so callers can return
// its result directly.
int pushValue(vez_Context *C, const vez_Variable &value)
{
    vez_PushVariable(C, &value);
    return 1;
}

int getRootThisCaller(vez_Context *C)
{
    return pushValue(C, C->rootThisCaller);
}

int timeNow(vez_Context *C)
{
    // SDL_GetTicks64 gives milliseconds since SDL was initialised, pushed as an integer.
    return pushValue(C, vez_MakeInt(static_cast<int64_t>(SDL_GetTicks64())));
}

int truncateToInt(vez_Context *C)
{
    double v = 0;
    // NaN and numbers beyond the 64-bit range have no integer: no value.
    if (!vez_LoadArgs(C, "r", &v) || !(v > -9223372036854775808.0 && v < 9223372036854775808.0))
        return 0;
    // The cast truncates toward zero: -2.7 gives -2. Exactly -2^63 is refused as well, because the
    // lower bound is strict.
    return pushValue(C, vez_MakeInt(static_cast<int64_t>(v)));
}

int exists(vez_Context *C)
{
    vez_Variable v = vez_MakeNull();
    if (!vez_LoadArgs(C, "v", &v))
        return 0;
    // Only null and emptied objects count as absent; 0, false and an empty string all give true.
    bool present = v.type != VT_NULL;
    // A game object whose native part is gone (a deleted NPC, player,
    // level, image or table) has a null data pointer.
    if (v.type == VT_OBJECT && !v.u.o->data && v.u.o->inlineSize == 0)
        present = false;
    return pushValue(C, vez_MakeBool(present));
}

int sign(vez_Context *C)
{
    double v = 0;
    if (!vez_LoadArgs(C, "r", &v))
        return 0;
    // NaN fails both comparisons and gives 0.
    return pushValue(C, vez_MakeInt(v > 0 ? 1 : v < 0 ? -1 : 0));
}

int calcDir(vez_Context *C)
{
    double dx = 0, dy = 0;
    if (!vez_LoadArgs(C, "rr", &dx, &dy))
        return 0;
    int64_t dir;
    // A tie, including (0, 0), goes to the horizontal branch: (3, -3) gives 3, and (0, 0) gives 1.
    if (std::fabs(dy) > std::fabs(dx))
        dir = dy > 0 ? 2 : 0;
    else
        dir = dx > 0 ? 3 : 1;
    return pushValue(C, vez_MakeInt(dir));
}

int displaySign(vez_Context *C)
{
    vez_Variable target = vez_MakeNull();
    int64_t index = 0;
    if (!vez_LoadArgs(C, "vi", &target, &index))
        return 0;
    // Only an object of exactly the player type passes; its sign list comes from the level it is
    // on.
    auto *player = static_cast<AdvancedLevelObject *>(nativeOfExactType(target, &PlayerScriptInterface));
    OrvikEngine *engine = OrvikEngine::current();
    if (!player || !engine || !player->getLevel())
        return 0;
    const auto &signs = player->getLevel()->signs();
    // A negative or too-large index, or an empty sign slot, shows nothing; the function returns no
    // value in every case.
    if (index < 0 || static_cast<uint64_t>(index) >= signs.size() || !signs[static_cast<size_t>(index)])
        return 0;
    engine->showSignText(player, static_cast<int32_t>(index), signs[static_cast<size_t>(index)]->text());
    return 0;
}

int registerGameEvent(vez_Context *C)
{
    int64_t id = 0;
    vez_Variable function = vez_MakeNull();
    OrvikEngine *engine = OrvikEngine::current();
    // The id must fit in 32 bits and the handler must be a script function; the result is the
    // handler it replaced.
    if (!vez_LoadArgs(C, "iv", &id, &function) || function.type != VT_FUNC || !engine || id < INT32_MIN ||
        id > INT32_MAX)
        return 0;
    ScriptValue previous = engine->setGameEventHandler(static_cast<int32_t>(id), function);
    return pushValue(C, previous.get());
}

template <bool Player, bool Npc>
int registerMethod(vez_Context *C)
{
    vez_Variable name = vez_MakeNull(), function = vez_MakeNull();
    OrvikEngine *engine = OrvikEngine::current();
    if (!vez_LoadArgs(C, "vv", &name, &function) || !engine)
        return 0;
    // The template flags choose the owners: the combined form adds the same name and function to
    // both the NPC and the player sets.
    if (Npc)
        addScriptMethod(*engine, ScriptMethodOwner::Npc, name, function);
    if (Player)
        addScriptMethod(*engine, ScriptMethodOwner::Player, name, function);
    return 0;
}

int fireLevelObjectEvent(vez_Context *C)
{
    vez_Variable target = vez_MakeNull(), name = vez_MakeNull();
    if (!vez_LoadArgs(C, "vv", &target, &name))
        return 0;
    AdvancedLevelObject *object = levelObjectOf(target);
    if (!object || name.type != VT_STRING)
        return 0;
    // The further arguments, in the order the script passed them; they
    // stay on this call's stack (and so alive) while the events run.
    std::vector<vez_Variable> args(C->frameBase + 2, C->frameBase + vez_StackSize(C));
    // Copied from one call (a call may replace the set): a handler may
    // change the object's range.
    const AdvancedLevelObject::LevelSet &range = object->updateLevelsInRange(false);
    // Events run over a copy of the level set, so a handler that changes the object's range cannot
    // disturb the loop.
    const std::vector<Level *> levels(range.begin(), range.end());
    for (Level *level : levels)
        level->fireNpcEvent(object, name, args);
    return 0;
}

int makeTile(vez_Context *C)
{
    int64_t column = 0, row = 0, type = 0;
    if (!vez_LoadArgs(C, "ii|i", &column, &row, &type))
        return 0;
    // Type takes 8 bits at 20, column 10 bits at 10 and row the low 10 bits. Column 5, row 7, type
    // 2 gives 2097152 + 5120 + 7 = 2102279; column 1024 wraps to 0.
    const uint64_t cell = (static_cast<uint64_t>(type) & 0xFF) << 20 | (static_cast<uint64_t>(column) & 0x3FF) << 10 |
                          (static_cast<uint64_t>(row) & 0x3FF);
    return pushValue(C, vez_MakeInt(static_cast<int64_t>(cell)));
}

int makeColour(vez_Context *C)
{
    int64_t r = 0, g = 0, b = 0, a = 255;
    if (!vez_LoadArgs(C, "iii|i", &r, &g, &b, &a))
        return 0;
    // In 32 bits without masking, read back as a signed number, so red of
    // 128 and more gives a negative colour; computed unsigned, so no
    // component overflows.
    const uint32_t rgb =
        static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(b) << 8;
    // Red 255, green 0, blue 0, alpha 255: 0xFF000000 read as int32 is -16777216, and OR 255 gives
    // -16776961.
    const int64_t colour = static_cast<int64_t>(static_cast<int32_t>(rgb)) | a;
    return pushValue(C, vez_MakeInt(colour));
}

int resourceExists(vez_Context *C)
{
    const char *name = "";
    OrvikEngine *engine = OrvikEngine::current();
    if (!vez_LoadArgs(C, "s", &name) || !engine)
        return 0;
    std::string path;
    // The located path is discarded; only whether the file was found is returned.
    return pushValue(C, vez_MakeBool(engine->resources().locateFile(name, path)));
}

int loadOverworld(vez_Context *C)
{
    const char *name = "";
    OrvikEngine *engine = OrvikEngine::current();
    if (!vez_LoadArgs(C, "s", &name) || !engine)
        return 0;
    engine->getOverworld(HashedString(name), "");
    // The overworld is requested by hashed name; the result pushed is whatever sits in stack slot
    // 0 of this call, not the overworld.
    return pushValue(C, C->frameBase[0]);
}

}  // namespace

// Both spellings, makeColour and makeColor, publish the same native.
const ScriptFunction engineScriptFunctions[] = {
    {"__getRootThisCaller", getRootThisCaller},
    {"time", timeNow},
    {"int", truncateToInt},
    {"exists", exists},
    {"sign", sign},
    {"calcDir", calcDir},
    {"displaySign", displaySign},
    {"registerGameEvent", registerGameEvent},
    {"registerPlayerFunction", registerMethod<true, false>},
    {"registerScriptableLevelObjectFunction", registerMethod<false, true>},
    {"registerAdvancedLevelObjectFunction", registerMethod<true, true>},
    {"fireLevelObjectEvent", fireLevelObjectEvent},
    {"makeTile", makeTile},
    {"makeColour", makeColour},
    {"makeColor", makeColour},
    {"resourceExists", resourceExists},
    {"loadOverworld", loadOverworld},
};

const size_t engineScriptFunctionCount = std::size(engineScriptFunctions);
static_assert(std::size(engineScriptFunctions) == 17, "the engine publishes 17 functions");

// Each function becomes a global and is also registered under the empty prefix with the same
// value.
void publishEngineFunctions(vez_Context *C)
{
    for (const ScriptFunction &function : engineScriptFunctions) {
        const vez_Variable value = vez_MakeCFunc(function.function);
        vez_SetGlobalByName(C, function.name, &value);
        vez_RegisterSymbol(C, "", function.name, &value);
    }
}

}  // namespace OrvikOnline
