// Turning the NPC records of a level file into scripted NPCs when the level
// becomes active, then the level-init game event.
#include "engine/classes/npc_class_registry.h"
#include "engine/classes/outside_code.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"

#include <cstdio>

namespace OrvikOnline {

namespace {

// Object markers: the rest of the first line names the class and the
// constructor arguments, as a script expression list.
constexpr const char *kMarkers[] = {"//localObject", "//object"};

// Evaluates the marker line of `code` on a pooled context: the class name
// and the constructor arguments, or false (the record stays as it was).
bool evaluateMarker(OrvikEngine &engine, const std::string &code, std::string &className,
                    std::vector<ScriptValue> &args)
{
    size_t markerLength = 0;
    for (const char *marker : kMarkers)
        if (code.rfind(marker, 0) == 0) {
            markerLength = std::char_traits<char>::length(marker);
            break;
        }
    if (markerLength == 0)
        return false;
    const size_t end = code.find('\n');
    const std::string rest = code.substr(markerLength, end == std::string::npos ? std::string::npos : end - markerLength);
    const std::string source = "return " + rest + ";";

    distrustOutsideCode(engine.scriptEngine());
    vez_Context *C = engine.takeScriptContext();
    bool evaluated = false;
    if (vez_CompileOrLoad(C, source.data(), source.size()) == VEZ_SUCCESS) {
        const int base = vez_AbsTop(C) - 1;
        ScriptRun run(engine.scriptReentry(), C, scriptCallee(C, 0, 0));
        const int results = run.admitted() ? vez_XFCall(C, 0, 0) : 0;
        // A marker that pauses is no marker: its context is dropped unused.
        if (results > 0 && !(C->flags & VEZ_CTX_PAUSED) && vez_AbsTop(C) >= base + results) {
            vez_Context *root = engine.scriptEngine();
            const vez_Variable *values = C->stackBase + base;
            vez_Variable name = vez_MakeNull();
            vez_ToString(root, &name, &values[0]);
            ScriptValue heldName = ScriptValue::adopt(root, name);
            if (name.type == VT_STRING) {
                className.assign(vez_StringBytes(name.u.s), name.u.s->length);
                for (int i = 1; i < results; ++i)
                    args.emplace_back(root, values[i]);
                evaluated = true;
            }
        }
    }
    engine.returnScriptContext(C);
    return evaluated;
}

bool contains(const std::string &text, const char *word)
{
    return text.find(word) != std::string::npos;
}

void spawnRecord(OrvikEngine &engine, Level &level, LevelNpcRecord &record)
{
    std::vector<ScriptValue> args;
    std::string markerClass;
    if (evaluateMarker(engine, record.code, markerClass, args)) {
        record.className = markerClass;
        record.hasNamedClass = true;
    }
    NpcClass *npcClass =
        record.hasNamedClass ? engine.getNpcClass(HashedString(record.className)) : engine.getInlineNpcClass(record.code);
    // A class that cannot be had (no class file offline, not sent online)
    // drops the record, the same way on both roads.
    if (!npcClass || isMissingNpcClass(engine, npcClass)) {
        std::printf("LEVEL %s: no NPC class \"%s\"; NPC dropped\n", level.name().c_str(), record.className.c_str());
        return;
    }
    if (record.imageName.empty())
        record.imageName = npcClass->image();
    if (npcClass->shapeWidth() != -1)
        record.width = npcClass->shapeWidth();
    if (npcClass->shapeHeight() != -1)
        record.height = npcClass->shapeHeight();

    auto npc = std::make_unique<ScriptableLevelObject>(&level, level.getX() + record.x, level.getY() + record.y,
                                                       record.width, record.height, npcClass);
    std::vector<vez_Variable> values;
    for (const ScriptValue &arg : args)
        values.push_back(arg.get());
    npc->setConstructorArgs(values);
    npc->setImageName(record.imageName);
    if (record.className.empty()) {
        if (record.imageName.empty() || contains(record.code, "dontblock"))
            npc->setSolid(false);
        if (contains(record.code, "drawoverplayer") || contains(record.code, "drawaslight"))
            npc->setDepthOffset(0.9);
        if (record.imageName.rfind("light", 0) == 0)
            npc->setLightEnabled(true);
    }
    engine.addEntity(std::move(npc), false);
}

} // namespace

bool ScriptableLevelObject::spawnLevelNpcs(Level &level)
{
    OrvikEngine *engine = OrvikEngine::current();
    if (!engine)
        return false;
    // Taken first: spawning may read further levels, and NPC scripts may
    // reach this one.
    std::vector<LevelNpcRecord> records = std::move(level.npcRecords());
    level.npcRecords().clear();
    for (LevelNpcRecord &record : records)
        spawnRecord(*engine, level, record);
    const vez_Variable levelObject = level.scriptObject();
    return engine->fireGameEvent(GAME_EVENT_LEVEL_INIT, 1, &levelObject);
}

} // namespace OrvikOnline
