// Feeds arbitrary bytes to the paletted-PNG decoder: a success has pixels,
// one index per pixel and 1 to 256 palette entries; a failure has a reason
// of printable text.
#include "core/render/indexed_png.h"

#include <cstdlib>

using namespace OrvikOnline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!isIndexedPng(data, size))
        return 0;
    IndexedPngResult result = decodeIndexedPng(data, size);
    if (result.decoded) {
        if (!result.error.empty() || result.width <= 0 || result.height <= 0 ||
            result.indices.size() != static_cast<size_t>(result.width) * static_cast<size_t>(result.height) ||
            result.paletteCount < 1 || result.paletteCount > 256)
            std::abort();
        return 0;
    }
    if (result.error.empty() || !result.indices.empty())
        std::abort();
    for (char c : result.error)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            std::abort();
    return 0;
}
