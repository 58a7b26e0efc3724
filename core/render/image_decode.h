// Decoding image files into SDL surfaces.
//
// Indexed PNG files become 8-bit indexed surfaces that keep the file's
// palette (with its tRNS transparency) and one palette index per pixel;
// everything else goes through stb_image. Three-channel images become 24-bit
// RGB surfaces, all others 32-bit surfaces whose bytes in memory are red,
// green, blue, alpha. Grey and grey-plus-alpha files are widened to RGBA:
// an 8-bit surface without a palette of its own would draw as solid white,
// and SDL has no 16-bit layout with an 8-bit alpha.
#pragma once

#include "core/util/data_stream.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace OrvikOnline {

// Decodes a whole image file held in memory, once its header passed
// refuseImageHeader (image_header.h). On failure prints
// "IMAGE ERROR: <reason>" and returns null (null without a message when only
// the surface could not be made). The caller owns the surface.
SDL_Surface *decodeImageMemory(const uint8_t *data, size_t size);

// Reads the whole stream from its current position and decodes it.
SDL_Surface *decodeImageSurface(IDataStream &stream);

// Reads a plain file (no zip-archive paths) and decodes it; null when the
// file cannot be opened (silently) or does not decode.
SDL_Surface *loadImageSurface(const std::string &path);

} // namespace OrvikOnline
