// A picture resource: a decoded surface in memory and, made from it on the
// main thread when first drawn, a texture on the renderer.
//
// Threads: the loader thread only decodes. Image::load hands the new surface
// over in a pending slot under a per-image lock; the main thread adopts it
// in getTexture/getSurface, frees the old surface and remakes the texture.
// Textures are made, used and destroyed on the main thread alone. The busy
// flag marks an image whose surface or texture the main thread is changing;
// draws skip such an image.
#pragma once

#include "core/util/hashed_string.h"
#include "core/resource/resource.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace OrvikOnline {

// The SDL renderer every image texture is made on; the first renderer
// created sets it.
extern SDL_Renderer *textureRenderer;

class ResourceManager;

class Image : public Resource {
public:
    // Takes ownership of `surface` (may be null: an empty placeholder). With
    // createTexture the texture is made at once (main thread only).
    Image(const HashedString &name, SDL_Surface *surface, bool createTexture, const std::string &localPath);
    ~Image() override;

    // Reloads from the local path (loader thread). A file that no longer
    // decodes leaves the old picture in place.
    void load() override;
    const HashedString &typeKey() const override { return resourceTypeKey(); }
    // HS_IMAGE: the key ResourceManager::get<Image> asks for.
    static const HashedString &resourceTypeKey();

    // Main thread: adopts a surface handed over by load, (re)makes the
    // texture when needed. Null when there is no surface or making the
    // texture failed (no retry until a reload).
    SDL_Texture *getTexture();
    // Main thread: the current surface (after adopting a pending one), for
    // palette recolouring. Owned by the image.
    SDL_Surface *getSurface();

    int32_t width() const { return m_width.load(); }
    int32_t height() const { return m_height.load(); }
    bool textureFailed() const { return m_textureFailed; }
    // Main thread: whether a texture has been made (and not dropped).
    bool hasTexture() const { return m_texture != nullptr; }

    // Seam for the script bindings: the image's script object (a cached
    // handle, no counted reference), null when it has none. When the image
    // is destroyed while it has one, detachScriptObject (set by the
    // bindings) is called so the object stops pointing at the image.
    void *scriptObject = nullptr;
    static void (*detachScriptObject)(Image &image);

private:
    // Main thread: replaces the surface with the pending one, if any, and
    // drops the texture made from the old one.
    void adoptPendingSurface();

    SDL_Surface *m_surface = nullptr;
    SDL_Texture *m_texture = nullptr;
    std::atomic<int32_t> m_width{0};
    std::atomic<int32_t> m_height{0};
    bool m_textureFailed = false;

    // Hand-over from the loader thread.
    std::mutex m_handOverLock;
    SDL_Surface *m_pendingSurface = nullptr;
    std::atomic<bool> m_hasTexture{false};
};

// Decodes the file at `path` into a new image (no local path set: the
// caller sets it). Null when the file cannot be read or decoded.
std::unique_ptr<Image> loadImageFile(const HashedString &name, const std::string &path, bool createTexture);

// Registers the "image" type with the manager: asynchronous loads, and an
// empty placeholder for a file that is not there (yet).
void registerImageType(ResourceManager &manager);

} // namespace OrvikOnline
