/*
 * Loads the title picture only when there is a renderer and the file is a regular file, and draws
 * it as wide as the viewport with its height kept in proportion, centred vertically.
 */
#include "client/screens/title_background.h"

#include "core/render/renderer.h"

#include <filesystem>

namespace OrvikOnline {

std::unique_ptr<Image> loadTitleBackground(const Renderer *renderer)
{
    std::error_code error;
    // The error_code overload makes a filesystem failure count as no picture instead of throwing.
    if (!renderer || !std::filesystem::is_regular_file(kTitleBackgroundFile, error))
        return nullptr;
    return loadImageFile(HashedString(kTitleBackgroundFile), kTitleBackgroundFile, true);
}

void drawTitleBackground(Renderer *renderer, Image *image)
{
    if (!renderer || !image || image->width() <= 0 || image->height() <= 0)
        return;
    SDL_Rect viewport{};
    SDL_RenderGetViewport(renderer->sdlRenderer, &viewport);
    const int32_t width = image->width();
    const int32_t height = image->height();
    // Computed in 64 bits so the product cannot overflow: a 640×480 picture in an 800-wide
    // viewport is drawn 800·480/640 = 600 high.
    const int32_t drawnHeight = static_cast<int32_t>(int64_t(viewport.w) * height / width);
    // Window coordinates: no camera.
    renderer->cameraX = 0;
    renderer->cameraY = 0;
    renderer->drawImagePartEx(image, 0, viewport.h / 2 - drawnHeight / 2, 0, 0, width, height, viewport.w, drawnHeight,
                              0);
}

}  // namespace OrvikOnline
