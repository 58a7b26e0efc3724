// Feeds arbitrary bytes to the image decoder the game uses for every image
// a level, a gani or a server names: the header check, then the paletted
// PNG path or stb_image. A success is a surface with pixels, within the
// pixel cap; a failure is one "IMAGE ERROR" line (standard output is
// dropped).
#include "core/render/image_decode.h"
#include "core/render/image_header.h"

#include <cstdio>
#include <cstdlib>

using namespace OrvikOnline;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return std::freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SDL_Surface *surface = decodeImageMemory(data, size);
    if (surface &&
        (surface->w <= 0 || surface->h <= 0 || uint64_t(surface->w) * uint64_t(surface->h) > MAX_IMAGE_PIXELS))
        std::abort();
    SDL_FreeSurface(surface);
    return 0;
}
