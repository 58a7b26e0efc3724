// An NPC class: what every scripted NPC and weapon is an instance of.
//
// A class has a name, an image (optionally only a part of it), a shape, a
// weapon name and two class objects made by running its code: one for the
// client side and one for the server side of its NPCs. Their members are
// the NPCs' event functions and class members.
//
// Classes come from class files ("./world/npcs/" + name + ".npc", read under
// local authority), from the inline code of level NPC records, and from the
// server as byte code. All of that is outside code: it is compiled and run
// with the script engine's untrusted-code setting on (outside_code.h), and
// a class name is pasted into source text or a path only when it is an
// identifier (isClassName).
//
// Class code is wrapped as "class NAME {" + code + "} return NAME;", run on
// a pooled context, and the class object is taken from the script global
// NAME, which is then set to null so that class names do not stay in the
// global environment. A class whose code does not compile or run keeps a
// null class object on that side: its NPCs have no event functions there.
//
// Classes are owned by the engine's registry; the class objects hold one
// reference each, through the root context. An object made with a class
// counts its use of it (NpcClassUse): a class that a later one of its name
// replaced lives while any object uses it, and no longer than the engine.
// Main thread only.
#pragma once

#include "core/util/hashed_string.h"
#include "engine/script/script_value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace OrvikOnline {

class OrvikEngine;
struct NpcClassFile;

// Which class object a piece of class code makes.
enum class ClassSide { Client, Server };

// True for a name made of ASCII letters, digits and '_', not starting with
// a digit, at most 255 bytes (what the server's class message can carry).
bool isClassName(const std::string &name);

class NpcClass {
public:
    // Where class files are read from, relative to the current folder.
    static constexpr const char *kClassFolder = "./world/npcs/";
    static constexpr const char *kClassFileExtension = ".npc";
    // Class files beyond this size are refused unread.
    static constexpr int64_t kMaxClassFileSize = 16 * 1024 * 1024;

    explicit NpcClass(const HashedString &name);
    NpcClass(const NpcClass &) = delete;
    NpcClass &operator=(const NpcClass &) = delete;

    const HashedString &name() const { return m_name; }

    // --- Image, shape and weapon name ---
    void setImageShape(int32_t x, int32_t y, int32_t width, int32_t height);
    bool hasImageShape() const { return m_hasImageShape; }
    const int32_t *imageShape() const { return m_imageShape; }
    const std::string &image() const { return m_image; }
    void setImage(const std::string &image) { m_image = image; }
    const std::string &weaponName() const { return m_weaponName; }
    void setWeaponName(const std::string &name) { m_weaponName = name; }
    // -1 while unset.
    int32_t shapeWidth() const { return m_shapeWidth; }
    int32_t shapeHeight() const { return m_shapeHeight; }
    void setShape(int32_t width, int32_t height);

    // --- Code ---
    // Reads the class file of the class's name and applies it (compiling
    // and running its code). False, changing nothing, when the name is no
    // identifier, the file cannot be read or is too large, or its first
    // line is not the header; true otherwise, whatever the code did.
    bool load(OrvikEngine &engine);
    // The same for lines already read.
    bool loadLines(OrvikEngine &engine, const std::vector<std::string> &lines);
    // Wraps and compiles client code into the client byte code, and runs it
    // when `run`. False when the name is no identifier, the code does not
    // compile, or it ran and failed.
    bool compileClientCode(OrvikEngine &engine, const std::string &code, bool run);
    // The same for server code, which is always run.
    bool compileServerCode(OrvikEngine &engine, const std::string &code);
    // Loads byte code (checked by the byte-code verifier) or source, runs
    // it and takes the class object of the class's name for that side.
    // False when it does not load, returns no value or defines no such
    // global.
    bool runByteCode(ClassSide side, OrvikEngine &engine, const char *bytes, size_t size);

    const std::vector<char> &clientByteCode() const { return m_clientByteCode; }
    const std::vector<char> &serverByteCode() const { return m_serverByteCode; }
    // Null until that side's code has run.
    const vez_Variable &clientClass() const { return m_clientClass.get(); }
    const vez_Variable &serverClass() const { return m_serverClass.get(); }
    const vez_Variable &classObject(ClassSide side) const
    {
        return side == ClassSide::Client ? clientClass() : serverClass();
    }

    // The class file's path for a class name (an identifier).
    static std::string classFilePath(const std::string &name);

    // How many objects use the class now (NpcClassUse).
    size_t uses() const { return m_uses; }

private:
    friend class NpcClassUse;

    void apply(OrvikEngine &engine, const NpcClassFile &file);
    bool compileCode(OrvikEngine &engine, ClassSide side, const std::string &code, bool run);

    HashedString m_name;
    bool m_hasImageShape = false;
    std::string m_image;
    std::string m_weaponName;
    int32_t m_imageShape[4] = {};
    int32_t m_shapeWidth = -1;
    int32_t m_shapeHeight = -1;
    std::vector<char> m_clientByteCode;
    std::vector<char> m_serverByteCode;
    ScriptValue m_clientClass;
    ScriptValue m_serverClass;
    size_t m_uses = 0;
};

// One object's use of its class, counted on the class while it stands (or
// none). The class must outlive it: the engine deletes its objects before
// its classes.
class NpcClassUse {
public:
    NpcClassUse() = default;
    explicit NpcClassUse(NpcClass *npcClass) : m_class(npcClass)
    {
        if (m_class)
            ++m_class->m_uses;
    }
    NpcClassUse(NpcClassUse &&other) noexcept : m_class(std::exchange(other.m_class, nullptr)) {}
    NpcClassUse &operator=(NpcClassUse &&other) noexcept
    {
        if (this != &other) {
            release();
            m_class = std::exchange(other.m_class, nullptr);
        }
        return *this;
    }
    NpcClassUse(const NpcClassUse &) = delete;
    NpcClassUse &operator=(const NpcClassUse &) = delete;
    ~NpcClassUse() { release(); }

    NpcClass *get() const { return m_class; }
    NpcClass *operator->() const { return m_class; }
    explicit operator bool() const { return m_class != nullptr; }

private:
    void release()
    {
        if (m_class)
            --m_class->m_uses;
        m_class = nullptr;
    }

    NpcClass *m_class = nullptr;
};

} // namespace OrvikOnline
