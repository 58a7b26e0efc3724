// Reading an image's header before it is decoded.
#include "core/render/image_header.h"

#include <stb_image.h>

#include <climits>
#include <cstring>

namespace OrvikOnline {

namespace {

const uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Deflate writes at most 258 bytes for a length and distance pair of two
// bits: no stream inflates to more than this many times its size.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Pictures up to this many bytes are left to the decoder's own checks of
// their data: reserving that much costs nothing worth refusing for.
constexpr uint64_t kSmallPictureBytes = uint64_t{1} << 20;

uint32_t readBe32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool isChunk(const uint8_t *type, const char *name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Samples per pixel of a PNG colour type; 0 for a type no decoder reads.
uint64_t pngChannels(uint8_t colourType)
{
    switch (colourType) {
    case 0:
        return 1;  // grey
    case 2:
        return 3;  // RGB
    case 3:
        return 1;  // palette indices
    case 4:
        return 2;  // grey and alpha
    case 6:
        return 4;  // RGBA
    default:
        return 0;
    }
}

const char *refusePng(const uint8_t *data, size_t size)
{
    // IHDR comes first: its length, type and 13 bytes, then its CRC.
    if (size < 8 + 8 + 13 || readBe32(data + 8) != 13 || !isChunk(data + 12, "IHDR"))
        return nullptr;  // the decoder says what is wrong
    const uint8_t *header = data + 16;
    const uint64_t width = readBe32(header), height = readBe32(header + 4);
    if (width * height > MAX_IMAGE_PIXELS)
        return "too large";

    // Image data chunks are gathered into one block as long as they say
    // they are: each must lie inside the file (its body and CRC). The walk
    // ends at the first chunk that does not; faults of other chunks are
    // the decoder's to report.
    uint64_t imageData = 0;
    for (size_t pos = 8; size - pos >= 8;) {
        const uint64_t length = readBe32(data + pos);
        const uint8_t *type = data + pos + 4;
        const bool inside = length + 4 <= size - pos - 8;
        if (isChunk(type, "IDAT")) {
            if (!inside)
                return "outofdata";
            imageData += length;
        }
        if (!inside || isChunk(type, "IEND"))
            break;
        pos += 8 + size_t(length) + 4;
    }
    // The filtered rows hold at least width x bits / 8 bytes each.
    const uint64_t bits = uint64_t(header[8]) * pngChannels(header[9]);
    const uint64_t least = width * bits / 8 * height;
    if (least > kSmallPictureBytes && imageData * kMaxDeflateRatio < least)
        return "not enough pixels";
    return nullptr;
}

}  // namespace

const char *refuseImageHeader(const uint8_t *data, size_t size)
{
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0)
        return refusePng(data, size);
    // The other formats: stb_image reads their header alone.
    int w = 0, h = 0, channels = 0;
    if (size <= size_t(INT_MAX) && stbi_info_from_memory(data, int(size), &w, &h, &channels) && w > 0 && h > 0 &&
        uint64_t(w) * uint64_t(h) > MAX_IMAGE_PIXELS)
        return "too large";
    return nullptr;
}

}  // namespace OrvikOnline
