// Shared helpers of the resource manager tests: a small resource type whose
// file is plain text (text starting with "BAD" does not decode), a temporary
// folder, and a manager on a hand-driven clock.
#pragma once

#include "core/resource/resource.h"
#include "core/resource/resource_manager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace ResourceTestSupport {

using OrvikOnline::HashedString;
using OrvikOnline::Resource;
using OrvikOnline::ResourceManager;
using OrvikOnline::ResourceRef;
using OrvikOnline::ResourceType;

// Counters shared by every test in the process: how many TextResource objects exist now, and how
// many were ever made. The second gives each resource its serial.
inline std::atomic<int> liveTextResources{0};
inline std::atomic<int> textResourcesMade{0};

// Reads the whole file as bytes. Returns false if the file cannot be opened, or if its text starts
// with "BAD"; in that case text is still filled.
inline bool readText(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return text.rfind("BAD", 0) != 0;
}

// A resource holding one text. The loader thread stages new text in load(), and the reading thread
// takes it over on its next text() call, both under m_stageMutex, so after construction m_text is
// written only inside text().
class TextResource : public Resource {
public:
    TextResource(const HashedString &name, const HashedString &key, std::string text = {})
        : Resource(name), m_key(key), m_text(std::move(text)), m_serial(++textResourcesMade)
    {
        ++liveTextResources;
    }
    ~TextResource() override { --liveTextResources; }

    const HashedString &typeKey() const override { return m_key; }

    // Loader thread: stage the new text; the reader adopts it.
    void load() override
    {
        std::string text;
        // A failed or BAD read leaves both the staged and the current text as they were.
        if (!readText(localPath(), text))
            return;
        std::lock_guard<std::mutex> lock(m_stageMutex);
        m_staged = std::move(text);
        m_hasStaged = true;
    }

    std::string text()
    {
        std::lock_guard<std::mutex> lock(m_stageMutex);
        if (m_hasStaged) {
            m_text = std::move(m_staged);
            m_hasStaged = false;
        }
        // The text is returned by value, so the caller's string does not change under a later
        // adoption.
        return m_text;
    }

    int serial() const { return m_serial; }

private:
    HashedString m_key;
    std::mutex m_stageMutex;
    std::string m_text, m_staged;
    bool m_hasStaged = false;
    int m_serial;
};

inline const HashedString TEXT_KEY("text");          // async, placeholders for missing files
inline const HashedString NOTE_KEY("note");          // sync only, no placeholders
inline const HashedString KEEP_KEY("kept");          // like TEXT_KEY, kept forever (as sounds are)
inline const HashedString UNKNOWN_KEY("unregistered");

// The empty instance has no text, and the file loader returns nullptr when readText fails; the
// three flags are copied into the type as given.
inline ResourceType textType(const HashedString &key, bool async, bool placeholders, bool keep)
{
    ResourceType type;
    type.makeEmpty = [key](const HashedString &name) -> std::unique_ptr<Resource> {
        return std::make_unique<TextResource>(name, key);
    };
    type.loadFile = [key](const HashedString &name, const std::string &path) -> std::unique_ptr<Resource> {
        std::string text;
        if (!readText(path, text))
            return nullptr;
        return std::make_unique<TextResource>(name, key, text);
    };
    type.loadsAsync = async;
    type.placeholderWhenMissing = placeholders;
    type.keepForever = keep;
    return type;
}

inline void registerTestTypes(ResourceManager &manager)
{
    manager.registerType(TEXT_KEY, textType(TEXT_KEY, true, true, false));
    manager.registerType(NOTE_KEY, textType(NOTE_KEY, false, false, false));
    manager.registerType(KEEP_KEY, textType(KEEP_KEY, true, true, true));
}

inline TextResource *asText(const ResourceRef<Resource> &resource)
{
    // The cast is unchecked: every registered type makes TextResource objects, so the resource
    // must come from one of them.
    return static_cast<TextResource *>(resource.get());
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so it needs the
        // writable pattern.data().
        std::string pattern = (std::filesystem::temp_directory_path() / "orvik-res-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, error);
    }
    const std::string &path() const { return m_path; }
    std::string operator/(const std::string &name) const { return m_path + "/" + name; }

    void write(const std::string &name, const std::string &text) const
    {
        // Parent folders are made first, so names may contain subfolders.
        std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
        std::ofstream(*this / name, std::ios::binary) << text;
    }

private:
    std::string m_path;
};

inline std::string fileText(const std::string &path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Waits (bounded) until the loader thread has nothing queued or in hand.
inline bool waitForLoader(const ResourceManager &manager)
{
    // At most 20000 polls 1 ms apart, about 20 seconds, before giving up with false.
    for (int i = 0; i < 20000; ++i) {
        if (manager.loaderIdle())
            return true;
        SDL_Delay(1);
    }
    return false;
}

// A manager searching one temporary folder, on a clock the test moves.
class ManagerFixture : public ::testing::Test {
protected:
    ManagerFixture()
        : manager([this] { return now.load(); }, [this] { return randomValue.load(); })
    {
        registerTestTypes(manager);
        // The temporary folder is both the base directory and the only search folder, so files
        // written with folder.write are found by name.
        manager.setBaseDirectory(folder.path());
        manager.addSearchFolder(folder.path());
    }

    TemporaryFolder folder;
    std::atomic<uint64_t> now{1000};
    std::atomic<int> randomValue{0};
    ResourceManager manager;
};

} // namespace ResourceTestSupport
