// A small world for script binding tests: an offline engine with its
// script interface published, a text level with a wall, a scripted NPC
// (`npc`, the `this` of snippets; a level "side.nw" waits on disk), a second NPC (`npc2`) of the class
// "logger" named "second", and the local player (`player`), all registered.
//
// Snippets run as the NPC on the client side (or the server side) and see
// these globals besides the game's own:
//   npc, npc2, player, level          the objects
//   frame()                           one tick and the removal pass
//   settle()                          frames until the NPCs sleep
//   awake(obj)                        whether the object wants updates
//   changed(obj)                      the ids marked changed since the
//                                     last call, "1,2", then forgets them
//   removeObject(obj)                 the engine removes the entity
//   hurtState(obj)                    "pushX,pushY" while hurt, else "none"
//   timerMs(obj, name)                a timer's remaining milliseconds
//   colourOf(player, index)           a player's body colour, hex
//   NAN, INF                          a NaN and an infinity
#pragma once

#include "engine/level/level_fixture.h"

#include "bindings/framework/script_type_links.h"
#include "engine/classes/npc_class.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace BindingsTestSupport {

using namespace OrvikOnline;

// Row 10 of layer 0 holds one wall, at column 10 (pixels 160..175).
inline const std::vector<std::string> kArena = {"GLEVNW01", "BOARD 10 10 1 0 AB"};

// The class "logger": its events and one function print what they got.
inline const std::vector<std::string> kLoggerClass = {
    "NPC001",
    "SHAPE 16 16",
    "CLIENTCODE",
    "function onCreated(a, b) { println(\"created \", a, \" \", b); }",
    "function onWasHit() { println(\"logger hit\"); }",
    "function onPing(a, b) { println(\"client ping \", a, \" \", b); }",
    "CLIENTCODEEND",
    "SERVERCODE",
    "function onPing(a, b) { println(\"server ping \", a, \" \", b); }",
    "SERVERCODEEND",
};

// The `npc` object's own class.
inline const char kSelfClass[] = "function onWasHit() { println(\"npc hit\"); }\n";

namespace detail {

inline std::string *g_out = nullptr;
inline std::string *g_err = nullptr;
inline std::vector<AbstractLevelEntity *> *g_sleepers = nullptr;

inline void captureOut(void *, vez_Context *, const char *bytes, size_t length)
{
    if (g_out)
        g_out->append(bytes, length);
}
inline void captureErr(void *, vez_Context *, const char *bytes, size_t length)
{
    if (g_err)
        g_err->append(bytes, length);
}

inline AdvancedLevelObject *objectArg(vez_Context *C, int index)
{
    return vez_StackSize(C) > index ? levelObjectOf(C->frameBase[index]) : nullptr;
}

inline int pushText(vez_Context *C, const std::string &text)
{
    vez_PushBytes(C, text.data(), static_cast<int>(text.size()));
    return 1;
}

inline int frame(vez_Context *)
{
    OrvikEngine *engine = OrvikEngine::current();
    engine->tick(1.0);
    engine->flushRemovedEntities();
    return 0;
}

inline int settle(vez_Context *C)
{
    for (int i = 0; i < 5; ++i)
        frame(C);
    return 0;
}

inline int awake(vez_Context *C)
{
    AdvancedLevelObject *o = objectArg(C, 0);
    const vez_Variable v = vez_MakeBool(o && o->hasFlags(ENTITY_ACTIVE));
    vez_PushVariable(C, &v);
    return 1;
}

inline int changed(vez_Context *C)
{
    AdvancedLevelObject *o = objectArg(C, 0);
    if (!o)
        return 0;
    std::string ids;
    for (const auto &[id, on] : o->changedProperties())
        if (on)
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
    o->clearChangedProperties();
    return pushText(C, ids.empty() ? "none" : ids);
}

inline int removeObject(vez_Context *C)
{
    if (AdvancedLevelObject *o = objectArg(C, 0))
        OrvikEngine::current()->removeEntity(o);
    return 0;
}

inline std::string number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

inline int hurtState(vez_Context *C)
{
    AdvancedLevelObject *o = objectArg(C, 0);
    if (!o)
        return 0;
    return pushText(C, o->hurtTimer() > 0 ? number(o->pushX()) + "," + number(o->pushY()) : "none");
}

inline int timerMs(vez_Context *C)
{
    AdvancedLevelObject *o = objectArg(C, 0);
    const char *name = "";
    if (!o || !vez_LoadArgs(C, "vs", nullptr, &name))
        return 0;
    if (!o->hasTimer(HashedString(name)))
        return pushText(C, "none");
    return pushText(C, number(o->getTimer(HashedString(name))));
}

inline int colourOf(vez_Context *C)
{
    AdvancedLevelObject *o = objectArg(C, 0);
    int64_t index = 0;
    if (!o || o->getKind() != ENTITY_KIND_PLAYER || !vez_LoadArgs(C, "vi", nullptr, &index) || index < 0 || index > 5)
        return 0;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<Player *>(o)->bodyColour(static_cast<int>(index)));
    return pushText(C, text);
}

inline void setGlobal(vez_Context *C, const char *name, const vez_Variable &value)
{
    vez_SetGlobalByName(C, name, &value);
}

}  // namespace detail

class BindingsTest : public LevelTestSupport::LevelTest {
protected:
    BindingsTest()
    {
        detail::g_out = &out;
        detail::g_err = &err;
        engine.setOffline();
        engine.initScripting();
        vez_Context *root = engine.scriptEngine();
        root->shared->output = detail::captureOut;
        root->shared->errOutput = detail::captureErr;

        auto logger = std::make_unique<NpcClass>(HashedString("logger"));
        logger->loadLines(engine, kLoggerClass);
        engine.registerNpcClass(std::move(logger));

        arena = textLevel("arena.nw", kArena);
        folder.write("side.nw", "GLEVNW01\n");
        self = addNpc(arena, engine.getInlineNpcClass(kSelfClass), 32, 32);
        other = addNpc(arena, engine.getNpcClass(HashedString("logger")), 64, 32);
        other->setName("second");
        auto player = std::make_unique<Player>(arena, 100, 100);
        local = player.get();
        EXPECT_TRUE(engine.addEntity(std::move(player), false));
        engine.localPlayer = local;
        out.clear();

        using namespace detail;
        setGlobal(root, "npc", self->scriptSelf());
        setGlobal(root, "npc2", other->scriptSelf());
        setGlobal(root, "player", local->scriptObject());
        setGlobal(root, "level", arena->scriptObject());
        const struct {
            const char *name;
            vez_CFunc function;
        } helpers[] = {{"frame", frame},
                       {"settle", settle},
                       {"awake", awake},
                       {"changed", changed},
                       {"removeObject", removeObject},
                       {"hurtState", hurtState},
                       {"timerMs", timerMs},
                       {"colourOf", colourOf}};
        for (const auto &helper : helpers)
            setGlobal(root, helper.name, vez_MakeCFunc(helper.function));
        setGlobal(root, "NAN", vez_MakeReal(std::nan("")));
        setGlobal(root, "INF", vez_MakeReal(HUGE_VAL));
    }
    ~BindingsTest() override
    {
        detail::g_out = nullptr;
        detail::g_err = nullptr;
    }

    ScriptableLevelObject *addNpc(Level *in, NpcClass *npcClass, double x, double y)
    {
        auto made = std::make_unique<ScriptableLevelObject>(in, x, y, 16, 16, npcClass);
        ScriptableLevelObject *raw = made.get();
        EXPECT_TRUE(engine.addEntity(std::move(made), false));
        return raw;
    }

    // Runs source text as the NPC; false when it did not compile.
    bool runSnippet(const std::string &source, bool clientSide = true)
    {
        vez_Context *C = engine.takeScriptContext();
        if (vez_CompileOrLoad(C, source.data(), source.size()) != VEZ_SUCCESS) {
            engine.returnScriptContext(C);
            return false;
        }
        vez_PushVariable(C, &self->scriptSelf());
        engine.callScriptWithThis(self->scriptSelf(), clientSide, C, 0);
        return true;
    }

    std::string out;
    std::string err;
    Level *arena = nullptr;
    ScriptableLevelObject *self = nullptr;
    ScriptableLevelObject *other = nullptr;
    Player *local = nullptr;
};

}  // namespace BindingsTestSupport
