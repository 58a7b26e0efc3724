// A named, reference-counted thing whose data comes from a file: an image,
// a gani animation, a sound, a tileset or a world map.
//
// Users never delete a Resource: they hold it through a ResourceRef
// (resource_ref.h), which gives its reference back when it goes, and treat
// a resource that has not loaded yet as empty. A kind asked for by type
// (ResourceManager::get<T>) names its key as a static resourceTypeKey(),
// which typeKey() returns too. The reference count and the local path
// are changed only under the manager's mutex.
//
// load() may run on the loader thread while the main thread uses the
// resource, so a subclass's load() never replaces data in place: it stages
// the new data under a lock of its own and the main thread adopts it the
// next time it reads the data (see Sound::chunk). The loaded and busy flags
// are atomic so that any thread may read them.
#pragma once

#include "core/util/hashed_string.h"

#include <atomic>
#include <string>

namespace OrvikOnline {

class ResourceManager;

class Resource {
public:
    explicit Resource(const HashedString &name) : m_name(name) {}
    virtual ~Resource() = default;
    Resource(const Resource &) = delete;
    Resource &operator=(const Resource &) = delete;

    // (Re)reads the file at the local path. Does nothing here.
    virtual void load() {}
    // The class's type key (HS_IMAGE, HS_SOUND, ...).
    virtual const HashedString &typeKey() const = 0;

    const HashedString &name() const { return m_name; }
    int referenceCount() const { return m_references.load(); }

    bool isLoaded() const { return m_loaded.load(); }
    void setLoaded(bool loaded) { m_loaded.store(loaded); }
    // Set by an image while its surface or texture is being replaced.
    bool isBusy() const { return m_busy.load(); }
    void setBusy(bool busy) { m_busy.store(busy); }

    // The path through which the file was found; empty until then.
    // Read and written under the manager's mutex once the resource is shared.
    const std::string &localPath() const { return m_localPath; }
    void setLocalPath(const std::string &path) { m_localPath = path; }

private:
    friend class ResourceManager;

    std::atomic<int> m_references{0};
    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_busy{false};
    HashedString m_name;
    std::string m_localPath;
};

} // namespace OrvikOnline
