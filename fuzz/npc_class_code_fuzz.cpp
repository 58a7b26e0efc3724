// Runs arbitrary code as the class code of scripted NPCs, the way a level
// file's or a server's class reaches the client: compiled and run with the
// untrusted-code setting (the class path turns it on) and the game's memory
// budget.
// The code before a "//clientside" line is the server side, the rest the
// client side. Two NPCs of the class, a third of a class that answers
// events, and the local player stand in a small level with a wall; the
// engine then runs a few ticks, so that events, timers, triggers, hits and
// game events reach the fuzzed functions (and they each other). Each script
// run has a bounded number of instructions. Every run must end and leave no
// sanitizer report.
//
// Seeds: tests/bindings/scripts/. Run with ASAN_OPTIONS=detect_leaks=0
// (reference cycles may stay behind when the process ends).
#include "fuzz_script_engine.h"
#include "engine/classes/npc_class.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"
#include "engine/tiles/tilemap.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace OrvikOnline;

namespace {

constexpr int64_t kInstructionBudget = 200000;
constexpr int kTicks = 4;

// Server side first, then the client side; an NPC of this class answers
// the fuzzed ones back, so events and triggers cross classes.
const std::vector<std::string> kAnswerClass = {
    "NPC001",
    "SHAPE 16 16",
    "CLIENTCODE",
    "function onPing(a) { fireLevelObjectEvent(this, \"onPing\", a); }",
    "function onWasHit() { this.trigger(\"onWasHit\"); }",
    "CLIENTCODEEND",
    "SERVERCODE",
    "function onWasHit(p) { this.trigger(\"onPing\", p); }",
    "SERVERCODEEND",
};

BareEngine *engine;
Level *level;
NpcClass *answerClass;

// The local ids of this run's NPCs: a script may move one to another
// level, and none may outlive its class.
std::vector<int32_t> madeIds;

void addNpc(NpcClass *npcClass, double x, double y)
{
    auto made = std::make_unique<ScriptableLevelObject>(level, x, y, 16, 16, npcClass);
    ScriptableLevelObject *npc = made.get();
    if (engine->addEntity(std::move(made), false))
        madeIds.push_back(npc->localId());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    engine = fuzz_script::makeScriptEngine();
    if (!engine)
        return 1;
    level = engine->getLevel(HashedString("fuzz.nw"), "", false);
    Tilemap *layer = level->getOrCreateTileLayer(0);
    // A wall across row 4 (tile type 2 blocks).
    for (int32_t column = 0; column < 8; ++column)
        layer->setCell(column, 4, 2u << 20);
    level->setLoadState(LEVEL_ACTIVE);
    fuzz_script::startBudget(kInstructionBudget);
    auto answer = std::make_unique<NpcClass>(HashedString("answer"));
    answer->loadLines(*engine, kAnswerClass);
    answerClass = engine->registerNpcClass(std::move(answer));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_script::startBudget(kInstructionBudget);
    const std::string code(reinterpret_cast<const char *>(data), size);
    // Owned here, not registered: it goes with this run.
    auto npcClass = std::make_unique<NpcClass>(HashedString("fuzzed"));
    const size_t marker = code.find("//clientside");
    if (marker == std::string::npos) {
        npcClass->compileServerCode(*engine, code);
    } else {
        npcClass->compileClientCode(*engine, code.substr(marker), true);
        npcClass->compileServerCode(*engine, code.substr(0, marker));
    }

    auto player = std::make_unique<Player>(level, 40, 40);
    engine->localPlayer = player.get();
    engine->addEntity(std::move(player), false);
    addNpc(npcClass.get(), 32, 32);
    addNpc(npcClass.get(), 48, 32);
    addNpc(answerClass, 40, 48);
    for (int tick = 0; tick < kTicks; ++tick) {
        fuzz_script::startBudget(kInstructionBudget);
        engine->tick(1.0);
        engine->flushRemovedEntities();
    }

    // Everything the run made goes, then its class; script objects that
    // scripts still hold stay as shells.
    engine->localPlayer = nullptr;
    const std::vector<AbstractLevelEntity *> entities(level->entities().begin(), level->entities().end());
    for (AbstractLevelEntity *entity : entities)
        if (entity->getKind() != ENTITY_KIND_TILE_LAYER && !entity->hasFlags(ENTITY_REMOVED))
            engine->removeEntity(entity);
    for (int32_t id : madeIds)
        if (AbstractLevelEntity *entity = engine->findEntityById(id); entity && !entity->hasFlags(ENTITY_REMOVED))
            engine->removeEntity(entity);
    madeIds.clear();
    engine->flushRemovedEntities();
    return 0;
}
