// Image files that declare more than they hold, or more than any game image
// needs, are refused from their header with the "IMAGE ERROR" line, on the
// paletted PNG path and the general decoder path alike, before the decoder
// reserves room for the picture; images up to the pixel cap still decode.
#include "core/render/image_decode.h"
#include "core/render/image_header.h"
#include "core/render/indexed_png.h"

#include "core/png_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                                         void (*freeHook)(const volatile void *));
#endif

using namespace OrvikOnline;
using namespace png_fixture;

namespace {

// The largest block asked for while `run` ran, seen through the
// AddressSanitizer allocator's hooks; 0 in a build without it.
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

size_t largestAllocationDuring(const std::function<void()> &run)
{
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void *, size_t size) {
            if (!g_watching)
                return;
            size_t seen = g_largest;
            while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
            }
        },
        [](const volatile void *) {});
    EXPECT_TRUE(installed);
#endif
    g_largest = 0;
    g_watching = true;
    run();
    g_watching = false;
    return g_largest;
}

// A zlib stream of `n` zero bytes, deflated from a small buffer fed again
// and again: a picture's rows of filter byte 0 and pixels 0.
Bytes zeros(uint64_t n)
{
    z_stream zs{};
    deflateInit(&zs, Z_BEST_COMPRESSION);
    static const Bytes block(1 << 20, 0);
    Bytes out;
    uint8_t buffer[1 << 16];
    for (uint64_t left = n;;) {
        const uint64_t k = std::min<uint64_t>(left, block.size());
        zs.next_in = const_cast<Bytef *>(block.data());
        zs.avail_in = uInt(k);
        left -= k;
        const int flush = left ? Z_NO_FLUSH : Z_FINISH;
        int rc;
        do {
            zs.next_out = buffer;
            zs.avail_out = sizeof buffer;
            rc = deflate(&zs, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (!left)
            break;
    }
    deflateEnd(&zs);
    return out;
}

// A PNG whose image data is every row of the declared picture, all zero.
Bytes wholePng(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType)
{
    const uint64_t channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
    const uint64_t row = (uint64_t(w) * depth * channels + 7) / 8 + 1;
    Bytes png = signature();
    chunk(png, "IHDR", ihdr(w, h, depth, colourType));
    if (colourType == 3)
        chunk(png, "PLTE", {0, 0, 0, 255, 255, 255});
    chunk(png, "IDAT", zeros(row * h));
    chunk(png, "IEND", {});
    return png;
}

// A PNG whose header declares the picture and whose image data is a few
// bytes: the 134-byte kind.
Bytes thinPng(uint32_t w, uint32_t h, uint8_t colourType)
{
    Bytes png = signature();
    chunk(png, "IHDR", ihdr(w, h, 8, colourType));
    if (colourType == 3)
        chunk(png, "PLTE", {0, 0, 0});
    chunk(png, "IDAT", zlibCompress(Bytes(64, 0)));
    chunk(png, "IEND", {});
    return png;
}

// A small RGBA PNG whose image data chunk says it is 1.2 GB long.
Bytes lyingChunkLength()
{
    Bytes png = signature();
    chunk(png, "IHDR", ihdr(64, 64, 8, 6));
    put32(png, 1200000000u);
    const Bytes rest = {'I', 'D', 'A', 'T', 0x78, 0x9C, 0x63, 0x60, 0, 0, 0, 1, 0, 1};
    png.insert(png.end(), rest.begin(), rest.end());
    return png;
}

// A GIF whose screen is w x h, with nothing after its header.
Bytes gifScreen(uint16_t w, uint16_t h)
{
    return {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0, 0, ';'};
}

struct BombCase {
    const char *name;
    std::function<Bytes()> make;
    const char *reason;
    friend void PrintTo(const BombCase &c, std::ostream *os) { *os << c.name; }
};

const BombCase kBombs[] = {
    // 255 KB on disk in the wild; depth 1 keeps the fixture small.
    {"Paletted16384Squared", [] { return wholePng(16384, 16384, 1, 3); }, "too large"},
    {"Rgba8192Squared", [] { return wholePng(8192, 8192, 8, 6); }, "too large"},
    {"PalettedOnePastTheCap", [] { return wholePng(4097, 4096, 1, 3); }, "too large"},
    {"GreyOnePastTheCap", [] { return wholePng(4096, 4097, 1, 0); }, "too large"},
    {"HeaderSays4194336By32", [] { return thinPng(4194336, 32, 6); }, "too large"},
    {"PalettedHeaderSays4194336By32", [] { return thinPng(4194336, 32, 3); }, "too large"},
    {"ChunkLengthSays1200MB", lyingChunkLength, "outofdata"},
    {"RgbaAtTheCapWithAFewBytes", [] { return thinPng(4096, 4096, 6); }, "not enough pixels"},
    {"GifScreen8000Squared", [] { return gifScreen(8000, 8000); }, "too large"},
};

class ImageBombs : public testing::TestWithParam<BombCase> {};

TEST_P(ImageBombs, AreRefusedFromTheHeaderWithoutReservingThePicture)
{
    const Bytes file = GetParam().make();
    ASSERT_LT(file.size(), size_t(1) << 20);
    SDL_Surface *surface = nullptr;
    testing::internal::CaptureStdout();
    const size_t largest = largestAllocationDuring([&] { surface = decodeImageMemory(file.data(), file.size()); });
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("IMAGE ERROR: ") + GetParam().reason + "\n");
    EXPECT_EQ(surface, nullptr);
    SDL_FreeSurface(surface);
    // Nothing near the picture's size: at most a copy of the file.
    EXPECT_LT(largest, size_t(4) << 20);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageBombs, testing::ValuesIn(kBombs),
                         [](const testing::TestParamInfo<BombCase> &info) { return std::string(info.param.name); });

TEST(ImageBombs, ThePalettedDecoderRefusesPastTheCapOnItsOwn)
{
    const Bytes file = wholePng(4097, 4096, 1, 3);
    EXPECT_EQ(decodeIndexedPng(file.data(), file.size()).error, "too large");
}

TEST(ImageBombs, ImagesAtTheCapDecodeOnBothPaths)
{
    for (const uint8_t colourType : {uint8_t(3), uint8_t(0)}) {
        const Bytes file = wholePng(4096, 4096, 1, colourType);
        testing::internal::CaptureStdout();
        SDL_Surface *surface = decodeImageMemory(file.data(), file.size());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_NE(surface, nullptr) << int(colourType);
        EXPECT_EQ(surface->w, 4096);
        EXPECT_EQ(surface->h, 4096);
        EXPECT_EQ(surface->format->BytesPerPixel, colourType == 3 ? 1 : 4);
        SDL_FreeSurface(surface);
    }
    EXPECT_EQ(uint64_t(4096) * 4096, MAX_IMAGE_PIXELS);
}

}  // namespace
