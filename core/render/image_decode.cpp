#include "core/render/image_decode.h"

#include "core/render/image_header.h"
#include "core/render/indexed_png.h"

#include <stb_image.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace OrvikOnline {

namespace {

// Wraps `pixels` (SDL_malloc'd, w * c bytes per row) in a surface that owns
// them. Frees the pixels and returns null when SDL refuses.
SDL_Surface *surfaceOverPixels(void *pixels, int w, int h, int channels)
{
    Uint32 r = 0, g = 0, b = 0, a = 0;
    if (channels >= 3) {
        r = 0x000000FF;
        g = 0x0000FF00;
        b = 0x00FF0000;
        a = channels == 4 ? 0xFF000000 : 0;
    }
    SDL_Surface *surface = SDL_CreateRGBSurfaceFrom(pixels, w, h, 8 * channels, w * channels, r, g, b, a);
    if (!surface) {
        SDL_free(pixels);
        return nullptr;
    }
    // Let SDL_FreeSurface release the pixel buffer with the surface.
    surface->flags &= ~SDL_PREALLOC;
    return surface;
}

// Only for a decoded picture (png.decoded): it has pixels, one index each.
SDL_Surface *indexedSurface(const IndexedPngResult &png)
{
    const size_t bytes = png.indices.size();
    void *pixels = SDL_malloc(bytes);
    if (!pixels)
        return nullptr;
    std::memcpy(pixels, png.indices.data(), bytes);
    SDL_Surface *surface = surfaceOverPixels(pixels, png.width, png.height, 1);
    if (surface && png.paletteCount > 0) {
        SDL_Color colours[256];
        for (int32_t i = 0; i < png.paletteCount; ++i)
            colours[i] = {png.palette[i].r, png.palette[i].g, png.palette[i].b, png.palette[i].a};
        SDL_SetPaletteColors(surface->format->palette, colours, 0, png.paletteCount);
    }
    return surface;
}

// stb_image path: decodes with the file's own channel count; grey (1) and
// grey-alpha (2) become RGBA.
SDL_Surface *stbSurface(const uint8_t *data, size_t size)
{
    if (size > size_t(INT32_MAX)) {
        std::printf("IMAGE ERROR: %s\n", "too large");
        return nullptr;
    }
    int w = 0, h = 0, c = 0;
    stbi_uc *decoded = stbi_load_from_memory(data, int(size), &w, &h, &c, 0);
    if (!decoded) {
        std::printf("IMAGE ERROR: %s\n", stbi_failure_reason());
        return nullptr;
    }
    const int outChannels = c <= 2 ? 4 : c;
    const size_t pixelCount = size_t(w) * size_t(h);
    uint8_t *pixels = static_cast<uint8_t *>(SDL_malloc(pixelCount * outChannels));
    if (!pixels) {
        stbi_image_free(decoded);
        return nullptr;
    }
    if (outChannels == c) {
        std::memcpy(pixels, decoded, pixelCount * c);
    } else {
        for (size_t i = 0; i < pixelCount; ++i) {
            const uint8_t grey = decoded[i * c];
            pixels[i * 4 + 0] = grey;
            pixels[i * 4 + 1] = grey;
            pixels[i * 4 + 2] = grey;
            pixels[i * 4 + 3] = c == 2 ? decoded[i * c + 1] : 255;
        }
    }
    stbi_image_free(decoded);
    return surfaceOverPixels(pixels, w, h, outChannels);
}

} // namespace

SDL_Surface *decodeImageMemory(const uint8_t *data, size_t size)
{
    if (const char *reason = refuseImageHeader(data, size)) {
        std::printf("IMAGE ERROR: %s\n", reason);
        return nullptr;
    }
    if (isIndexedPng(data, size)) {
        // The palette comes back with the decode, so concurrent decodes on
        // the loader and main threads never see each other's palette.
        const IndexedPngResult png = decodeIndexedPng(data, size);
        if (!png.decoded) {
            std::printf("IMAGE ERROR: %s\n", png.error.c_str());
            return nullptr;
        }
        return indexedSurface(png);
    }
    return stbSurface(data, size);
}

SDL_Surface *decodeImageSurface(IDataStream &stream)
{
    const int32_t size = stream.size();
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    const size_t got = bytes.empty() ? 0 : stream.read(bytes.data(), 1, bytes.size());
    return decodeImageMemory(bytes.data(), got);
}

SDL_Surface *loadImageSurface(const std::string &path)
{
    std::unique_ptr<FileStream> file = FileStream::openRegular(path.c_str(), "rb");
    if (!file)
        return nullptr;
    return decodeImageSurface(*file);
}

} // namespace OrvikOnline
