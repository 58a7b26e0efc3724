// The picture behind the title and server list screens: "title.png" from
// the current folder, read as a standalone image (not through the resource
// manager) with its texture made at once, and drawn as wide as the window
// in its own proportions, centred upright. Without the file, or without a
// window, there is none and nothing is drawn. Main thread only.
#pragma once

#include "core/render/image.h"

#include <memory>

namespace OrvikOnline {

class Renderer;

inline constexpr const char *kTitleBackgroundFile = "title.png";

// Null without a renderer or without a readable picture.
std::unique_ptr<Image> loadTitleBackground(const Renderer *renderer);
// Draws `image` (when there is one) in window coordinates.
void drawTitleBackground(Renderer *renderer, Image *image);

}  // namespace OrvikOnline
