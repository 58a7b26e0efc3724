// Sizes of images named by level files, read from the image file's header
// once per name and then answered from memory.
//
// Only the header is read: a PNG file (by its 8-byte signature) gives the
// big-endian 32-bit width and height at byte 16, a file starting with "GIF"
// the little-endian 16-bit ones at byte 6; other files fail. A name whose
// file is found but not understood is remembered as 0 x 0; a name whose
// file is not found is asked again next time (it may be downloaded). Names
// that could reach outside the search folders ("..", absolute paths, archive
// members) are not looked for.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace OrvikOnline {

class ResourceManager;

struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The size in the header of the plain file at `path`; false when the file
// cannot be read or is neither PNG nor GIF (or claims a size above 2^31-1).
bool readImageSize(const std::string &path, ImageSize &size);
// The same, into two numbers; they are left as they are on false.
bool readImageSize(const std::string &path, int32_t &width, int32_t &height);

class ImageSizeCache {
public:
    // The process's cache (main thread only; never emptied).
    static ImageSizeCache &shared();

    // True with the size when known; a remembered failure answers true with
    // 0 x 0. False (size untouched) when the file is not found or its
    // header is not understood the first time.
    bool getImageSize(ResourceManager &resources, const std::string &name, ImageSize &size);

    size_t size() const { return m_sizes.size(); }

private:
    std::map<std::string, ImageSize> m_sizes;
};

}  // namespace OrvikOnline
