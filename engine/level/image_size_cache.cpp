/*
 * Reads image dimensions from file headers and keeps a map from name to size, so a name whose file
 * is found is read from disk only once. The free functions parse the header; the cache adds the
 * name check and the lookup through the resource manager.
 */
#include "engine/level/image_size_cache.h"

#include "core/resource/resource_manager.h"
#include "core/resource/safe_file_name.h"
#include "core/util/data_stream.h"

#include <cstring>
#include <limits>
#include <memory>

namespace OrvikOnline {

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t bigEndian32(const uint8_t *p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

bool readImageSize(const std::string &path, ImageSize &size)
{
    std::unique_ptr<FileStream> file(FileStream::openRegular(path.c_str(), "rb"));
    if (!file)
        return false;
    uint8_t header[24];
    // Up to 24 bytes are read: PNG needs all 24, for its width and height at 16 and 20, and GIF
    // needs only the first 10.
    const size_t got = file->read(header, 1, sizeof header);
    if (got >= 24 && std::memcmp(header, kPngSignature, 8) == 0) {
        const uint32_t width = bigEndian32(header + 16);
        const uint32_t height = bigEndian32(header + 20);
        if (width > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
            height > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            return false;
        size = ImageSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
        return true;
    }
    if (got >= 10 && std::memcmp(header, "GIF", 3) == 0) {
        // Each GIF dimension is two bytes, low byte first, so it always fits an int32 and needs no
        // range check.
        size = ImageSize{header[6] | header[7] << 8, header[8] | header[9] << 8};
        return true;
    }
    return false;
}

bool readImageSize(const std::string &path, int32_t &width, int32_t &height)
{
    ImageSize size;
    if (!readImageSize(path, size))
        return false;
    width = size.width;
    height = size.height;
    return true;
}

ImageSizeCache &ImageSizeCache::shared()
{
    static ImageSizeCache cache;
    return cache;
}

bool ImageSizeCache::getImageSize(ResourceManager &resources, const std::string &name, ImageSize &size)
{
    auto it = m_sizes.find(name);
    if (it != m_sizes.end()) {
        size = it->second;
        return true;
    }
    std::string path;
    // Names come from level files: one that could leave the search folders
    // is never looked for.
    if (!isSafeFileName(name) || !resources.locateFile(name, path))
        return false;
    ImageSize read;
    const bool ok = readImageSize(path, read);
    // A header that could not be read is stored as 0 x 0, so later calls answer true with that
    // size instead of reading again.
    m_sizes[name] = ok ? read : ImageSize{};
    if (ok)
        size = read;
    return ok;
}

}  // namespace OrvikOnline
