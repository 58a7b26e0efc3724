// Screenshots of the headless seam: the renderer's picture read back and
// written as an RGBA PNG file.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace OrvikOnline {

// The PNG file of a width x height picture whose pixels are given as bytes
// R, G, B, A, row after row from the top. Empty for an empty picture.
std::string encodePng(int32_t width, int32_t height, const std::vector<uint8_t> &rgba);

// Reads the renderer's whole output back and writes it to `path` as PNG;
// false when it cannot be read or written.
bool saveScreenshot(SDL_Renderer *renderer, const std::string &path);

}  // namespace OrvikOnline
