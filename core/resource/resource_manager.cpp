/*
 * Runs the life of every resource. acquire looks in the cache, then the in-use table, then builds
 * the resource through its registered ResourceType. release moves a resource to the cache when its
 * count reaches zero, and expireCache later frees it. The constructor starts a loader thread that
 * takes resources queued by queueForLoading, finds and loads them under the mutex, and then gives
 * back the queue's reference.
 */
#include "core/resource/resource_manager.h"

#include <SDL.h>

#include <cstdlib>

namespace OrvikOnline {

// A friend of the manager, so ResourceRef can give back its reference without reaching the private
// release.
void releaseResource(ResourceManager &manager, Resource *resource) { manager.release(resource); }

// An unset clock or random source falls back to SDL's millisecond counter and rand(), so release
// can always compute an expiry.
ResourceManager::ResourceManager(Clock clock, RandomSource random)
    : m_clock(clock ? std::move(clock) : Clock([] { return uint64_t(SDL_GetTicks64()); })),
      m_random(random ? std::move(random) : RandomSource([] { return std::rand(); }))
{
    // The semaphore starts at zero. Each post stands for one queued resource or the stop request,
    // so the loader sleeps while nothing is queued.
    m_loadSemaphore = SDL_CreateSemaphore(0);
    if (!m_loadSemaphore) {
        SDL_Log("Resource manager: %s", SDL_GetError());
        std::abort();
    }
    // A failed start is only logged. m_loaderThread then stays null, and stopLoader checks for
    // that before waiting.
    m_loaderThread = SDL_CreateThread(loaderMain, "", this);
    if (!m_loaderThread)
        SDL_Log("Resource loader thread not started: %s", SDL_GetError());
}

void ResourceManager::stopLoader()
{
    // The flag is set before the post, so the loader woken by that post sees it and returns
    // instead of taking another entry.
    m_stopLoader.store(true);
    SDL_SemPost(m_loadSemaphore);
    if (m_loaderThread)
        SDL_WaitThread(m_loaderThread, nullptr);
    m_loaderThread = nullptr;
}

ResourceManager::~ResourceManager()
{
    // The loader is stopped first so it cannot load or release a resource that is about to be
    // deleted.
    stopLoader();

    // Every resource made by the manager is in exactly one of the two
    // tables; queued and pending entries hold references on them (or on
    // objects owned elsewhere, such as world maps) and are only forgotten.
    // Destructors may release the resources they hold; from here on such
    // releases are ignored, since their target may already be gone.
    std::vector<Resource *> owned;
    {
        std::lock_guard lock(m_mutex);
        m_tearingDown = true;
        for (auto &[name, resource] : m_inUse)
            owned.push_back(resource);
        for (auto &[name, entry] : m_cache)
            owned.push_back(entry.resource);
        m_inUse.clear();
        m_cache.clear();
        m_pending.clear();
        m_loadQueue.clear();
        dropAllDownloadsLocked();
    }
    // Pointers are collected first and deleted after the tables are cleared, so a destructor that
    // calls release finds m_tearingDown set.
    for (Resource *resource : owned)
        delete resource;
    SDL_DestroySemaphore(m_loadSemaphore);
}

void ResourceManager::registerType(const HashedString &typeKey, ResourceType type)
{
    std::lock_guard lock(m_mutex);
    m_types[typeKey] = std::move(type);
}

Resource *ResourceManager::acquire(const HashedString &name, const HashedString &typeKey, bool async)
{
    std::lock_guard lock(m_mutex);

    // A cache hit revives the resource with a fresh reference and moves it back to in-use, which
    // cancels its expiry. A type mismatch returns null and changes no count.
    if (auto cached = m_cache.find(name); cached != m_cache.end()) {
        Resource *resource = cached->second.resource;
        if (resource->typeKey() != typeKey)
            return nullptr;
        addReference(resource);
        m_cache.erase(cached);
        m_inUse[name] = resource;
        return resource;
    }
    if (auto held = m_inUse.find(name); held != m_inUse.end()) {
        Resource *resource = held->second;
        if (resource->typeKey() != typeKey)
            return nullptr;
        addReference(resource);
        return resource;
    }
    if (m_missing.count(name))
        return nullptr;

    auto typeEntry = m_types.find(typeKey);
    const ResourceType *type = typeEntry != m_types.end() ? &typeEntry->second : nullptr;
    // A kind whose code has not registered it (tilesets before the tile
    // code exists) cannot load anything: no answer, and nothing is
    // remembered as missing, so the name loads once the kind is registered.
    if (!type)
        return nullptr;

    // The empty resource gets one reference for the load queue, inside queueForLoading, and one
    // for the caller. A keepForever kind gets one more. For example, a keepForever kind starts at
    // 3, drops to 2 after the loader's release, and drops to 1 when the caller's reference goes.
    // It therefore never reaches zero and never leaves in-use.
    if (async && type && type->loadsAsync && type->makeEmpty) {
        if (Resource *resource = type->makeEmpty(name).release()) {
            if (type->keepForever)
                addReference(resource);
            queueForLoading(resource);
            addReference(resource);
            m_inUse[name] = resource;
            return resource;
        }
    }

    Resource *resource = nullptr;
    std::string path;
    // loadFile runs on the caller's thread with the mutex held. A file that is found is also
    // queued for a version check.
    if (m_searchFolders.locate(name.text(), path)) {
        if (type && type->loadFile)
            resource = type->loadFile(name, path).release();
        if (!resource) {
            m_missing.insert(name);
            return nullptr;
        }
        resource->setLocalPath(path);
        resource->setLoaded(true);
        if (type->keepForever)
            addReference(resource);
        queueVersionCheck(resource);
    } else {
        // Only kinds with placeholders get an empty resource for a missing file. That resource is
        // requested from the file server when a connection is set; otherwise null is returned and
        // nothing is remembered.
        if (type && type->placeholderWhenMissing && type->makeEmpty)
            resource = type->makeEmpty(name).release();
        if (!resource)
            return nullptr;
        if (m_fileServerConnection)
            requestFromServer(resource);
    }
    addReference(resource);
    m_inUse[name] = resource;
    return resource;
}

void ResourceManager::release(Resource *resource)
{
    if (!resource)
        return;
    std::lock_guard lock(m_mutex);
    if (m_tearingDown)
        return;
    // A count already at zero stays at zero instead of going negative.
    if (resource->m_references.load() > 0)
        --resource->m_references;
    if (resource->m_references.load() != 0)
        return;
    auto held = m_inUse.find(resource->name());
    // Another object under a colliding hash, or one the manager does not
    // hold (a world map), is left alone.
    if (held == m_inUse.end() || held->second != resource)
        return;
    // The delay is 10000 ms plus 0 to 1999 from the random source. For example, rand 12345 gives
    // 10000 + 345 = 10345 ms after now.
    uint64_t delay = 10000 + uint64_t(m_random() % 2000);
    m_cache[resource->name()] = CacheEntry{resource, m_clock() + delay};
    m_inUse.erase(held);
}

void ResourceManager::expireCache()
{
    std::lock_guard lock(m_mutex);
    const uint64_t now = m_clock();
    std::vector<Resource *> expired;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        // The comparison is strict, so an entry whose expiry equals now survives until a later
        // tick.
        if (it->second.expiry < now) {
            expired.push_back(it->second.resource);
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
    // Freed only after the walk: a destructor may release the resources it
    // holds, which puts them into the cache.
    for (Resource *resource : expired)
        delete resource;
}

void ResourceManager::queueForLoading(Resource *resource)
{
    addReference(resource);
    m_loadQueue.push_back(resource);
    // The length is kept in an atomic so loadQueueLength and loaderIdle can read it without the
    // mutex.
    ++m_loadQueueLength;
    SDL_SemPost(m_loadSemaphore);
}

int ResourceManager::loaderMain(void *manager)
{
    static_cast<ResourceManager *>(manager)->runLoader();
    return 0;
}

void ResourceManager::runLoader()
{
    for (;;) {
        SDL_SemWait(m_loadSemaphore);
        if (m_stopLoader.load())
            return;
        Resource *resource = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // A post with nothing queued, such as after the destructor cleared the queue, just
            // loops back to waiting.
            if (m_loadQueue.empty())
                continue;
            resource = m_loadQueue.front();
            m_loadQueue.pop_front();
            // The working flag is set before the length drops, so loaderIdle cannot see both at
            // rest while this resource is being taken.
            m_loaderWorking.store(true);
            --m_loadQueueLength;

            // A resource queued before its file was known looks it up now, in the search folders
            // as they are at this moment.
            if (resource->localPath().empty()) {
                std::string path;
                if (m_searchFolders.locate(resource->name().text(), path))
                    resource->setLocalPath(path);
            }
            if (!resource->localPath().empty()) {
                // load runs with the mutex held, so any main-thread call into the manager waits
                // until it returns.
                resource->load();
                resource->setLoaded(true);
                queueVersionCheck(resource);
            } else if (m_fileServerConnection) {
                requestFromServer(resource);
            }
        }
        // The queue's reference is given back after the lock is dropped. If it was the last
        // reference, the resource moves to the cache.
        release(resource);
        m_loaderWorking.store(false);
    }
}

// Unlike setBaseDirectoryAndRescan, only the path changes: no folder is created, and the search
// folders and transfers are left as they are.
void ResourceManager::setBaseDirectory(const std::string &folder)
{
    std::lock_guard lock(m_mutex);
    m_baseDirectory = folder;
    if (m_baseDirectory.empty() || m_baseDirectory.back() != '/')
        m_baseDirectory += '/';
}

std::string ResourceManager::baseDirectory() const
{
    std::lock_guard lock(m_mutex);
    return m_baseDirectory;
}

void ResourceManager::addSearchFolder(const std::string &folder)
{
    std::lock_guard lock(m_mutex);
    m_searchFolders.add(folder);
}

void ResourceManager::scanFolderTree(const std::string &folder)
{
    std::lock_guard lock(m_mutex);
    m_searchFolders.addTree(folder);
}

std::vector<std::string> ResourceManager::searchFolders() const
{
    std::lock_guard lock(m_mutex);
    return m_searchFolders.paths();
}

bool ResourceManager::locateFile(const std::string &name, std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_searchFolders.locate(name, path);
}

size_t ResourceManager::inUseCount() const
{
    std::lock_guard lock(m_mutex);
    return m_inUse.size();
}

size_t ResourceManager::cachedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_cache.size();
}

bool ResourceManager::isMissing(const HashedString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_missing.count(name) != 0;
}

} // namespace OrvikOnline
