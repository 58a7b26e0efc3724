// Runs arbitrary scripts as an NPC of a small offline world, so that the
// members and methods of the "Npc", "Player" and "Level" script types (and
// the common level-object members) get whatever a script can pass them:
// NaN and huge numbers, wrong types, dead objects, deep or huge arrays.
// Each input gets a new level with an NPC of a class that has functions on
// both sides, a second NPC and the local player, as the globals npc, npc2,
// player and level; the script runs on the client side with the game's
// memory budget and a bounded number of instructions, then one tick runs and
// everything in the level is removed. Every run must end and leave no
// sanitizer report.
//
// Globals a script sets with `global` stay for later inputs (one engine
// serves the whole run). Run with ASAN_OPTIONS=detect_leaks=0, as
// vez_script_fuzz.
#include "fuzz_script_engine.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"
#include "engine/tiles/tilemap.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vezudozu.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

using namespace OrvikOnline;

namespace {

constexpr int64_t kInstructionBudget = 200000;

// Functions on both sides, so that trigger reaches the other side.
const char kClassCode[] = "function f(a, b) { return [a, b]; }\n"
                          "function onCreated() { this.made = 1; }\n"
                          "//clientside\n"
                          "function f(a, b) { return b; }\n"
                          "function onTimeout() { this.hide(); }\n";

// Made by LLVMFuzzerInitialize.
BareEngine *made;

BareEngine &engine()
{
    return *made;
}

template <typename Entity>
Entity *add(BareEngine &e, std::unique_ptr<Entity> entity)
{
    Entity *raw = entity.get();
    return e.addEntity(std::move(entity), false) ? raw : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!std::freopen("/dev/null", "r", stdin))
        return 1;
    made = fuzz_script::makeScriptEngine();
    if (!made)
        return 1;
    made->scriptEngine()->msgFunc = fuzz_script::quietMessages;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BareEngine &e = engine();
    vez_Context *root = e.scriptEngine();
    fuzz_script::startBudget(kInstructionBudget);

    auto level = std::make_unique<Level>(0, 0, HashedString("fuzz.nw"));
    level->setArea(0, 0, 1024, 1024);
    level->getOrCreateTileLayer(0)->fill(makeTileCell(1, 0, 1));
    level->getOrCreateTileLayer(1);
    level->setLoadState(LEVEL_ACTIVE);
    NpcClass *npcClass = e.getInlineNpcClass(kClassCode);
    auto *npc = add(e, std::make_unique<ScriptableLevelObject>(level.get(), 32, 32, 16, 16, npcClass));
    auto *npc2 = add(e, std::make_unique<ScriptableLevelObject>(level.get(), 64, 32, 16, 16, npcClass));
    auto *player = add(e, std::make_unique<Player>(level.get(), 100, 100));
    e.localPlayer = player;
    if (npc && npc2 && player) {
        vez_SetGlobalByName(root, "npc", &npc->scriptSelf());
        vez_SetGlobalByName(root, "npc2", &npc2->scriptSelf());
        vez_SetGlobalByName(root, "player", &player->scriptObject());
        vez_SetGlobalByName(root, "level", &level->scriptObject());

        vez_Context *C = e.takeScriptContext();
        if (vez_CompileOrLoad(C, reinterpret_cast<const char *>(data), size) == VEZ_SUCCESS) {
            vez_PushVariable(C, &npc->scriptSelf());
            e.callScriptWithThis(npc->scriptSelf(), true, C, 0);
        } else {
            e.returnScriptContext(C);
        }
        fuzz_script::startBudget(kInstructionBudget);
        e.tick(1.0);
    }

    // Everything in the level goes before the level does.
    e.localPlayer = nullptr;
    const std::vector<AbstractLevelEntity *> inLevel(level->entities().begin(), level->entities().end());
    for (AbstractLevelEntity *entity : inLevel)
        e.removeEntity(entity);
    e.flushRemovedEntities();
    return 0;
}
