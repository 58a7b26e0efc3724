// The engine's registry of world maps: made by name, read from the search
// folders or asked of the file server, and kept for the life of the engine
// (a map whose read failed and that nothing waits for is the exception).
#include "engine/core/orvik_engine.h"

#include "core/resource/safe_file_name.h"
#include "engine/world/overworld.h"

#include <vector>

namespace OrvikOnline {

Overworld *OrvikEngine::findOverworld(const HashedString &name) const
{
    auto it = m_overworlds.find(name.hash());
    return it == m_overworlds.end() ? nullptr : it->second.overworld.get();
}

Overworld *OrvikEngine::getOverworld(const HashedString &name, const std::string &path)
{
    if (Overworld *known = findOverworld(name))
        return known;
    auto *world = new Overworld(name);
    m_overworlds.emplace(name.hash(), OverworldEntry{name, makeOpaqueOwner(world)});

    std::string file = path;
    if (file.empty()) {
        // Names come from the server and from scripts: one that could reach
        // outside the search folders is neither looked for nor requested.
        if (isSafeFileName(name.text()) && m_resources.locateFile(name.text(), file)) {
            {
                auto lock = m_resources.lock();
                world->setLocalPath(file);
            }
            m_resources.queueVersionCheck(world);
        } else {
            file.clear();
            m_resources.requestFromServer(world);
        }
    }
    if (file.empty() || world->loadGmap(file))
        return world;

    // The read failed. While the resource manager holds the map (waiting
    // for the file server's copy) it stays, to be filled on delivery;
    // otherwise it is forgotten, and a later request starts again.
    auto lock = m_resources.lock();
    if (world->referenceCount() > 0)
        return world;
    m_overworlds.erase(name.hash());
    return nullptr;
}

void OrvikEngine::readArrivedOverworlds()
{
    // Reading runs level code and scripts, which may register more world
    // maps: the registry is not walked while a map is read.
    std::vector<Overworld *> arrived;
    for (auto &[hash, entry] : m_overworlds)
        if (entry.overworld->hasArrivedFile())
            arrived.push_back(entry.overworld.get());
    for (Overworld *world : arrived)
        world->readArrivedFile();
}

}  // namespace OrvikOnline
