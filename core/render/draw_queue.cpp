/*
 * Queues drawing commands and replays them sorted by depth. Each push copies the current
 * draw-state fields and a depth raised by a growing offset into a new command. flush stable-sorts
 * the commands and sends each to the Renderer, setting the SDL colour, blend mode and clip only
 * where they change. clear frees the copied texts. The reference push returns stays valid only
 * until the next push, which may reallocate the vector.
 */
#include "core/render/draw_queue.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OrvikOnline {

namespace {

// Added to every push's depth in turn: three pushes at depth 5.0 on a fresh queue get 5.0,
// 5.0000001 and 5.0000002.
const double kDepthStep = 1e-7;

SDL_Texture *atlasTexture(ImFont *font)
{
    // The SDL renderer backend keeps the atlas's SDL_Texture in its TexID.
    if (!font || !font->ContainerAtlas)
        return nullptr;
    // Null when the font or its atlas is missing; replay passes the texture along either way.
    return (SDL_Texture *)(intptr_t)font->ContainerAtlas->TexID;
}

} // namespace

DrawQueue::DrawQueue()
{
    m_commands.reserve(m_capacity);
}

DrawQueue::~DrawQueue()
{
    clear();
}

DrawCommand &DrawQueue::push(DrawCommandKind kind, double depth)
{
    // The 501st push doubles the reservation from 500 to 1000, so growth follows m_capacity rather
    // than the vector's own policy.
    if (m_commands.size() + 1 > m_capacity) {
        m_capacity *= 2;
        m_commands.reserve(m_capacity);
    }
    DrawCommand &command = m_commands.emplace_back();
    command.depth = depth + m_depthOffset;
    command.colour = colour;
    command.blendMode = blendMode;
    command.clipEnabled = clipEnabled;
    // A disabled clip stores an all-zero rectangle.
    command.clipRect = clipEnabled ? clipRect : DrawClipRect{0, 0, 0, 0};
    command.kind = kind;
    // Raised after use, so the first command ever queued carries no offset.
    m_depthOffset += kDepthStep;
    return command;
}

void DrawQueue::pushImage(Image *image, double x, double y, double depth)
{
    push(DRAW_IMAGE, depth).image = {image, x, y};
}

void DrawQueue::pushImagePart(Image *image, double x, double y, int32_t sourceX, int32_t sourceY,
                              int32_t sourceWidth, int32_t sourceHeight, double depth)
{
    push(DRAW_IMAGE_PART, depth).imagePart = {image, x, y, sourceX, sourceY, sourceWidth, sourceHeight};
}

void DrawQueue::pushTileLayer(const ITileLayer *layer, Image *image, double x, double y, int32_t tileWidth,
                              int32_t tileHeight, double depth)
{
    push(DRAW_TILE_LAYER, depth).tileLayer = {layer, image, x, y, tileWidth, tileHeight};
}

void DrawQueue::pushFillRect(float x, float y, int32_t width, int32_t height, double depth)
{
    push(DRAW_FILL_RECT, depth).fillRect = {x, y, width, height};
}

void DrawQueue::pushFontText(ImFont *font, const char *text, double x, double y, double depth)
{
    // A null text is queued as an empty string; the copy is freed with delete[] in clear.
    const size_t length = text ? std::strlen(text) : 0;
    char *copy = new char[length + 1];
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    // The atlas texture is captured now, and wrap and spacing are always zero from this entry
    // point.
    push(DRAW_FONT_TEXT, depth).fontText = {atlasTexture(font), font, copy, x, y, 0, 0};
}

void DrawQueue::clear()
{
    for (DrawCommand &command : m_commands) {
        // Only text commands own memory; the other kinds point at objects the caller keeps alive.
        if (command.kind == DRAW_FONT_TEXT)
            delete[] command.fontText.text;
    }
    m_commands.clear();
}

void DrawQueue::replay(Renderer &renderer, const DrawCommand &command)
{
    switch (command.kind) {
    case DRAW_IMAGE:
        renderer.drawImage(command.image.image, command.image.x, command.image.y);
        break;
    case DRAW_IMAGE_PART: {
        const DrawImagePartRecord &r = command.imagePart;
        renderer.drawImagePart(r.image, r.x, r.y, r.sourceX, r.sourceY, r.sourceWidth, r.sourceHeight);
        break;
    }
    case DRAW_TILE_LAYER: {
        const DrawTileLayerRecord &r = command.tileLayer;
        // A command with a null layer draws nothing.
        if (r.layer)
            renderer.drawTileLayer(*r.layer, r.image, r.x, r.y, r.tileWidth, r.tileHeight);
        break;
    }
    case DRAW_FILL_RECT: {
        const DrawFillRectRecord &r = command.fillRect;
        // Each truncated, then taken apart: a pixel, or nothing drawn.
        int x = 0, y = 0;
        // Position and camera are truncated toward zero separately before subtracting: x 10.7 with
        // camera 3.2 gives 10 - 3 = 7. When screenPixel rejects either result, the rectangle is
        // skipped. The fill uses the colour and blend mode that flush set for this command.
        if (!screenPixel(std::trunc(double(r.x)) - std::trunc(double(renderer.cameraX)), x) ||
            !screenPixel(std::trunc(double(r.y)) - std::trunc(double(renderer.cameraY)), y))
            break;
        const SDL_Rect rect{x, y, r.width, r.height};
        SDL_RenderFillRect(renderer.sdlRenderer, &rect);
        break;
    }
    case DRAW_FONT_TEXT: {
        const DrawFontTextRecord &r = command.fontText;
        renderer.drawFontText(r.font, r.atlas, r.text, r.x, r.y, r.wrap, r.spacing);
        break;
    }
    default:
        break; // unknown kinds are skipped
    }
}

void DrawQueue::flush(Renderer &renderer)
{
    // Stable, so equal depths keep queue order even where the offset is
    // lost in the depth's precision.
    std::stable_sort(m_commands.begin(), m_commands.end(),
                     [](const DrawCommand &a, const DrawCommand &b) { return a.depth < b.depth; });

    SDL_Renderer *sdl = renderer.sdlRenderer;
    // Starts unclipped, opaque white and blended, matching the previous-state values below, so the
    // first command changes only what differs.
    SDL_RenderSetClipRect(sdl, nullptr);
    renderer.setDrawColour(0xFFFFFFFF);
    renderer.blendMode = SDL_BLENDMODE_BLEND;
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);

    uint32_t previousColour = 0xFFFFFFFF;
    int32_t previousBlend = SDL_BLENDMODE_BLEND;
    bool clipped = false;
    for (const DrawCommand &command : m_commands) {
        const bool colourChanged = command.colour != previousColour;
        if (colourChanged)
            renderer.setDrawColour(command.colour);
        // setDrawColour picks the SDL draw blend mode from the alpha, so the
        // command's own blend mode is applied again after every colour change.
        if (colourChanged || command.blendMode != previousBlend) {
            renderer.blendMode = command.blendMode;
            SDL_SetRenderDrawBlendMode(sdl, SDL_BlendMode(command.blendMode));
        }
        if (command.clipEnabled != clipped) {
            if (!command.clipEnabled)
                SDL_RenderSetClipRect(sdl, nullptr);
            clipped = command.clipEnabled;
        }
        // The rectangle is set again for every clipped command, since consecutive commands may
        // carry different rectangles.
        if (clipped) {
            const SDL_Rect rect{command.clipRect.x, command.clipRect.y, command.clipRect.width,
                                command.clipRect.height};
            SDL_RenderSetClipRect(sdl, &rect);
        }
        replay(renderer, command);
        previousColour = command.colour;
        previousBlend = command.blendMode;
    }
    // Leaves the renderer unclipped; colour and blend mode stay as the last command set them.
    if (clipped)
        SDL_RenderSetClipRect(sdl, nullptr);
}

} // namespace OrvikOnline
