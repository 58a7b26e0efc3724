// The program's window and SDL renderer, and the world drawing primitives:
// whole images and image parts (optionally scaled and rotated), GUI-font
// text and tile layers. Every draw subtracts the camera, so callers work in
// world pixels; positions are truncated to whole screen pixels. Main thread
// only; a draw that cannot be done draws nothing.
#pragma once

#include "core/render/image.h"
#include "core/render/tile_layer.h"

#include <SDL.h>

#include <cstdint>
#include <memory>

struct ImFont;

namespace OrvikOnline {

class Renderer {
public:
    Renderer(SDL_Window *window, SDL_Renderer *sdlRenderer);
    virtual ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // Sets the SDL draw colour (0xRRGGBBAA) and a draw blend mode fitting
    // its alpha; returns the previous colour. No SDL call when unchanged.
    uint32_t setDrawColour(uint32_t colour);

    // The whole image at (x, y).
    void drawImage(Image *image, double x, double y);
    void drawImagePart(Image *image, double x, double y, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
    // As drawImagePart, stretched to dw x dh and turned `angle` degrees
    // clockwise about the destination's centre.
    void drawImagePartEx(Image *image, double x, double y, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                         int32_t dw, int32_t dh, float angle);
    // UTF-8 text in a GUI font. A line feed starts a new line; with wrap > 0
    // a line breaks once its visible glyphs have advanced past `wrap`.
    void drawFontText(ImFont *font, SDL_Texture *atlas, const char *text, double x, double y, int32_t wrap,
                      int32_t spacing);
    // The cells of a tile layer whose top-left corner is at (x, y).
    void drawTileLayer(const ITileLayer &layer, Image *image, double x, double y, int32_t tileWidth,
                       int32_t tileHeight);

    SDL_Window *window;
    SDL_Renderer *sdlRenderer;
    bool renderTargetSupported = false;
    uint32_t drawColour = 0xFFFFFFFF;
    int32_t width = 640;
    int32_t blendMode = SDL_BLENDMODE_BLEND; // applied to image textures
    int32_t height = 480;
    float cameraX = 0;
    float cameraY = 0;

private:
    void applyColourMod(SDL_Texture *texture) const;
    // The draw colour and the blend mode, onto a texture about to be copied.
    void applyDrawState(SDL_Texture *texture) const;
};

// The cells drawTileLayer visits (both ends inclusive; empty when an end is
// below its start): every cell of a layer at a non-negative position that
// can be inside the viewport, and possibly a few outside it (SDL clips them).
struct TileSpan {
    int32_t colStart, colEnd, rowStart, rowEnd;
    bool empty() const { return colEnd < colStart || rowEnd < rowStart; }
};
TileSpan tileLayerSpan(int32_t columns, int32_t rows, double x, double y, int32_t tileWidth, int32_t tileHeight,
                       float cameraX, float cameraY, int viewportWidth, int viewportHeight);

// A place less the camera as a pixel, when it is one: false for NaN and for
// numbers past the int range (script numbers reach the draw queue), which
// draw nothing.
bool screenPixel(double v, int &out);

// Opens the window and its renderer; null on failure. The first renderer
// created becomes textureRenderer.
std::unique_ptr<Renderer> createRenderer(int32_t width, int32_t height, bool vsync, bool fullscreen);

} // namespace OrvikOnline
