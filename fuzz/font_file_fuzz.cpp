// Feeds arbitrary bytes to the font check fontLoad runs before the GUI's
// atlas sees a file (table directory, location table, the boxes of the
// glyphs the atlas builds). The glyph rasteriser's parsing is compiled in
// here so that it is instrumented too. Rasterising the outlines is not
// covered: the rasteriser is not made for crafted fonts, which is why
// fontLoad never reads fonts from the download cache. Seeds: the TrueType
// files of fonts-liberation2 (/usr/share/fonts/truetype/liberation2/).
// The rectangle packer's declarations first: the rasteriser otherwise
// brings a packer of its own that clashes with the GUI library's.
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "client/script/font_cache.h"

using namespace OrvikOnline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    isUsableFontData(data, size, 16);
    return 0;
}
