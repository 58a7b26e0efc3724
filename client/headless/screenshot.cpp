/*
 * Builds a PNG file in memory from RGBA bytes and saves the renderer's current picture through it.
 * encodePng puts a filter byte before each row, deflates all rows with zlib into one IDAT chunk,
 * and wraps that with the signature, an IHDR chunk and an empty IEND chunk. putChunk and putU32
 * frame every chunk as a big-endian length, the type, the data and a CRC. saveScreenshot reads the
 * pixels back as RGBA32, forces alpha to opaque, encodes them and writes the file.
 */
#include "client/headless/screenshot.h"

#include "core/util/file_access.h"

#include <zlib.h>

namespace OrvikOnline {

namespace {

// Appends the value big-endian, most significant byte first: 0x0000010A gives the bytes 00 00 01
// 0A.
void putU32(std::string &out, uint32_t value)
{
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

void putChunk(std::string &out, const char type[4], const std::string &data)
{
    putU32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out += data;
    // The CRC covers the type and the data but not the length, so start is taken after the length
    // has been written.
    const uLong crc = ::crc32(0L, reinterpret_cast<const Bytef *>(out.data() + start), out.size() - start);
    putU32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::string encodePng(int32_t width, int32_t height, const std::vector<uint8_t> &rgba)
{
    // A 2 x 3 picture needs exactly 24 bytes. Any other size, or a side of zero or less, gives an
    // empty string.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return {};

    // Every row is stored unfiltered: filter byte 0, then its pixels.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::string raw;
    raw.reserve((rowBytes + 1) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char *>(rgba.data()) + static_cast<size_t>(y) * rowBytes, rowBytes);
    }
    // compressBound is the largest output compress2 can produce. compress2 lowers packedSize to
    // the real size, which the resize below trims to.
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(raw.data()),
                  raw.size(), 6) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::string header;
    putU32(header, static_cast<uint32_t>(width));
    putU32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter set, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    return png;
}

bool saveScreenshot(SDL_Renderer *renderer, const std::string &path)
{
    int width = 0, height = 0;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0)
        return false;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // The pitch is width * 4 bytes, which matches the tightly packed rows encodePng expects.
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), width * 4) != 0)
        return false;
    // The picture has no transparency: the window shows every pixel opaque.
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0xFF;
    const std::string png = encodePng(width, height, pixels);
    return !png.empty() && writeWholeFile(path, png);
}

}  // namespace OrvikOnline
