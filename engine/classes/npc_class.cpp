/*
 * Loads NPC classes and turns their code into class objects. load checks the name and the file's
 * size and reads its lines; loadLines parses them with readNpcClassFile, and apply copies the
 * fields that were set and passes each code block to compileClientCode or compileServerCode.
 * compileCode wraps the code in a class declaration and compiles it on a pooled script context
 * into that side's byte code. When asked, it hands the byte code to runByteCode, which runs it and
 * takes the class object from the script global named after the class. Both compileCode and
 * runByteCode first check the name and turn on the untrusted-code setting.
 */
#include "engine/classes/npc_class.h"

#include "core/util/text_utils.h"
#include "engine/classes/npc_class_file.h"
#include "engine/classes/outside_code.h"
#include "engine/core/orvik_engine.h"

#include <sys/stat.h>

#include <cstdio>

namespace OrvikOnline {

namespace {

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// The name as it may appear in a diagnostic line: printable ASCII, cut.
std::string printable(const std::string &text)
{
    std::string out;
    // Only the first 64 bytes are shown, and bytes outside 32..126 are printed as '?'.
    for (char c : text.substr(0, 64))
        out += (c >= 32 && c < 127) ? c : '?';
    return out;
}

// A name that is no identifier never reaches source text or a path.
bool acceptName(const std::string &name)
{
    if (isClassName(name))
        return true;
    std::printf("NPC CLASS: refused class name \"%s\" (not an identifier)\n", printable(name).c_str());
    return false;
}

} // namespace

bool isClassName(const std::string &name)
{
    // The empty test comes first, so name[0] is read only when it exists; 255 bytes is the longest
    // name accepted.
    if (name.empty() || name.size() > 255 || !isNameStart(name[0]))
        return false;
    for (char c : name)
        if (!isNameChar(c))
            return false;
    return true;
}

NpcClass::NpcClass(const HashedString &name) : m_name(name) {}

void NpcClass::setImageShape(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_imageShape[0] = x;
    m_imageShape[1] = y;
    m_imageShape[2] = width;
    m_imageShape[3] = height;
    m_hasImageShape = true;
}

void NpcClass::setShape(int32_t width, int32_t height)
{
    m_shapeWidth = width;
    m_shapeHeight = height;
}

std::string NpcClass::classFilePath(const std::string &name)
{
    return std::string(kClassFolder) + name + kClassFileExtension;
}

bool NpcClass::load(OrvikEngine &engine)
{
    if (!acceptName(m_name.text()))
        return false;
    const std::string path = classFilePath(m_name.text());
    struct stat info;
    // If stat fails, the size test is skipped and readTextLines reports that the file cannot be
    // opened.
    if (stat(path.c_str(), &info) == 0 && info.st_size > kMaxClassFileSize) {
        std::printf("NPC CLASS: %s is larger than %lld bytes; not read\n", path.c_str(),
                    static_cast<long long>(kMaxClassFileSize));
        return false;
    }
    std::vector<std::string> lines;
    if (!readTextLines(path, lines))
        return false;
    return loadLines(engine, lines);
}

bool NpcClass::loadLines(OrvikEngine &engine, const std::vector<std::string> &lines)
{
    NpcClassFile file;
    if (!readNpcClassFile(lines, file))
        return false;
    apply(engine, file);
    return true;
}

void NpcClass::apply(OrvikEngine &engine, const NpcClassFile &file)
{
    if (file.hasImage)
        m_image = file.image;
    if (file.hasWeaponName)
        m_weaponName = file.weaponName;
    if (file.hasImageShape)
        setImageShape(file.imageShape[0], file.imageShape[1], file.imageShape[2], file.imageShape[3]);
    if (file.hasShape)
        setShape(file.shapeWidth, file.shapeHeight);
    for (const NpcClassFile::CodeBlock &block : file.code) {
        // Client code runs only when this engine is not the server, but it is compiled either way,
        // so clientByteCode holds it. The results of both compiles are ignored.
        if (block.side == NpcClassFile::Side::Client)
            compileClientCode(engine, block.code, !engine.isServer());
        else
            compileServerCode(engine, block.code);
    }
}

bool NpcClass::compileClientCode(OrvikEngine &engine, const std::string &code, bool run)
{
    return compileCode(engine, ClassSide::Client, code, run);
}

bool NpcClass::compileServerCode(OrvikEngine &engine, const std::string &code)
{
    return compileCode(engine, ClassSide::Server, code, true);
}

bool NpcClass::compileCode(OrvikEngine &engine, ClassSide side, const std::string &code, bool run)
{
    const std::string &name = m_name.text();
    if (!acceptName(name))
        return false;
    distrustOutsideCode(engine.scriptEngine());
    // The line feed ends a line comment that closes the code (JSON levels
    // carry code without a final line feed), which would else swallow the
    // class's closing brace.
    const std::string source = "class " + name + " {" + code + "\n} return " + name + ";";
    // A reference to the member: a successful compile replaces that side's stored byte code, and a
    // failed one leaves it as it was.
    std::vector<char> &byteCode = side == ClassSide::Client ? m_clientByteCode : m_serverByteCode;
    vez_Context *C = engine.takeScriptContext();
    char *bytes = nullptr;
    uint64_t size = 0;
    const int status = vez_CompileToByteCode(C, source.data(), source.size(), &bytes, &size);
    if (status == VEZ_SUCCESS)
        byteCode.assign(bytes, bytes + size);
    // bytes is freed on both paths, after it has been copied, and the context goes back to the
    // pool before any run.
    vez_Free(C, bytes);
    engine.returnScriptContext(C);
    if (status != VEZ_SUCCESS)
        return false;
    if (!run)
        return true;
    // Runs the stored copy, since bytes was freed above.
    return runByteCode(side, engine, byteCode.data(), byteCode.size());
}

bool NpcClass::runByteCode(ClassSide side, OrvikEngine &engine, const char *bytes, size_t size)
{
    const std::string &name = m_name.text();
    if (!acceptName(name))
        return false;
    distrustOutsideCode(engine.scriptEngine());
    vez_Context *C = engine.takeScriptContext();
    if (vez_CompileOrLoad(C, bytes, size) != VEZ_SUCCESS) {
        engine.returnScriptContext(C);
        return false;
    }
    // A pooled context, never the root: the call gives it back by itself.
    const bool returned = engine.callScript(C, 0);

    vez_Context *root = engine.scriptEngine();
    vez_Variable classObject = vez_MakeNull();
    // The class statement leaves the class as a global of the root context, so it is read from
    // there and not from the call's return value.
    const bool defined = vez_GetGlobalByName(root, name.c_str(), &classObject) != 0;
    ScriptValue held = ScriptValue::adopt(root, classObject);
    const vez_Variable null = vez_MakeNull();
    // The global is cleared whenever it was defined, even after a failed run, so no class name
    // stays global.
    if (defined)
        vez_SetGlobalByName(root, name.c_str(), &null);
    // On failure the side's class object keeps its earlier value.
    if (!returned || !defined || held.isNull())
        return false;
    (side == ClassSide::Client ? m_clientClass : m_serverClass) = std::move(held);
    return true;
}

} // namespace OrvikOnline
