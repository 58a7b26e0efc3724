// Feeds arbitrary bytes to the paletted-PNG decoder: a success has one index
// per pixel and at most 256 palette entries.
#include "core/render/indexed_png.h"

#include <cstdlib>

using namespace OrvikOnline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!isIndexedPng(data, size))
        return 0;
    IndexedPngResult result = decodeIndexedPng(data, size);
    if (result.error.empty() &&
        (result.indices.size() != static_cast<size_t>(result.width) * static_cast<size_t>(result.height) ||
         result.paletteCount < 0 || result.paletteCount > 256))
        std::abort();
    return 0;
}
