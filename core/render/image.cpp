/*
 * Keeps a picture's surface and the texture made from it on demand. load() decodes on the loader
 * thread and parks the surface in a pending slot under m_handOverLock. The main thread's
 * getTexture or getSurface adopts it, dropping the old surface and texture. The busy flag brackets
 * each change to the surface or texture, and a failed texture is not retried until a reload is
 * adopted.
 */
#include "core/render/image.h"

#include "core/render/image_decode.h"
#include "core/util/key_constants.h"
#include "core/resource/resource_manager.h"

#include <cstdio>

namespace OrvikOnline {

// While null, getTexture makes no texture and returns null without marking failure, so it tries
// again on a later call.
SDL_Renderer *textureRenderer = nullptr;

void (*Image::detachScriptObject)(Image &image) = nullptr;

Image::Image(const HashedString &name, SDL_Surface *surface, bool createTexture, const std::string &localPath)
    : Resource(name), m_surface(surface)
{
    setLocalPath(localPath);
    if (surface) {
        m_width = surface->w;
        m_height = surface->h;
        // Making the texture here also needs textureRenderer to be set.
        if (createTexture)
            getTexture();
    }
}

Image::~Image()
{
    // Marked busy for the rest of its life, so draws skip it while it is torn down.
    setBusy(true);
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    SDL_FreeSurface(m_surface);
    SDL_FreeSurface(m_pendingSurface);
    if (scriptObject && detachScriptObject)
        detachScriptObject(*this);
}

const HashedString &Image::resourceTypeKey()
{
    return HS_IMAGE;
}

void Image::load()
{
    std::printf("REPLACING FILE: %s\n", localPath().c_str());
    SDL_Surface *fresh = loadImageSurface(localPath());
    if (!fresh)
        return; // keep the old picture
    if (m_hasTexture)
        std::printf("A\n");
    std::lock_guard<std::mutex> hold(m_handOverLock);
    // A surface handed over earlier and not yet adopted is superseded.
    SDL_FreeSurface(m_pendingSurface);
    m_pendingSurface = fresh;
    // Size switches at hand-over, so until adoption width() and height() describe the pending
    // surface while the old one still draws.
    m_width = fresh->w;
    m_height = fresh->h;
}

void Image::adoptPendingSurface()
{
    // When the loader is handing a surface over right now, keep drawing
    // the current picture this time; the next call adopts it.
    std::unique_lock<std::mutex> hold(m_handOverLock, std::try_to_lock);
    if (!hold.owns_lock() || !m_pendingSurface)
        return;
    SDL_Surface *fresh = m_pendingSurface;
    m_pendingSurface = nullptr;
    // Unlocked before the texture work: only the main thread touches m_surface and m_texture.
    hold.unlock();

    setBusy(true);
    if (m_texture) {
        SDL_DestroyTexture(m_texture);
        m_texture = nullptr;
        m_hasTexture = false;
    }
    SDL_FreeSurface(m_surface);
    m_surface = fresh;
    // The new surface gets a fresh chance at a texture.
    m_textureFailed = false;
    setBusy(false);
}

SDL_Texture *Image::getTexture()
{
    adoptPendingSurface();
    if (m_texture)
        return m_texture;
    if (m_textureFailed || !m_surface || !textureRenderer)
        return nullptr;
    setBusy(true);
    m_texture = SDL_CreateTextureFromSurface(textureRenderer, m_surface);
    if (m_texture)
        SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_BLEND);
    setBusy(false);
    m_textureFailed = m_texture == nullptr;
    m_hasTexture = m_texture != nullptr;
    return m_texture;
}

SDL_Surface *Image::getSurface()
{
    adoptPendingSurface();
    return m_surface;
}

std::unique_ptr<Image> loadImageFile(const HashedString &name, const std::string &path, bool createTexture)
{
    SDL_Surface *surface = loadImageSurface(path);
    if (!surface)
        return nullptr;
    return std::make_unique<Image>(name, surface, createTexture, std::string());
}

} // namespace OrvikOnline

namespace OrvikOnline {

void registerImageType(ResourceManager &manager)
{
    ResourceType type;
    type.makeEmpty = [](const HashedString &name) -> std::unique_ptr<Resource> {
        return std::make_unique<Image>(name, nullptr, false, "");
    };
    type.loadFile = [](const HashedString &name, const std::string &path) -> std::unique_ptr<Resource> {
        // No texture is made here, as loads may run on the loader thread; the first getTexture
        // makes it.
        return loadImageFile(name, path, false);
    };
    type.loadsAsync = true;
    type.placeholderWhenMissing = true;
    manager.registerType(HS_IMAGE, std::move(type));
}

} // namespace OrvikOnline
