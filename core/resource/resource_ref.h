// One counted reference on a resource, given back to its manager when the
// reference is destroyed, reset or assigned over.
//
// Made only by ResourceManager::get (and moved on from there). Move-only: a
// copy would be a second release. A default-made or moved-from reference
// holds nothing and releases nothing; `if (ref)` tells the two apart.
//
// The manager must outlive every reference it handed out (the engine's
// lives as long as the process). A reference is used by one thread at a
// time; releasing takes the manager's mutex, so it may be dropped on any
// thread, including inside Resource::load or a resource's destructor.
//
//     ResourceRef<Image> image = manager.get<Image>(name, true);
//     if (image) queue.pushImage(image.get(), x, y, depth); // released with `image`
#pragma once

#include "core/resource/resource.h"

#include <type_traits>
#include <utility>

namespace OrvikOnline {

class ResourceManager;

// Gives one reference back (ResourceManager::release).
void releaseResource(ResourceManager &manager, Resource *resource);

template <class T>
class ResourceRef {
public:
    ResourceRef() = default;
    ~ResourceRef() { reset(); }

    ResourceRef(ResourceRef &&other) noexcept
        : m_manager(other.m_manager), m_resource(std::exchange(other.m_resource, nullptr))
    {
    }
    // A reference on a derived type becomes one on its base (Image -> Resource).
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    ResourceRef(ResourceRef<U> &&other) noexcept
        : m_manager(other.m_manager), m_resource(std::exchange(other.m_resource, nullptr))
    {
    }
    ResourceRef &operator=(ResourceRef &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_manager = other.m_manager;
            m_resource = std::exchange(other.m_resource, nullptr);
        }
        return *this;
    }
    ResourceRef(const ResourceRef &) = delete;
    ResourceRef &operator=(const ResourceRef &) = delete;

    // Gives the reference back now; the reference then holds nothing.
    void reset()
    {
        if (Resource *resource = std::exchange(m_resource, nullptr))
            releaseResource(*m_manager, resource);
    }

    // Valid while this reference holds it.
    T *get() const { return static_cast<T *>(m_resource); }
    T *operator->() const { return get(); }
    T &operator*() const { return *get(); }
    explicit operator bool() const { return m_resource != nullptr; }

private:
    friend class ResourceManager;
    template <class U>
    friend class ResourceRef;

    // Takes over one reference the manager counted for the caller.
    ResourceRef(ResourceManager &manager, Resource *resource) : m_manager(&manager), m_resource(resource) {}

    ResourceManager *m_manager = nullptr;
    // Kept as the base so that a holder only needs Resource complete to be
    // destroyed; get() casts, which the type key check made safe.
    Resource *m_resource = nullptr;
};

} // namespace OrvikOnline
