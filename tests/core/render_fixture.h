// A real window with SDL's software renderer (the tests run under a virtual
// X display), images made from solid colours, and pixel read-back.
#pragma once

#include "core/render/image.h"
#include "core/render/renderer.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <vector>

namespace render_fixture {

using namespace OrvikOnline;

// Pixels as read back: 0xRRGGBBAA.
constexpr uint32_t kBlack = 0x000000FF;
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

class RenderTest : public testing::Test {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;

    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        // Started once per process and left running: SDL leaks a little on
        // each restart of its video subsystem.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        renderer = createRenderer(kWidth, kHeight, false, false);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        clearScreen(kBlack);
    }

    void TearDown() override
    {
        // Textures belong to the renderer: images go first.
        images.clear();
        renderer.reset();
    }

    // Fills the whole window through SDL directly, leaving the renderer's
    // own colour state alone.
    void clearScreen(uint32_t colour)
    {
        SDL_Renderer *sdl = renderer->sdlRenderer;
        Uint8 r, g, b, a;
        SDL_GetRenderDrawColor(sdl, &r, &g, &b, &a);
        SDL_BlendMode mode;
        SDL_GetRenderDrawBlendMode(sdl, &mode);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, colour >> 24, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
        SDL_RenderClear(sdl);
        SDL_SetRenderDrawColor(sdl, r, g, b, a);
        SDL_SetRenderDrawBlendMode(sdl, mode);
    }

    // 0xRRGGBBAA of one window pixel.
    uint32_t pixel(int x, int y) const
    {
        const SDL_Rect rect{x, y, 1, 1};
        uint32_t value = 0;
        SDL_RenderReadPixels(renderer->sdlRenderer, &rect, SDL_PIXELFORMAT_RGBA8888, &value, 4);
        return value;
    }

    // How many pixels of the w x h box at (x0, y0) have `colour`.
    size_t countPixels(int x0, int y0, int w, int h, uint32_t colour) const
    {
        size_t count = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                count += pixel(x, y) == colour;
        return count;
    }

    // A w x h image whose pixel (x, y) has colour at(x, y) (0xRRGGBBAA).
    template <typename ColourAt>
    Image *patternImage(int w, int h, ColourAt at)
    {
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA8888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                static_cast<uint32_t *>(s->pixels)[y * (s->pitch / 4) + x] = at(x, y);
        images.push_back(std::make_unique<Image>(HashedString("pattern"), s, false, ""));
        return images.back().get();
    }

    Image *solidImage(int w, int h, uint32_t colour)
    {
        return patternImage(w, h, [colour](int, int) { return colour; });
    }

    std::unique_ptr<Renderer> renderer;
    std::vector<std::unique_ptr<Image>> images;
};

// A GUI font (Liberation Sans, 20 px) whose atlas texture lives on the
// renderer and is stored as the atlas's texture id, as the GUI's SDL
// renderer backend does.
class TestFont {
public:
    ~TestFont()
    {
        if (texture)
            SDL_DestroyTexture(texture);
    }

    bool open(SDL_Renderer *sdl)
    {
        font = atlas.AddFontFromFileTTF("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 20.0f);
        if (!font)
            return false;
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
        texture = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!texture)
            return false;
        SDL_UpdateTexture(texture, nullptr, pixels, w * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        atlas.SetTexID((ImTextureID)(intptr_t)texture);
        return true;
    }

    float advance(unsigned c) const { return font->FindGlyph(ImWchar(c))->AdvanceX; }

    ImFontAtlas atlas;
    ImFont *font = nullptr;
    SDL_Texture *texture = nullptr;
};

} // namespace render_fixture
