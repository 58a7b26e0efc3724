// Scripted NPCs in small hand-made levels: classes made from inline code,
// script globals as a log, players that enter levels.
#pragma once

#include "engine/classes/class_test_support.h"
#include "engine/movable/movable_fixture.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"

#include <cstring>
#include <memory>
#include <string>

namespace NpcTestSupport {

using namespace OrvikOnline;
using namespace ClassTestSupport;

class NpcTest : public MovableTestSupport::MovableTest {
protected:
    void SetUp() override
    {
        if (offline)
            engine.setOffline();
        runScript("global log = \"\";");
    }
    // Runs script text on a pooled context.
    void runScript(const std::string &source)
    {
        vez_Context *C = engine.takeScriptContext();
        ASSERT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS) << source;
        engine.callScript(C, 0);
    }
    std::string log() { return globalText(engine, "log"); }
    // Cleared by fixtures of online play.
    bool offline = true;
    // A registered NPC of an inline class made from `code`.
    ScriptableLevelObject *npc(Level *in, const std::string &code, double x = 32, double y = 32,
                               bool registered = true)
    {
        NpcClass *npcClass = code.empty() ? nullptr : engine.getInlineNpcClass(code);
        auto object = std::make_unique<ScriptableLevelObject>(in, x, y, 16, 16, npcClass);
        ScriptableLevelObject *raw = object.get();
        if (registered)
            EXPECT_TRUE(engine.addEntity(std::move(object), false));
        else
            object.release();
        return raw;
    }
    // A registered player at (x, y) in the level (entering it).
    Player *player(Level *in, double x = 100, double y = 100)
    {
        auto made = std::make_unique<Player>(in, x, y);
        Player *raw = made.get();
        EXPECT_TRUE(engine.addEntity(std::move(made), false));
        return raw;
    }
    void frame(double step = 1.0)
    {
        engine.tick(step);
        engine.flushRemovedEntities();
    }
};

} // namespace NpcTestSupport
