// Helpers for tests of NPC classes and scripted NPCs: running a class's
// functions, reading script globals, and a working folder of the test's
// own (class files are read relative to the current folder).
#pragma once

#include "engine/classes/npc_class.h"
#include "engine/core/orvik_engine.h"
#include "core/temp_folder.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace ClassTestSupport {

using namespace OrvikOnline;

// The global as text ("null" when missing).
inline std::string globalText(OrvikEngine &engine, const char *name)
{
    vez_Context *root = engine.scriptEngine();
    vez_Variable value = vez_MakeNull();
    vez_GetGlobalByName(root, name, &value);
    ScriptValue held = ScriptValue::adopt(root, value);
    vez_Variable text = vez_MakeNull();
    vez_ToString(root, &text, &held.get());
    ScriptValue heldText = ScriptValue::adopt(root, text);
    return text.type == VT_STRING ? std::string(vez_StringBytes(text.u.s), text.u.s->length) : "";
}

// The member of a class object, with a reference (null when missing).
inline ScriptValue member(OrvikEngine &engine, const vez_Variable &object, const char *name)
{
    vez_Context *root = engine.scriptEngine();
    vez_Variable key = vez_MakeNull(), out = vez_MakeNull();
    vez_MakeString(root, &key, name, std::strlen(name));
    ScriptValue heldKey = ScriptValue::adopt(root, key);
    if (object.type == VT_NULL || vez_GetIndexQuiet(root, &object, &key, &out, 1) <= 0)
        return ScriptValue();
    return ScriptValue::adopt(root, out);
}

// Calls the class object's function without arguments on a pooled context;
// false when there is no such function.
inline bool callMember(OrvikEngine &engine, const vez_Variable &object, const char *name)
{
    ScriptValue function = member(engine, object, name);
    if (function.get().type != VT_FUNC)
        return false;
    vez_Context *C = engine.takeScriptContext();
    vez_PushVariable(C, &function.get());
    engine.callScript(C, 0);
    return true;
}

// Makes a fresh folder the current one while it lives.
class WorkingFolder {
public:
    WorkingFolder() : m_previous(std::filesystem::current_path()) { std::filesystem::current_path(m_folder.path()); }
    ~WorkingFolder() { std::filesystem::current_path(m_previous); }
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    // Writes a file under the folder, making its folders.
    void write(const std::string &relative, const std::string &bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(m_folder.file(relative)).parent_path());
        m_folder.write(relative, bytes);
    }
    const TempFolder &folder() const { return m_folder; }

private:
    TempFolder m_folder;
    std::filesystem::path m_previous;
};

} // namespace ClassTestSupport
