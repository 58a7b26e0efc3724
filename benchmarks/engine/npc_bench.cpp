// NPC benchmark: one frame's engine work for a level of 1000 scripted NPCs,
// each with a 0.1 s timer whose onTimeout moves it, turns it and sets the
// timer again: the tick, then the draw pass filling the draw queue (not
// rendering). Prints "frame_ms_1000_npcs: X", the mean of 200 frames.
//
// The script bindings are not part of the engine: a small "Npc" type of
// the benchmark's own gives the scripts x, dir and timeout.
#include "core/render/draw_queue.h"
#include "engine/core/bare_engine.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace OrvikOnline;

namespace {

// Times one frame of engine work for 1000 scripted NPCs and prints the mean over 200 frames. It
// installs its own "Npc" script interface, builds an active 4096-pixel level with tile layer 0 and
// a player, and makes every NPC from one inline class whose timer moves and turns it. Each frame
// runs the tick and the removal flush, then renders every NPC into a draw queue that is cleared
// afterwards. 20 untimed warm-up frames come first. This is the timer name that setting `timeout`
// arms.
const HashedString kClientTimeout("_clienttimeout");

bool keyIs(const vez_Variable &key, const char *name)
{
    // The length is checked first, so memcmp never reads past a shorter key; a key that is not a
    // string never matches.
    return key.type == VT_STRING && key.u.s->length == std::strlen(name) &&
           std::memcmp(vez_StringBytes(key.u.s), name, key.u.s->length) == 0;
}

// Reads the key from frameBase[0] and pushes one value, x as a real or dir as an integer,
// returning 1. Any other key, or an object with no NPC behind it, pushes nothing and returns 0.
int getIndex(vez_Context *C, vez_Object *object)
{
    auto *npc = static_cast<ScriptableLevelObject *>(object->data);
    const vez_Variable &key = C->frameBase[0];
    if (!npc)
        return 0;
    if (keyIs(key, "x")) {
        const vez_Variable value = vez_MakeReal(npc->getX());
        vez_PushVariable(C, &value);
        return 1;
    }
    if (keyIs(key, "dir")) {
        const vez_Variable value = vez_MakeInt(npc->getDir());
        vez_PushVariable(C, &value);
        return 1;
    }
    return 0;
}

// Writes x or dir and marks the matching net property changed. Any other key is ignored, and the
// call always returns 0.
int setIndex(vez_Context *C, vez_Object *object)
{
    auto *npc = static_cast<ScriptableLevelObject *>(object->data);
    const vez_Variable &key = C->frameBase[0];
    const vez_Variable &value = C->frameBase[1];
    if (!npc)
        return 0;
    if (keyIs(key, "x")) {
        npc->setX(vez_ToReal(C, &value));
        npc->markChanged(NETPROP_X);
    } else if (keyIs(key, "dir")) {
        npc->setDir(int32_t(vez_ToInt(C, &value)));
        npc->markChanged(NETPROP_DIR);
    } else if (keyIs(key, "timeout")) {
        // Seconds become milliseconds: the scripts' 0.1 arms a 100 ms timer.
        npc->setTimer(kClientTimeout, int32_t(vez_ToReal(C, &value) * 1000));
    }
    return 0;
}

// Only the get-index and set-index slots are filled in.
const vez_ObjInterface kBenchNpc = {"Npc", nullptr, nullptr, getIndex, setIndex, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    // Installed before the engine and any NPC exist.
    ScriptableLevelObject::scriptInterface = &kBenchNpc;
    BareEngine engine;
    engine.setOffline();
    Level *level = engine.getLevel(HashedString("bench"), "", false);
    level->setArea(0, 0, 4096, 4096);
    // The level is built in code, not loaded, so it is set active here.
    level->setLoadState(LEVEL_ACTIVE);
    level->getOrCreateTileLayer(0);
    engine.addEntity(std::make_unique<Player>(level, 2048, 2048), false);

    NpcClass *walker = engine.getInlineNpcClass("//clientside\n"
                                                "function onCreated() { this.timeout = 0.1; }\n"
                                                "function onTimeout() {\n"
                                                "  this.x = this.x + 1;\n"
                                                "  this.dir = (this.dir + 1) % 4;\n"
                                                "  this.timeout = 0.1;\n"
                                                "}\n");
    std::vector<ScriptableLevelObject *> npcs;
    for (int i = 0; i < 1000; ++i) {
        // 40 to a row, 96 pixels apart: NPC 999 sits at column 39 and row 24, at (3776, 2336),
        // inside the 4096-pixel level.
        auto npc = std::make_unique<ScriptableLevelObject>(level, 32 + (i % 40) * 96, 32 + (i / 40) * 96, 16, 16,
                                                           walker);
        npc->setImageName("block.png");
        npcs.push_back(npc.get());
        engine.addEntity(std::move(npc), false);
    }

    DrawQueue queue;
    // The view covers the whole level, so every NPC goes through its render.
    const Rectangle view(0, 0, 4096, 4096);
    auto frame = [&] {
        engine.tick(1.0);
        engine.flushRemovedEntities();
        for (ScriptableLevelObject *npc : npcs)
            npc->render(queue, view);
        // Cleared each frame, so the queue never grows from one frame to the next.
        queue.clear();
    };
    for (int i = 0; i < 20; ++i)
        frame();
    const int frames = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame();
    std::printf("frame_ms_1000_npcs: %.3f\n", millisecondsSince(start) / frames);
    return 0;
}
