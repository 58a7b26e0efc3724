// Runs arbitrary scripts as a scripted NPC of a level that also holds a
// second NPC and a player, with the game's script interface published: the
// common level-object members, the engine's script functions and the
// types' member resolution get whatever values a script can make. Each run
// has a bounded number of instructions (one tick included, so that created
// objects run their events) and the game's memory budget; afterwards every entity
// of the level is removed. Every run must end and leave no sanitizer
// report.
//
// Seeds: tests/bindings/scripts/. Run with ASAN_OPTIONS=detect_leaks=0
// (reference cycles may stay behind when the process ends).
#include "fuzz_script_engine.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"
#include "engine/tiles/tilemap.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

using namespace OrvikOnline;

namespace {

constexpr int64_t kInstructionBudget = 200000;

BareEngine *engine;
Level *level;

void setGlobal(const char *name, const vez_Variable &value)
{
    vez_SetGlobalByName(engine->scriptEngine(), name, &value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    engine = fuzz_script::makeScriptEngine();
    if (!engine)
        return 1;
    level = engine->getLevel(HashedString("fuzz.nw"), "", false);
    level->getOrCreateTileLayer(0);
    level->setLoadState(LEVEL_ACTIVE);
    setGlobal("NAN", vez_MakeReal(std::nan("")));
    setGlobal("INF", vez_MakeReal(HUGE_VAL));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_script::startBudget(kInstructionBudget);
    NpcClass *npcClass = engine->getInlineNpcClass("function onWasHit() { this.x = this.x + 1; }\n");
    auto made = std::make_unique<ScriptableLevelObject>(level, 32, 32, 16, 16, npcClass);
    ScriptableLevelObject *npc = made.get();
    engine->addEntity(std::move(made), false);
    auto second = std::make_unique<ScriptableLevelObject>(level, 64, 32, 16, 16, npcClass);
    ScriptableLevelObject *npc2 = second.get();
    engine->addEntity(std::move(second), false);
    auto player = std::make_unique<Player>(level, 100, 100);
    engine->localPlayer = player.get();
    setGlobal("player", player->scriptObject());
    engine->addEntity(std::move(player), false);
    setGlobal("npc", npc->scriptSelf());
    setGlobal("npc2", npc2->scriptSelf());
    setGlobal("level", level->scriptObject());

    vez_Context *C = engine->takeScriptContext();
    if (vez_CompileOrLoad(C, reinterpret_cast<const char *>(data), size) == VEZ_SUCCESS) {
        vez_PushVariable(C, &npc->scriptSelf());
        engine->callScriptWithThis(npc->scriptSelf(), true, C, 0);
    } else {
        engine->returnScriptContext(C);
    }
    engine->tick(1.0);

    // Everything the run made goes; its script objects stay as shells.
    engine->localPlayer = nullptr;
    const std::vector<AbstractLevelEntity *> entities(level->entities().begin(), level->entities().end());
    for (AbstractLevelEntity *entity : entities)
        if (entity->getKind() != ENTITY_KIND_TILE_LAYER && !entity->hasFlags(ENTITY_REMOVED))
            engine->removeEntity(entity);
    engine->flushRemovedEntities();
    return 0;
}
