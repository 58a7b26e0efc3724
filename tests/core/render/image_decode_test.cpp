/*
 * Checks image decoding on PNGs built in memory by png_fixture. Indexed files must decode to 8-bit
 * surfaces that keep the file's indices and palette, with tRNS alphas, and stb_image serves as an
 * independent check of the colours. Malformed files must give no surface and print exactly one
 * "IMAGE ERROR: " line naming the reason. Grey, grey-alpha, RGB and RGBA files must come out as
 * RGBA or RGB24 surfaces without a palette. Reading from disk must work, and a missing file must
 * fail without printing.
 */
#include "core/render/image_decode.h"
#include "core/render/indexed_png.h"

#include "core/png_fixture.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace OrvikOnline;
using namespace png_fixture;

namespace {

// Lets SurfacePtr free every decoded surface when it goes out of scope.
struct SurfaceDeleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SurfacePtr decode(const Bytes &bytes)
{
    return SurfacePtr(decodeImageMemory(bytes.data(), bytes.size()));
}

// Decodes with standard output captured; returns what was printed.
std::string decodeCapturingOutput(const Bytes &bytes, SurfacePtr &surface)
{
    testing::internal::CaptureStdout();
    surface = decode(bytes);
    // Flushes stdout so anything the decoder buffered is in the capture before it is read.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

const uint8_t *pixelRow(const SDL_Surface *s, int y)
{
    // Rows are stepped by pitch rather than width, since a surface row may be padded.
    return static_cast<const uint8_t *>(s->pixels) + size_t(y) * s->pitch;
}

const std::vector<Rgb> kThreeColours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

} // namespace

// --- Indexed PNG files keep their palette and indices --------------------

struct IndexedCase {
    int depth;
    bool interlaced;
    uint32_t width, height;
    friend void PrintTo(const IndexedCase &c, std::ostream *os)
    {
        *os << c.depth << "-bit " << c.width << "x" << c.height << (c.interlaced ? " interlaced" : "");
    }
};

class IndexedPngDecode : public testing::TestWithParam<IndexedCase> {};

TEST_P(IndexedPngDecode, KeepsIndicesAndPaletteWithTransparency)
{
    const IndexedCase c = GetParam();
    // A depth-d palette has 2^d entries, capped at 256: depths 1, 2, 4 and 8 give 2, 4, 16 and
    // 256.
    const int entries = std::min(1 << c.depth, 256);
    std::vector<Rgb> palette;
    for (int i = 0; i < entries; ++i)
        palette.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3)});
    std::vector<uint8_t> indices(size_t(c.width) * c.height);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t((i * 5 + i / c.width) % entries);

    // tRNS gives entry 0 alpha 0 and entry 1 alpha 128. Every later entry must come out opaque.
    const Bytes png = indexedPng(c.width, c.height, c.depth, palette, {0, 128}, indices, c.interlaced);
    const SurfacePtr s = decode(png);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, int(c.width));
    EXPECT_EQ(s->h, int(c.height));
    // Whatever the file's bit depth, the surface stores one index per byte.
    EXPECT_EQ(s->format->BitsPerPixel, 8);
    ASSERT_NE(s->format->palette, nullptr);
    const SDL_Color *colours = s->format->palette->colors;
    EXPECT_EQ(colours[0].a, 0);
    EXPECT_EQ(colours[1].a, 128);
    for (int i = 0; i < entries; ++i) {
        EXPECT_EQ(colours[i].r, palette[i].r) << i;
        EXPECT_EQ(colours[i].g, palette[i].g) << i;
        EXPECT_EQ(colours[i].b, palette[i].b) << i;
        if (i >= 2) {
            EXPECT_EQ(colours[i].a, 255) << i;
        }
    }
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x)
            ASSERT_EQ(pixelRow(s.get(), int(y))[x], indices[size_t(y) * c.width + x]) << x << "," << y;

    // stb_image expands the same file to RGBA: an independent check that
    // index and palette together give the file's colours.
    int w = 0, h = 0, n = 0;
    // Asking stb_image for 4 channels yields RGBA even for the fully opaque entries.
    stbi_uc *rgba = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(rgba, nullptr);
    for (int i = 0; i < w * h; ++i) {
        // Looks up each pixel's colour through the surface's own index and palette, so both must
        // agree with the file.
        const SDL_Color &col = colours[pixelRow(s.get(), i / w)[i % w]];
        ASSERT_EQ((std::vector<uint8_t>{col.r, col.g, col.b, col.a}),
                  (std::vector<uint8_t>(rgba + i * 4, rgba + i * 4 + 4))) << i;
    }
    stbi_image_free(rgba);
}

// Widths such as 13 at depth 1 or 7 at depth 2 leave the last byte of each row partly used. The
// interlaced cases include a 1 x 1 image whose Adam7 passes are mostly empty.
INSTANTIATE_TEST_SUITE_P(BitDepths, IndexedPngDecode,
                         testing::Values(IndexedCase{1, false, 13, 5}, IndexedCase{2, false, 7, 6},
                                         IndexedCase{4, false, 9, 4}, IndexedCase{8, false, 17, 9},
                                         IndexedCase{1, true, 11, 10}, IndexedCase{2, true, 3, 2},
                                         IndexedCase{4, true, 9, 9}, IndexedCase{8, true, 1, 1}),
                         [](const testing::TestParamInfo<IndexedCase> &info) {
                             return "Depth" + std::to_string(info.param.depth) +
                                    (info.param.interlaced ? "Interlaced" : "");
                         });

TEST(IndexedPngDecode, ThreeEntryPaletteWithTwoByteTrns)
{
    // tRNS has two values for a three-entry palette, so entry 2 falls back to 255. The indices run
    // backwards to show that pixel order is kept.
    const SurfacePtr s = decode(indexedPng(3, 1, 8, kThreeColours, {10, 20}, {2, 1, 0}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format->BytesPerPixel, 1);
    const SDL_Color *colours = s->format->palette->colors;
    EXPECT_EQ(colours[0].a, 10);
    EXPECT_EQ(colours[1].a, 20);
    EXPECT_EQ(colours[2].a, 255);
    EXPECT_EQ(colours[2].b, 255);
    EXPECT_EQ(pixelRow(s.get(), 0)[0], 2);
    EXPECT_EQ(pixelRow(s.get(), 0)[1], 1);
    EXPECT_EQ(pixelRow(s.get(), 0)[2], 0);
}

TEST(IndexedPngDecode, EachDecodeReturnsItsOwnPaletteAcrossThreads)
{
    // Two threads decode different palettes at once; each surface must get
    // its own file's colours.
    const Bytes red = indexedPng(4, 4, 8, {{200, 0, 0}}, {}, std::vector<uint8_t>(16, 0));
    // The blue file has two entries and uses index 1, while the red file uses index 0. A palette
    // mixed up between threads would fail the r, b or index check.
    const Bytes blue = indexedPng(4, 4, 8, {{0, 0, 200}, {0, 0, 100}}, {}, std::vector<uint8_t>(16, 1));
    auto run = [](const Bytes &png, uint8_t wantR, uint8_t wantB, int index, bool &ok) {
        ok = true;
        // 200 decodes per thread give the two threads many chances to overlap. The loop stops at
        // the first mismatch.
        for (int i = 0; i < 200 && ok; ++i) {
            const IndexedPngResult r = decodeIndexedPng(png.data(), png.size());
            ok = r.decoded && r.palette[index].r == wantR && r.palette[index].b == wantB &&
                 r.indices[0] == index;
        }
    };
    bool okRed = false, okBlue = false;
    std::thread a(run, std::cref(red), 200, 0, 0, std::ref(okRed));
    std::thread b(run, std::cref(blue), 0, 100, 1, std::ref(okBlue));
    a.join();
    b.join();
    EXPECT_TRUE(okRed);
    EXPECT_TRUE(okBlue);
}

// --- Failure texts -------------------------------------------------------

struct ErrorCase {
    const char *name;
    Bytes png;
    const char *reason;
    friend void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }
};

// Writes the signature and then the chunks exactly as given. That lets a case reorder chunks,
// leave some out, or give one a bad length.
Bytes withChunks(std::initializer_list<std::pair<const char *, Bytes>> chunks)
{
    Bytes png = signature();
    for (const auto &c : chunks)
        chunk(png, c.first, c.second);
    return png;
}

std::vector<ErrorCase> errorCases()
{
    // A 2 x 1 paletted header. Its data is filter 0 followed by indices 0 and 1, which is exactly
    // one full row.
    const Bytes header = ihdr(2, 1, 8, 3);
    const Bytes plte3 = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    const Bytes data = zlibCompress({0, 0, 1});
    // 769 bytes is one more than 256 palette entries hold. 4000 x 4000 is 16,000,000 pixels, under
    // 4096 * 4096, so it fails for missing data rather than size. A depth of 16 is refused for the
    // paletted colour type.
    return {
        {"PlteTooLong", withChunks({{"IHDR", header}, {"PLTE", Bytes(769, 1)}, {"IDAT", data}, {"IEND", {}}}),
         "invalid PLTE"},
        {"PlteNotMultipleOf3", withChunks({{"IHDR", header}, {"PLTE", Bytes(10, 1)}, {"IDAT", data}, {"IEND", {}}}),
         "invalid PLTE"},
        {"TrnsAfterIdat", withChunks({{"IHDR", header}, {"PLTE", plte3}, {"IDAT", data}, {"tRNS", {1}}, {"IEND", {}}}),
         "tRNS after IDAT"},
        {"TrnsBeforePlte", withChunks({{"IHDR", header}, {"tRNS", {1}}, {"PLTE", plte3}, {"IDAT", data}, {"IEND", {}}}),
         "tRNS before PLTE"},
        {"TrnsLongerThanPalette",
         withChunks({{"IHDR", header}, {"PLTE", plte3}, {"tRNS", {1, 2, 3, 4}}, {"IDAT", data}, {"IEND", {}}}),
         "bad tRNS len"},
        {"NoPalette", withChunks({{"IHDR", header}, {"IDAT", data}, {"IEND", {}}}), "no PLTE"},
        {"NoImageData", withChunks({{"IHDR", header}, {"PLTE", plte3}, {"IEND", {}}}), "no IDAT"},
        {"TooFewPixels", withChunks({{"IHDR", header}, {"PLTE", plte3}, {"IDAT", zlibCompress({0, 1})}, {"IEND", {}}}),
         "not enough pixels"},
        {"ClaimsHugeImageWithLittleData",
         withChunks({{"IHDR", ihdr(4000, 4000, 8, 3)}, {"PLTE", plte3}, {"IDAT", data}, {"IEND", {}}}),
         "not enough pixels"},
        {"CorruptDeflateStream",
         withChunks({{"IHDR", header}, {"PLTE", plte3}, {"IDAT", Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF}}, {"IEND", {}}}),
         "bad zlib data"},
        {"BadFilter", withChunks({{"IHDR", header}, {"PLTE", plte3}, {"IDAT", zlibCompress({9, 0, 1})}, {"IEND", {}}}),
         "invalid filter"},
        {"ZeroWidth", withChunks({{"IHDR", ihdr(0, 1, 8, 3)}, {"PLTE", plte3}, {"IDAT", data}, {"IEND", {}}}),
         "0-pixel image"},
        {"HugeDimensions",
         withChunks({{"IHDR", ihdr(1u << 20, 1u << 20, 8, 3)}, {"PLTE", plte3}, {"IDAT", data}, {"IEND", {}}}),
         "too large"},
        {"SixteenBitIndexed", withChunks({{"IHDR", ihdr(2, 1, 16, 3)}, {"PLTE", plte3}, {"IEND", {}}}), "bad ctype"},
        {"UnknownCriticalChunk", withChunks({{"IHDR", header}, {"PLTE", plte3}, {"ZZZZ", {}}, {"IEND", {}}}),
         "ZZZZ PNG chunk not known"},
        // The file's own bytes in the reason are escaped: a zero byte once
        // emptied the reason, and an empty reason was taken for success.
        {"UnknownChunkOfZeroBytes", indexedPngWithZeroTypeChunk(), "\\x00\\x00\\x00\\x00 PNG chunk not known"},
        {"UnknownChunkOfOddBytes",
         withChunks({{"IHDR", header}, {"PLTE", plte3}, {"\x01Z\\\xFF", {}}, {"IEND", {}}}),
         "\\x01Z\\x5C\\xFF PNG chunk not known"},
        // A PLTE after the image data leaves no palette entries.
        {"PaletteEmptiedAfterImageData", indexedPngWithPaletteEmptiedAfterData(), "no PLTE"},
        {"Truncated",
         [&] {
             Bytes b = withChunks({{"IHDR", header}, {"PLTE", plte3}, {"IDAT", data}});
             // There is no IEND, and cutting 6 bytes removes IDAT's 4-byte CRC and the last 2
             // bytes of its data.
             b.resize(b.size() - 6);
             return b;
         }(),
         "outofdata"},
        {"NotAnImage", Bytes{'h', 'e', 'l', 'l', 'o'}, "unknown image type"},
    };
}

class ImageDecodeErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ImageDecodeErrors, PrintsTheDecoderReason)
{
    SurfacePtr s;
    const std::string out = decodeCapturingOutput(GetParam().png, s);
    EXPECT_FALSE(s);
    // The printed line must match exactly, with nothing before or after it.
    EXPECT_EQ(out, std::string("IMAGE ERROR: ") + GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageDecodeErrors, testing::ValuesIn(errorCases()),
                         [](const testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); });

TEST(ImageDecodeErrors, FailedDecodeReturnsNoPalette)
{
    // A 1 x 1 file with a palette but no IDAT. Even though the palette was read, a failed decode
    // must report an empty palette and no indices.
    const Bytes bad = withChunks({{"IHDR", ihdr(1, 1, 8, 3)}, {"PLTE", {1, 2, 3}}, {"IEND", {}}});
    const IndexedPngResult r = decodeIndexedPng(bad.data(), bad.size());
    EXPECT_FALSE(r.decoded);
    EXPECT_EQ(r.error, "no IDAT");
    EXPECT_EQ(r.paletteCount, 0);
    EXPECT_TRUE(r.indices.empty());
}

// --- Non-indexed images ---------------------------------------------------

TEST(PlainImageDecode, RgbaBytesInMemoryAreRedGreenBlueAlpha)
{
    // Colour type 6 at 2 x 1 gives a pitch of exactly 2 * 4 bytes with no padding, and the bytes
    // in memory keep the file's R, G, B, A order.
    const SurfacePtr s = decode(plainPng(2, 1, 6, {10, 20, 30, 40, 50, 60, 70, 80}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format->BitsPerPixel, 32);
    EXPECT_EQ(s->pitch, 8);
    const uint8_t *p = pixelRow(s.get(), 0);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
    EXPECT_EQ(s->format->Amask, 0xFF000000u);
    EXPECT_EQ(s->format->Rmask, 0x000000FFu);
}

TEST(PlainImageDecode, RgbBecomesTwentyFourBitSurface)
{
    // Colour type 2 stays three bytes per pixel, and row 1 holds the second pixel.
    const SurfacePtr s = decode(plainPng(1, 2, 2, {1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_RGB24);
    const uint8_t *p = pixelRow(s.get(), 1);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{4, 5, 6}));
}

struct GreyCase {
    const char *name;
    uint8_t colourType;
    std::vector<uint8_t> samples;
    std::vector<uint8_t> rgba;
    friend void PrintTo(const GreyCase &c, std::ostream *os) { *os << c.name; }
};

class GreyImageDecode : public testing::TestWithParam<GreyCase> {};

TEST_P(GreyImageDecode, WidensToRgba)
{
    // Decoded right after an indexed file, so a palette left over from that
    // decode would show here.
    decode(indexedPng(1, 1, 8, kThreeColours, {}, {1}));
    const SurfacePtr s = decode(plainPng(2, 1, GetParam().colourType, GetParam().samples));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format->BitsPerPixel, 32);
    EXPECT_EQ(s->format->palette, nullptr);
    const uint8_t *p = pixelRow(s.get(), 0);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), GetParam().rgba);
}

// Grey is copied into R, G and B with alpha 255. Grey-alpha takes its alpha from the second sample
// of each pair.
INSTANTIATE_TEST_SUITE_P(Cases, GreyImageDecode,
                         testing::Values(GreyCase{"Grey", 0, {0x40, 0xC0}, {0x40, 0x40, 0x40, 255, 0xC0, 0xC0, 0xC0, 255}},
                                         GreyCase{"GreyAlpha", 4, {0x40, 7, 0xC0, 9},
                                                  {0x40, 0x40, 0x40, 7, 0xC0, 0xC0, 0xC0, 9}}),
                         [](const testing::TestParamInfo<GreyCase> &info) { return std::string(info.param.name); });

// --- Files ----------------------------------------------------------------

TEST(LoadImageSurface, ReadsAFileAndIsSilentWhenMissing)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvik_image_decode_test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "pal.png").string();
    const Bytes png = indexedPng(2, 2, 4, kThreeColours, {}, {0, 1, 2, 1});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(png.data()), std::streamsize(png.size()));

    const SurfacePtr s(loadImageSurface(path));
    ASSERT_TRUE(s);
    // The 2 x 2 indices are {0, 1, 2, 1}, so row 1, column 0 holds index 2.
    EXPECT_EQ(pixelRow(s.get(), 1)[0], 2);

    testing::internal::CaptureStdout();
    EXPECT_EQ(loadImageSurface((dir / "missing.png").string()), nullptr);
    // A missing file gives null without printing an "IMAGE ERROR" line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Removes the test's temporary directory and the file written into it.
    std::filesystem::remove_all(dir);
}
