// A frame's drawing, queued as depth-tagged commands and replayed in depth
// order through the Renderer: larger depths are drawn later, on top.
//
// Each push adds a running offset (1e-7 per command, never reset) to the
// caller's depth, so commands of equal depth replay in the order they were
// queued. The draw state fields below are written directly by the queue's
// users between pushes; every command takes a copy of them. Main thread
// only. The queue does not own the images, tile layers or fonts its
// commands point to (they must outlive the next clear); it owns the texts.
#pragma once

#include "core/render/draw_command.h"
#include "core/render/renderer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvikOnline {

class DrawQueue {
public:
    DrawQueue();
    ~DrawQueue();
    DrawQueue(const DrawQueue &) = delete;
    DrawQueue &operator=(const DrawQueue &) = delete;

    void pushImage(Image *image, double x, double y, double depth);
    void pushImagePart(Image *image, double x, double y, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                       int32_t sourceHeight, double depth);
    void pushTileLayer(const ITileLayer *layer, Image *image, double x, double y, int32_t tileWidth,
                       int32_t tileHeight, double depth);
    void pushFillRect(float x, float y, int32_t width, int32_t height, double depth);
    // Copies the text; the command carries the font atlas's current texture.
    void pushFontText(ImFont *font, const char *text, double x, double y, double depth);

    // Sorts the commands by depth and replays them; they stay queued.
    void flush(Renderer &renderer);
    // Drops every command (and its text); the offset keeps growing.
    void clear();

    size_t count() const { return m_commands.size(); }
    size_t capacity() const { return m_capacity; }
    double depthOffset() const { return m_depthOffset; }
    const DrawCommand &command(size_t index) const { return m_commands[index]; }

    // Draw state given to later commands.
    uint32_t colour = 0xFFFFFFFF;
    int32_t blendMode = SDL_BLENDMODE_BLEND;
    bool clipEnabled = false;
    DrawClipRect clipRect{0, 0, 0, 0};

private:
    DrawCommand &push(DrawCommandKind kind, double depth);
    void replay(Renderer &renderer, const DrawCommand &command);

    std::vector<DrawCommand> m_commands; // contiguous, grown by doubling
    size_t m_capacity = 500;
    double m_depthOffset = 0.0;
};

} // namespace OrvikOnline
