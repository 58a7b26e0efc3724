// Decoder for indexed (palette) PNG files that keeps the palette indices.
//
// stb_image expands palette images to RGB(A), which loses the indices that
// body recolouring rewrites. This decoder returns one palette index per pixel
// and hands the palette back as part of its result, so concurrent decodes
// never share palette storage. Failure texts follow stb_image's, so the
// "IMAGE ERROR" line reads the same whichever decoder ran. An image of more
// than MAX_IMAGE_PIXELS pixels (image_header.h) is refused ("too large").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OrvikOnline {

struct PaletteEntry {
    uint8_t r, g, b, a;
};

struct IndexedPngResult {
    // True only for a whole picture: width and height above 0, `indices`
    // holding width * height bytes and at least one palette entry. Success
    // is this flag, never the emptiness of `error`.
    bool decoded = false;
    // Empty on failure; otherwise width * height bytes, rows top to bottom.
    std::vector<uint8_t> indices;
    int32_t width = 0;
    int32_t height = 0;
    PaletteEntry palette[256] = {};
    int32_t paletteCount = 0;
    // stb-style failure reason: printable ASCII, never empty on failure
    // (bytes of the file that appear in it are escaped as \xNN).
    std::string error;
};

// True when the bytes start with the PNG signature and an IHDR chunk whose
// colour type is 3 (indexed colour).
bool isIndexedPng(const uint8_t *data, size_t size);

IndexedPngResult decodeIndexedPng(const uint8_t *data, size_t size);

} // namespace OrvikOnline
