// The engine's registry of levels: levels are made by name, read from disk
// under local authority, and kept for the life of the engine.
#include "engine/core/orvik_engine.h"

#include "core/resource/safe_file_name.h"
#include "engine/level/level.h"

#include <algorithm>
#include <cstdio>

namespace OrvikOnline {

namespace {

// The file of a level name in the search folders, or an empty path. Names
// come from level files and the server: one that could reach outside the
// search folders is never looked for.
std::string locateLevelFile(ResourceManager &resources, const HashedString &name)
{
    std::string path;
    if (!isSafeFileName(name.text()) || !resources.locateFile(name.text(), path))
        return std::string();
    return path;
}

}  // namespace

Level *OrvikEngine::getLevel(const HashedString &name, const std::string &path, bool load)
{
    auto it = m_levels.find(name.hash());
    if (it != m_levels.end()) {
        Level *level = it->second.level.get();
        requestLevelLoad(level);
        return level;
    }
    Level *level = new Level(0, 0, name);
    m_levels.emplace(name.hash(), LevelEntry{name, makeOpaqueOwner(level)});
    if (!load)
        return level;

    const std::string file = path.empty() ? locateLevelFile(m_resources, name) : path;
    std::printf("PATH: %s\n", file.c_str());
    level->setFilePath(file);
    level->load();
    if (level->loadState() == LEVEL_LOADED) {
        // Every way a level becomes loaded goes through the hook, so the
        // client binds tile animations to the start level too.
        onLevelLoaded(level);
        level->spawnFileNpcs();
        level->setLoadState(LEVEL_ACTIVE);
    }
    return level;
}

uint64_t OrvikEngine::levelArea() const
{
    uint64_t area = 0;
    for (const auto &[hash, entry] : m_levels)
        area += uint64_t(std::max(entry.level->getWidth(), 0)) * uint64_t(std::max(entry.level->getHeight(), 0));
    return area;
}

void OrvikEngine::requestLevelLoad(Level *level)
{
    if (!hasLocalAuthority())
        return;
    if (level->loadState() == LEVEL_NEW) {
        const std::string file = locateLevelFile(m_resources, level->name());
        if (!file.empty())
            level->setFilePath(file);
        level->load();
    }
    if (level->loadState() == LEVEL_LOADED) {
        onLevelLoaded(level);
        level->spawnFileNpcs();
        level->setLoadState(LEVEL_ACTIVE);
    }
}

}  // namespace OrvikOnline
