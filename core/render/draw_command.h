// One queued drawing operation with the draw state it was queued under.
#pragma once

#include "core/render/image.h"
#include "core/render/tile_layer.h"

#include <SDL.h>

#include <cstdint>

struct ImFont;

namespace OrvikOnline {

enum DrawCommandKind : uint8_t {
    DRAW_IMAGE = 0,
    DRAW_IMAGE_PART = 1,
    // 2 and 3 are reserved and never queued.
    DRAW_TILE_LAYER = 4,
    DRAW_FILL_RECT = 5,
    DRAW_FONT_TEXT = 6,
};

struct DrawClipRect {
    int32_t x, y, width, height;
};

struct DrawImageRecord {
    Image *image;
    double x, y;
};

struct DrawImagePartRecord {
    Image *image;
    double x, y;
    int32_t sourceX, sourceY, sourceWidth, sourceHeight;
};

struct DrawTileLayerRecord {
    const ITileLayer *layer;
    Image *image; // the tileset picture
    double x, y;
    int32_t tileWidth, tileHeight;
};

struct DrawFillRectRecord {
    float x, y;
    int32_t width, height;
};

struct DrawFontTextRecord {
    SDL_Texture *atlas; // the GUI font atlas's texture when queued
    ImFont *font;
    char *text; // owned by the queue, freed by DrawQueue::clear
    double x, y;
    int32_t wrap, spacing;
};

struct DrawCommand {
    double depth; // caller's depth plus the queue's running offset
    uint32_t colour;
    int32_t blendMode;
    bool clipEnabled;
    DrawClipRect clipRect; // meaningful only when clipEnabled
    DrawCommandKind kind;
    union {
        DrawImageRecord image;
        DrawImagePartRecord imagePart;
        DrawTileLayerRecord tileLayer;
        DrawFillRectRecord fillRect;
        DrawFontTextRecord fontText;
    };
};

} // namespace OrvikOnline
