/*
 * Tests the renderer's draw state, its placement of images with camera offsets, tile layer culling
 * and drawing, and GUI-font text layout. Most tests draw into the fixture's 200 x 150
 * software-rendered window and read pixels back. Text tests compare a whole frame with the frame
 * from an equivalent simpler drawing. Tile span cases call tileLayerSpan directly, with no window.
 */
#include "core/render/renderer.h"

#include "core/render_fixture.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace OrvikOnline;
using render_fixture::RenderTest;
using render_fixture::kBlack, render_fixture::kRed, render_fixture::kGreen, render_fixture::kBlue, render_fixture::kWhite;

// --- Creation and draw colour -------------------------------------------

TEST_F(RenderTest, CreationReadsWindowSizeAndBecomesTextureRenderer)
{
    EXPECT_EQ(renderer->width, kWidth);
    EXPECT_EQ(renderer->height, kHeight);
    // The first renderer created becomes the global textureRenderer, and a later one does not
    // replace it.
    EXPECT_EQ(textureRenderer, renderer->sdlRenderer);
    EXPECT_EQ(renderer->drawColour, kWhite);
    EXPECT_EQ(renderer->blendMode, SDL_BLENDMODE_BLEND);
    EXPECT_EQ(renderer->cameraX, 0.0f);

    // A second renderer leaves the texture renderer as it was.
    std::unique_ptr<Renderer> second = createRenderer(50, 40, false, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(textureRenderer, renderer->sdlRenderer);
}

TEST_F(RenderTest, SetDrawColourReturnsPreviousAndPicksBlendFromAlpha)
{
    SDL_Renderer *sdl = renderer->sdlRenderer;
    // Returns the previous colour, white at first. A translucent alpha of 0x80 leaves SDL's draw
    // blend mode at blend.
    EXPECT_EQ(renderer->setDrawColour(0x80808080), kWhite);
    SDL_BlendMode mode;
    SDL_GetRenderDrawBlendMode(sdl, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(sdl, &r, &g, &b, &a);
    EXPECT_EQ(r, 0x80);
    EXPECT_EQ(a, 0x80);

    // The same colour again makes no SDL call: a colour set behind the
    // renderer's back survives.
    SDL_SetRenderDrawColor(sdl, 1, 2, 3, 4);
    EXPECT_EQ(renderer->setDrawColour(0x80808080), 0x80808080u);
    SDL_GetRenderDrawColor(sdl, &r, &g, &b, &a);
    EXPECT_EQ(r, 1);

    // An opaque colour switches SDL's draw blend mode to none.
    EXPECT_EQ(renderer->setDrawColour(kRed), 0x80808080u);
    SDL_GetRenderDrawBlendMode(sdl, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_NONE);
}

// --- Images --------------------------------------------------------------

struct TruncCase {
    double x;
    float cameraX;
    int screenX;
    friend void PrintTo(const TruncCase &c, std::ostream *os)
    {
        *os << "x " << c.x << " camera " << c.cameraX << " -> " << c.screenX;
    }
};

// Each case draws one red pixel and checks that it lands on screenX with black around it.
class ImagePlacement : public RenderTest, public testing::WithParamInterface<TruncCase> {};

TEST_P(ImagePlacement, TruncatesTowardsZeroAfterSubtractingTheCamera)
{
    // Worked cases: 10.7 - 0.5 = 10.2 gives 10, and 10.2 - 0.5 = 9.7 gives 9. 0.2 - 0.5 = -0.3
    // truncates towards zero to 0, where flooring would give -1. 50 + 30.25 gives 80, and 130.9 -
    // 100 gives 30.
    const TruncCase c = GetParam();
    Image *dot = solidImage(1, 1, kRed);
    renderer->cameraX = c.cameraX;
    renderer->cameraY = -0.75f;
    renderer->drawImagePart(dot, c.x, 20.2, 0, 0, 1, 1);
    // y: trunc(20.2 + 0.75) = 20
    EXPECT_EQ(pixel(c.screenX, 20), kRed);
    EXPECT_EQ(pixel(c.screenX + 1, 20), kBlack);
    // No left neighbour is checked at screen x 0.
    if (c.screenX > 0) {
        EXPECT_EQ(pixel(c.screenX - 1, 20), kBlack);
    }
    EXPECT_EQ(pixel(c.screenX, 21), kBlack);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImagePlacement,
                         testing::Values(TruncCase{10.7, 0.5f, 10}, TruncCase{10.2, 0.5f, 9},
                                         TruncCase{0.2, 0.5f, 0}, TruncCase{50.0, -30.25f, 80},
                                         TruncCase{130.9, 100.0f, 30}),
                         [](const testing::TestParamInfo<TruncCase> &info) {
                             return "ScreenX" + std::to_string(info.param.screenX);
                         });

TEST_F(RenderTest, ImagePartCopiesTheSourceRectangleOnePixelPerPixel)
{
    // Left half red, right half blue; draw only the blue half.
    Image *image = patternImage(4, 2, [](int x, int) { return x < 2 ? kRed : kBlue; });
    // The source rectangle (2, 0, 2, 2) is the blue half, copied unscaled to (30, 40) and so
    // ending at (31, 41).
    renderer->drawImagePart(image, 30, 40, 2, 0, 2, 2);
    EXPECT_EQ(pixel(30, 40), kBlue);
    EXPECT_EQ(pixel(31, 41), kBlue);
    EXPECT_EQ(pixel(32, 40), kBlack);
    EXPECT_EQ(pixel(30, 42), kBlack);

    renderer->drawImage(image, 60, 40);
    EXPECT_EQ(pixel(60, 40), kRed);
    EXPECT_EQ(pixel(63, 41), kBlue);
    EXPECT_EQ(pixel(64, 40), kBlack);
}

// Image pixels are multiplied by the draw colour, so white times 0x00FF00FF is green. A half alpha
// over black gives about 0x80 in the red channel.
TEST_F(RenderTest, DrawColourModulatesImages)
{
    Image *image = solidImage(2, 2, kWhite);
    renderer->setDrawColour(0x00FF00FF);
    renderer->drawImagePart(image, 5, 5, 0, 0, 2, 2);
    EXPECT_EQ(pixel(5, 5), kGreen);

    // Half alpha over black, with the texture blend mode from the renderer.
    renderer->setDrawColour(0xFFFFFF80);
    renderer->drawImagePart(image, 10, 5, 0, 0, 2, 2);
    const uint32_t p = pixel(10, 5);
    EXPECT_NEAR(int(p >> 24), 0x80, 2);

    // With the renderer's blendMode set to none, the texture is copied with its colour unblended,
    // and alpha does not darken it.
    renderer->blendMode = SDL_BLENDMODE_NONE;
    renderer->setDrawColour(0xFFFFFF80);
    renderer->drawImagePart(image, 15, 5, 0, 0, 2, 2);
    EXPECT_EQ(pixel(15, 5) >> 8, 0xFFFFFFu);
}

// A busy image is skipped by all three draw calls and stays busy. Empty and null images draw
// nothing.
TEST_F(RenderTest, BusyOrEmptyImagesDrawNothing)
{
    Image *image = solidImage(2, 2, kRed);
    image->setBusy(true);
    renderer->drawImagePart(image, 5, 5, 0, 0, 2, 2);
    renderer->drawImage(image, 5, 5);
    renderer->drawImagePartEx(image, 5, 5, 0, 0, 2, 2, 4, 4, 0);
    EXPECT_EQ(pixel(5, 5), kBlack);
    EXPECT_TRUE(image->isBusy());

    image->setBusy(false);
    renderer->drawImagePart(image, 5, 5, 0, 0, 2, 2);
    EXPECT_EQ(pixel(5, 5), kRed);
    EXPECT_FALSE(image->isBusy());

    Image empty(HashedString("empty"), nullptr, false, "");
    renderer->drawImage(&empty, 20, 20);
    renderer->drawImage(nullptr, 20, 20);
    EXPECT_EQ(pixel(20, 20), kBlack);
}

TEST_F(RenderTest, ImagePartExStretchesAndTurns)
{
    Image *image = patternImage(2, 1, [](int x, int) { return x == 0 ? kRed : kGreen; });
    renderer->cameraX = 10;
    // The camera moves the destination from x 20 to 10. The 2 x 1 source is stretched to 8 x 4, so
    // red fills x 10 to 13 and green fills x 14 to 17.
    renderer->drawImagePartEx(image, 20, 10, 0, 0, 2, 1, 8, 4, 0.0f);
    EXPECT_EQ(pixel(10, 10), kRed);
    EXPECT_EQ(pixel(13, 13), kRed);
    EXPECT_EQ(pixel(14, 10), kGreen);
    EXPECT_EQ(pixel(17, 13), kGreen);
    EXPECT_EQ(pixel(18, 10), kBlack);

    // The 180 degree turn keeps the box at x 30 to 37 and y 30 to 33 but swaps its halves, putting
    // green on the left and red on the right.
    renderer->drawImagePartEx(image, 40, 30, 0, 0, 2, 1, 8, 4, 180.0f);
    EXPECT_EQ(pixel(31, 31), kGreen);
    EXPECT_EQ(pixel(36, 32), kRed);
}

// --- Tile layers ---------------------------------------------------------

struct SpanCase {
    const char *name;
    int32_t columns, rows;
    double x, y;
    float cameraX, cameraY;
    int viewportW, viewportH;
    TileSpan expected;
    friend void PrintTo(const SpanCase &c, std::ostream *os) { *os << c.name; }
};

// Tiles are 16 x 16 px in every case.
class TileLayerSpan : public testing::TestWithParam<SpanCase> {};

TEST_P(TileLayerSpan, CoversTheVisibleCells)
{
    const SpanCase c = GetParam();
    const TileSpan s = tileLayerSpan(c.columns, c.rows, c.x, c.y, 16, 16, c.cameraX, c.cameraY, c.viewportW,
                                     c.viewportH);
    // Empty cases are checked only through empty(), since the span fields need not match there.
    if (c.expected.empty()) {
        EXPECT_TRUE(s.empty());
        return;
    }
    EXPECT_EQ(s.colStart, c.expected.colStart);
    EXPECT_EQ(s.colEnd, c.expected.colEnd);
    EXPECT_EQ(s.rowStart, c.expected.rowStart);
    EXPECT_EQ(s.rowEnd, c.expected.rowEnd);
}

// Case name and the expected span as colStart, colEnd, rowStart, rowEnd, with the last column and
// row included. In SmallLayer the whole 3 x 2 layer is visible, giving {0, 2, 0, 1}. In
// LayerLeftOfCamera both column bounds are clamped to the last column, 9. A layer with no cells
// gives an end of -1 before a start of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileLayerSpan,
    testing::Values(SpanCase{"CameraUpLeftOfLayer", 64, 64, 0, 0, -100, -50, 800, 600, {0, 43, 0, 34}},
                    SpanCase{"LayerLeftOfCamera", 10, 10, 0, 0, 1000, 0, 800, 600, {9, 9, 0, 9}},
                    SpanCase{"CameraInsideLayer", 64, 64, 0, 0, 160, 320, 320, 240, {10, 40, 20, 55}},
                    SpanCase{"SmallLayer", 3, 2, 50, 50, 0, 0, 800, 600, {0, 2, 0, 1}},
                    SpanCase{"ZeroWidth", 0, 5, 0, 0, 0, 0, 800, 600, {0, -1, 0, -1}},
                    SpanCase{"ZeroHeight", 5, 0, 0, 0, 0, 0, 800, 600, {0, -1, 0, -1}},
                    SpanCase{"NegativeSize", -3, 4, 0, 0, 0, 0, 800, 600, {0, -1, 0, -1}}),
    [](const testing::TestParamInfo<SpanCase> &info) { return std::string(info.param.name); });

namespace {

struct TestLayer : ITileLayer {
    int32_t columns, rows;
    std::vector<uint32_t> cells;
    int32_t tileColumns() const override { return columns; }
    int32_t tileRows() const override { return rows; }
    const uint32_t *tileCells() const override { return cells.data(); }
};

uint32_t cellAt(uint32_t tilesetCol, uint32_t tilesetRow)
{
    // The tileset column sits above bit 10 and the row in the low bits, so cellAt(2, 3) is 2048 |
    // 3 = 2051.
    return (tilesetCol << 10) | tilesetRow;
}

// A 4 x 4 tile (16 px) tileset: tile (c, r) is coloured (c*60, r*60, 200).
uint32_t tilesetColour(int x, int y)
{
    // Tile (1, 2) is 0x3C78C8FF: red 60, green 120, blue 200, opaque.
    return uint32_t(x / 16 * 60) << 24 | uint32_t(y / 16 * 60) << 16 | 200u << 8 | 0xFF;
}

} // namespace

TEST_F(RenderTest, TileLayerDrawsEachCellFromItsTilesetTile)
{
    Image *tileset = patternImage(64, 64, tilesetColour);
    TestLayer layer;
    layer.columns = 20;
    layer.rows = 12;
    for (int32_t r = 0; r < layer.rows; ++r)
        for (int32_t c = 0; c < layer.columns; ++c)
            layer.cells.push_back((c + r) % 5 == 4 ? 0x123FFFFFu /* empty, with a type */ : cellAt(c % 4, r % 4));
    renderer->cameraX = -20.5f;
    renderer->cameraY = 7.0f;
    renderer->drawTileLayer(layer, tileset, 0, 0, 16, 16);

    for (int32_t r = 0; r < layer.rows; ++r) {
        for (int32_t c = 0; c < layer.columns; ++c) {
            // Screen position of the cell's centre: trunc(c*16 - cameraX) + 8.
            const int sx = int(c * 16 + 20.5) + 8, sy = int(r * 16 - 7.0) + 8;
            if (sx >= kWidth || sy < 0 || sy >= kHeight)
                continue;
            const uint32_t expected = (c + r) % 5 == 4 ? kBlack : tilesetColour((c % 4) * 16, (r % 4) * 16);
            ASSERT_EQ(pixel(sx, sy), expected) << "cell " << c << "," << r;
        }
    }
    // Left of the layer stays clear.
    EXPECT_EQ(pixel(19, 50), kBlack);
}

TEST_F(RenderTest, TileLayerWithoutCellsDrawsNothing)
{
    Image *tileset = solidImage(16, 16, kRed);
    TestLayer layer;
    // Storage holds a cell, but a zero or negative column or row count must stop any drawing.
    layer.cells = {cellAt(0, 0)}; // one cell of storage, but the layer is empty
    for (auto size : {std::pair<int32_t, int32_t>{0, 1}, {1, 0}, {0, 0}, {-2, 3}}) {
        layer.columns = size.first;
        layer.rows = size.second;
        renderer->drawTileLayer(layer, tileset, 0, 0, 16, 16);
    }
    EXPECT_EQ(pixel(0, 0), kBlack);
    EXPECT_EQ(pixel(8, 8), kBlack);

    layer.columns = layer.rows = 1;
    renderer->drawTileLayer(layer, tileset, 0, 0, 16, 16);
    EXPECT_EQ(pixel(8, 8), kRed);
}

// --- GUI-font text -------------------------------------------------------

class FontTextTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // A fatal failure in the base SetUp leaves no renderer to open the font on.
        if (HasFatalFailure())
            return;
        testFont = std::make_unique<render_fixture::TestFont>();
        ASSERT_TRUE(testFont->open(renderer->sdlRenderer));
        font = testFont->font;
        texture = testFont->texture;
    }

    void TearDown() override
    {
        testFont.reset(); // its texture belongs to the renderer
        RenderTest::TearDown();
    }

    std::vector<uint32_t> frame() const
    {
        std::vector<uint32_t> out(size_t(kWidth) * kHeight);
        // The pitch is kWidth * 4 because each RGBA8888 pixel takes four bytes.
        SDL_RenderReadPixels(renderer->sdlRenderer, nullptr, SDL_PIXELFORMAT_RGBA8888, out.data(), kWidth * 4);
        return out;
    }

    size_t litPixels() const
    {
        size_t n = 0;
        for (uint32_t p : frame())
            n += p != kBlack;
        return n;
    }

    float advance(unsigned c) const { return testFont->advance(c); }

    void text(const char *s, double x, double y, int32_t wrap = 0, int32_t spacing = 0)
    {
        renderer->drawFontText(font, texture, s, x, y, wrap, spacing);
    }

    // Draws `drawn`, then `reference` (a callable drawing the same picture
    // another way), and expects identical frames.
    template <typename Reference>
    void expectSameFrame(const char *drawn, int32_t wrap, int32_t spacing, Reference reference)
    {
        clearScreen(kBlack);
        text(drawn, 10, 10, wrap, spacing);
        const std::vector<uint32_t> got = frame();
        // Requiring lit pixels stops two blank frames from passing as equal.
        EXPECT_GT(litPixels(), 20u);
        clearScreen(kBlack);
        reference();
        EXPECT_TRUE(got == frame()) << "text: " << drawn;
    }

    std::unique_ptr<render_fixture::TestFont> testFont;
    ImFont *font = nullptr;
    SDL_Texture *texture = nullptr;
};

TEST_F(FontTextTest, LineFeedReturnsToXOneFontSizeLower)
{
    expectSameFrame("AB\nCD", 0, 0, [&] {
        text("AB", 10, 10);
        text("CD", 10, 10 + font->FontSize);
    });
    // A carriage return followed by a line feed makes the same single line break as a line feed
    // alone.
    expectSameFrame("AB\r\nCD", 0, 0, [&] {
        text("AB", 10, 10);
        text("CD", 10, 10 + font->FontSize);
    });
}

TEST_F(FontTextTest, WrapBreaksBeforeTheFirstGlyphPastTheWidth)
{
    // One pixel less than A's and B's advances together pushes C to a new line. At exactly that
    // sum C stays on the first line and D moves.
    const int32_t wrap = int32_t(advance('A')) + int32_t(advance('B')) - 1;
    expectSameFrame("ABCD", wrap, 0, [&] { text("AB\nCD", 10, 10); });
    // Exactly at the width is not past it.
    expectSameFrame("ABCD", wrap + 1, 0, [&] { text("ABC\nD", 10, 10); });
}

TEST_F(FontTextTest, SpacesDoNotCountTowardsTheWrapWidth)
{
    const int32_t wrap = int32_t(advance('A'));
    // The wrap width fits only A, yet B stays on the first line because the space before it is not
    // counted.
    expectSameFrame("A BC", wrap, 0, [&] { text("A B\nC", 10, 10); });
}

TEST_F(FontTextTest, SpacingWidensEveryAdvance)
{
    expectSameFrame("AB", 0, 5, [&] {
        text("A", 10, 10);
        // The spacing of 5 is added to A's advance before B is placed.
        text("B", 10 + double(advance('A') + 5.0f), 10);
    });
}

TEST_F(FontTextTest, MultiByteCharacterIsOneGlyph)
{
    // The two bytes form one UTF-8 character, drawn as a single glyph. A follows after that
    // glyph's advance, found from its code point.
    expectSameFrame("\xC3\xA9" "A", 0, 0, [&] {
        text("\xC3\xA9", 10, 10);
        text("A", 10 + double(advance(0xE9)), 10);
    });
}

TEST_F(FontTextTest, DrawColourTintsTextAndNoAtlasDrawsNothing)
{
    renderer->setDrawColour(kRed);
    text("Hello", 10, 10);
    size_t lit = 0;
    for (uint32_t p : frame()) {
        if (p == kBlack)
            continue;
        ++lit;
        // A red draw colour leaves the green and blue channels at zero on every lit pixel.
        EXPECT_EQ(p & 0x00FFFF00u, 0u);
    }
    EXPECT_GT(lit, 20u);

    clearScreen(kBlack);
    // A null atlas texture draws no glyphs at all.
    renderer->drawFontText(font, nullptr, "Hello", 10, 10, 0, 0);
    EXPECT_EQ(litPixels(), 0u);
}
