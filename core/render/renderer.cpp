/*
 * Opens the program's SDL window and renderer and draws world images, image parts, GUI-font text
 * and tile layers with it. Each draw subtracts cameraX and cameraY from a world position and goes
 * through screenPixel; a position that is not an int draws nothing. Image draws hold an ImageDraw
 * for the copy, which skips a busy image and marks it busy while drawing. Before a copy,
 * drawColour is set on the texture as its colour and alpha mod. Image and text draws also set
 * blendMode on the texture. setDrawColour remembers the colour so that an unchanged colour makes
 * no SDL call.
 */
#include "core/render/renderer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace OrvikOnline {

namespace {

// Per image draw: marks the image busy for the draw, gives its texture or
// null when it cannot be drawn (busy, not loaded, texture failed).
class ImageDraw {
public:
    // setBusy(true) is called only when a texture was obtained, so the destructor clears only what
    // this object set. An image that is already busy yields a null texture and is not drawn.
    explicit ImageDraw(Image *image) : m_image(image)
    {
        if (!image || image->isBusy())
            return;
        m_texture = image->getTexture();
        if (m_texture)
            image->setBusy(true);
    }
    ~ImageDraw()
    {
        if (m_texture)
            m_image->setBusy(false);
    }
    SDL_Texture *texture() const { return m_texture; }

private:
    Image *m_image;
    SDL_Texture *m_texture = nullptr;
};

} // namespace

bool screenPixel(double v, int &out)
{
    // The bounds lie one past the int range on each side, because the cast truncates toward zero.
    // For example, -2147483648.9 becomes INT_MIN and 2147483647.9 becomes INT_MAX. NaN fails both
    // comparisons, which is why the test is negated.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;
    out = static_cast<int>(v);
    return true;
}

Renderer::Renderer(SDL_Window *window, SDL_Renderer *sdlRenderer) : window(window), sdlRenderer(sdlRenderer)
{
}

Renderer::~Renderer()
{
    // textureRenderer is cleared only when it names this renderer, so it does not keep pointing at
    // the renderer destroyed below.
    if (textureRenderer == sdlRenderer)
        textureRenderer = nullptr;
    SDL_DestroyRenderer(sdlRenderer);
    SDL_DestroyWindow(window);
}

std::unique_ptr<Renderer> createRenderer(int32_t width, int32_t height, bool vsync, bool fullscreen)
{
    const Uint32 windowFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE |
                               (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Window *window = SDL_CreateWindow("", 100, 100, width, height, windowFlags);
    // Video drivers without OpenGL (SDL's dummy driver, some remote
    // displays) still give a window that the software renderer draws into.
    if (!window)
        window = SDL_CreateWindow("", 100, 100, width, height, windowFlags & ~SDL_WINDOW_OPENGL);
    if (!window)
        return nullptr;
    const Uint32 rendererFlags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer *sdlRenderer = SDL_CreateRenderer(window, -1, rendererFlags);
    // The software renderer is created without the vsync flag.
    if (!sdlRenderer)
        sdlRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdlRenderer) {
        SDL_DestroyWindow(window);
        return nullptr;
    }
    // Only the first renderer created sets textureRenderer; later ones leave it unchanged.
    if (!textureRenderer)
        textureRenderer = sdlRenderer;

    auto renderer = std::make_unique<Renderer>(window, sdlRenderer);
    // The actual window size is read back, because a fullscreen-desktop window may differ from the
    // size requested.
    SDL_GetWindowSize(window, &renderer->width, &renderer->height);
    SDL_SetRenderDrawColor(sdlRenderer, 255, 255, 255, 255);
    renderer->renderTargetSupported = SDL_RenderTargetSupported(sdlRenderer);
    return renderer;
}

uint32_t Renderer::setDrawColour(uint32_t colour)
{
    // When the colour is unchanged, the value returned is both the new colour and the previous
    // one.
    if (colour == drawColour)
        return colour;
    const uint32_t previous = drawColour;
    drawColour = colour;
    // Alpha is the low byte. For example, 0xFF000080 gives red 255 with alpha 128, which is below
    // 255 and selects blending.
    const Uint8 alpha = colour & 0xFF;
    SDL_SetRenderDrawColor(sdlRenderer, colour >> 24, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, alpha);
    SDL_SetRenderDrawBlendMode(sdlRenderer, alpha < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return previous;
}

void Renderer::applyColourMod(SDL_Texture *texture) const
{
    SDL_SetTextureColorMod(texture, drawColour >> 24, (drawColour >> 16) & 0xFF, (drawColour >> 8) & 0xFF);
    SDL_SetTextureAlphaMod(texture, drawColour & 0xFF);
}

void Renderer::applyDrawState(SDL_Texture *texture) const
{
    applyColourMod(texture);
    SDL_SetTextureBlendMode(texture, SDL_BlendMode(blendMode));
}

void Renderer::drawImage(Image *image, double x, double y)
{
    // The size is read after the texture is made, which adopts a surface
    // handed over by a reload.
    if (!image || image->isBusy() || !image->getTexture())
        return;
    drawImagePart(image, x, y, 0, 0, image->width(), image->height());
}

void Renderer::drawImagePart(Image *image, double x, double y, int32_t sx, int32_t sy, int32_t sw, int32_t sh)
{
    ImageDraw draw(image);
    SDL_Texture *texture = draw.texture();
    if (!texture)
        return;
    int px = 0, py = 0;
    if (!screenPixel(x - cameraX, px) || !screenPixel(y - cameraY, py))
        return;
    applyDrawState(texture);
    const SDL_Rect src{sx, sy, sw, sh};
    // The destination has the source's size, so the part is drawn unscaled.
    const SDL_Rect dst{px, py, sw, sh};
    SDL_RenderCopy(sdlRenderer, texture, &src, &dst);
}

void Renderer::drawImagePartEx(Image *image, double x, double y, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                               int32_t dw, int32_t dh, float angle)
{
    ImageDraw draw(image);
    SDL_Texture *texture = draw.texture();
    if (!texture)
        return;
    int px = 0, py = 0;
    if (!screenPixel(x - cameraX, px) || !screenPixel(y - cameraY, py))
        return;
    applyDrawState(texture);
    const SDL_Rect src{sx, sy, sw, sh};
    const SDL_Rect dst{px, py, dw, dh};
    SDL_RenderCopyEx(sdlRenderer, texture, &src, &dst, angle, nullptr, SDL_FLIP_NONE);
}

void Renderer::drawFontText(ImFont *font, SDL_Texture *atlas, const char *text, double x, double y, int32_t wrap,
                            int32_t spacing)
{
    if (!atlas || !font || !text)
        return;
    int texW = 0, texH = 0;
    SDL_QueryTexture(atlas, nullptr, nullptr, &texW, &texH);
    applyDrawState(atlas);

    double penX = x, penY = y;
    int32_t run = 0; // advance of the visible glyphs on this line
    const float lineHeight = font->FontSize;
    const char *end = text + std::strlen(text);
    for (const char *p = text; p < end;) {
        // ASCII takes one byte. For other bytes the UTF-8 decoder reports how many bytes it used,
        // and a zero still advances one byte so the loop always moves forward.
        unsigned int c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            ++p;
        } else {
            const int used = ImTextCharFromUtf8(&c, p, end);
            p += used > 0 ? used : 1;
        }
        // The check runs before each character. For example, with wrap 100, a glyph that brings
        // run to 104 makes the next character start a new line. Only visible glyphs add to run.
        if (wrap > 0 && run > wrap) {
            run = 0;
            penX = x;
            penY += lineHeight;
        }
        if (c == '\n') {
            run = 0;
            penX = x;
            penY += lineHeight;
            continue;
        }
        if (c == '\r')
            continue;
        const ImFontGlyph *glyph = font->FindGlyph(ImWchar(uint16_t(c)));
        // A character with no glyph is skipped without moving the pen.
        if (!glyph)
            continue;
        const float advance = glyph->AdvanceX + float(spacing);
        if (glyph->Visible) {
            // The glyph's UV corners multiplied by the atlas size give its source rectangle in
            // atlas pixels.
            const int u0 = int(texW * glyph->U0), v0 = int(texH * glyph->V0);
            const SDL_Rect src{u0, v0, int(texW * glyph->U1) - u0, int(texH * glyph->V1) - v0};
            const float fx = float(glyph->X0 + penX), fy = float(glyph->Y0 + penY);
            int dx = 0, dy = 0, dw = 0, dh = 0;
            if (screenPixel(fx - cameraX, dx) && screenPixel(fy - cameraY, dy) &&
                screenPixel(float(glyph->X1 + penX) - fx, dw) && screenPixel(float(glyph->Y1 + penY) - fy, dh)) {
                const SDL_Rect dst{dx, dy, dw, dh};
                SDL_RenderCopyEx(sdlRenderer, atlas, &src, &dst, 0, nullptr, SDL_FLIP_NONE);
            }
            run += int32_t(advance);
        }
        penX += advance;
    }
}

TileSpan tileLayerSpan(int32_t columns, int32_t rows, double x, double y, int32_t tileWidth, int32_t tileHeight,
                       float cameraX, float cameraY, int viewportWidth, int viewportHeight)
{
    // An empty layer (or no tile size) has no cells; the clamps below would
    // otherwise start at index -1, before the cells.
    if (columns <= 0 || rows <= 0 || tileWidth <= 0 || tileHeight <= 0)
        return {0, -1, 0, -1};
    // The camera's offset into the layer, clamped at 0, is divided by the tile size. For example,
    // cameraX 100, x 36 and tileWidth 16 give firstCol 64 / 16 = 4.
    const int32_t firstCol = std::max(0, int(cameraX - x)) / tileWidth;
    const int32_t firstRow = std::max(0, int(cameraY - y)) / tileHeight;
    // With cameraX 100, a viewport width of 640 and tileWidth 16, colSpan is 740 / 16 = 46.
    // lastCol is then firstCol plus the smaller of columns and 46, and the return clamps it to
    // columns - 1.
    const int32_t colSpan = (int(cameraX) + viewportWidth) / tileWidth;
    const int32_t rowSpan = int(viewportHeight + cameraY) / tileHeight;
    const int32_t lastCol = firstCol + std::min(columns, colSpan);
    const int32_t lastRow = firstRow + std::min(rows, rowSpan);
    return {std::min(firstCol, columns - 1), std::min(lastCol, columns - 1), std::min(firstRow, rows - 1),
            std::min(lastRow, rows - 1)};
}

void Renderer::drawTileLayer(const ITileLayer &layer, Image *image, double x, double y, int32_t tileWidth,
                             int32_t tileHeight)
{
    const int32_t W = layer.tileColumns(), H = layer.tileRows();
    const uint32_t *cells = layer.tileCells();
    if (W <= 0 || H <= 0 || !cells || tileWidth <= 0 || tileHeight <= 0)
        return;
    ImageDraw draw(image);
    SDL_Texture *texture = draw.texture();
    if (!texture)
        return;
    // Only the colour and alpha mod are set here; the texture's blend mode is left as it is.
    applyColourMod(texture);

    SDL_Rect viewport;
    SDL_RenderGetViewport(sdlRenderer, &viewport);
    const TileSpan span = tileLayerSpan(W, H, x, y, tileWidth, tileHeight, cameraX, cameraY, viewport.w, viewport.h);
    for (int32_t row = span.rowStart; row <= span.rowEnd; ++row) {
        for (int32_t col = span.colStart; col <= span.colEnd; ++col) {
            // Cells are stored row after row. The index is computed in size_t so that rows *
            // columns cannot overflow int.
            const uint32_t cell = cells[size_t(row) * size_t(W) + size_t(col)];
            if ((cell & kEmptyTileCell) == kEmptyTileCell)
                continue;
            // Bits 10-19 give the tileset column and bits 0-9 the row. For example, cell 0xC05 is
            // column 3, row 5, so with 16x16 tiles the source corner is (48, 80).
            const SDL_Rect src{tileWidth * int32_t((cell >> 10) & 0x3FF), tileHeight * int32_t(cell & 0x3FF),
                               tileWidth, tileHeight};
            const SDL_Rect dst{int(col * tileWidth + x - cameraX), int(row * tileHeight + y - cameraY), tileWidth,
                               tileHeight};
            SDL_RenderCopy(sdlRenderer, texture, &src, &dst);
        }
    }
}

} // namespace OrvikOnline
