/*
 * Checks DrawQueue from both ends. Each push copies the queue's current colour, blend mode and
 * clip into a command, and adds a running depth offset that grows by 1e-7 per push. Capacity
 * starts at 500 and doubles, and clear keeps both the offset and the capacity. The replay tests
 * flush onto the RenderTest screen, where larger depths draw later and equal depths keep push
 * order. They read single pixels back to check clipping, blending, camera truncation and tinting,
 * and they compare tile and text output against drawing straight through the Renderer.
 */
#include "core/render/draw_queue.h"

#include "core/render_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace OrvikOnline;
using render_fixture::RenderTest;
using render_fixture::kBlack, render_fixture::kRed, render_fixture::kGreen, render_fixture::kBlue, render_fixture::kWhite;

namespace {

// Minimal ITileLayer that hands out its vector's storage. Each test fills cells row by row with
// columns * rows entries.
struct GridLayer : ITileLayer {
    int32_t columns = 0, rows = 0;
    std::vector<uint32_t> cells;
    int32_t tileColumns() const override { return columns; }
    int32_t tileRows() const override { return rows; }
    const uint32_t *tileCells() const override { return cells.data(); }
};

} // namespace

// --- Pushing --------------------------------------------------------------

TEST(DrawQueuePush, CommandsCopyTheStateAndTheRunningOffset)
{
    // A fresh queue starts drawing opaque white with alpha blending and no clip, with room for 500
    // commands and a zero offset.
    DrawQueue queue;
    EXPECT_EQ(queue.colour, kWhite);
    EXPECT_EQ(queue.blendMode, SDL_BLENDMODE_BLEND);
    EXPECT_FALSE(queue.clipEnabled);
    EXPECT_EQ(queue.capacity(), 500u);
    EXPECT_EQ(queue.depthOffset(), 0.0);

    // This is the first push, so it gets offset 0 and its depth stays exactly 10.0.
    queue.pushFillRect(1.5f, 2.5f, 3, 4, 10.0);
    queue.colour = 0x11223344;
    queue.blendMode = SDL_BLENDMODE_ADD;
    queue.clipEnabled = true;
    queue.clipRect = {5, 6, 7, 8};
    queue.pushImagePart(nullptr, 9.5, 10.5, 1, 2, 3, 4, 10.0);

    ASSERT_EQ(queue.count(), 2u);
    // Command a was pushed before the state changes and must still show the defaults. That proves
    // each command stores its own copy rather than reading the queue's fields later.
    const DrawCommand &a = queue.command(0), &b = queue.command(1);
    EXPECT_EQ(a.kind, DRAW_FILL_RECT);
    EXPECT_EQ(a.colour, kWhite);
    EXPECT_FALSE(a.clipEnabled);
    EXPECT_EQ(a.fillRect.x, 1.5f);
    EXPECT_EQ(a.fillRect.height, 4);
    EXPECT_EQ(b.kind, DRAW_IMAGE_PART);
    EXPECT_EQ(b.colour, 0x11223344u);
    EXPECT_EQ(b.blendMode, SDL_BLENDMODE_ADD);
    EXPECT_TRUE(b.clipEnabled);
    EXPECT_EQ(b.clipRect.width, 7);
    EXPECT_EQ(b.imagePart.sourceHeight, 4);
    EXPECT_EQ(a.depth, 10.0);
    // Both commands asked for depth 10, yet b ends 1e-7 deeper. After two pushes the offset reads
    // 2e-7, ready for the next push.
    EXPECT_NEAR(b.depth - a.depth, 1e-7, 1e-12);
    EXPECT_NEAR(queue.depthOffset(), 2e-7, 1e-15);
}

// The 501st push raises capacity from 500 to 1000 and keeps every earlier command intact. Pushing
// 600 more brings the total to 1101, which is past 1000, so capacity doubles again to 2000.
TEST(DrawQueuePush, GrowsPastFiveHundredKeepingEarlierCommands)
{
    DrawQueue queue;
    for (int i = 0; i < 500; ++i)
        queue.pushFillRect(float(i), 0, i, 1, 0);
    EXPECT_EQ(queue.capacity(), 500u);
    queue.pushFillRect(500, 0, 500, 1, 0);
    EXPECT_EQ(queue.capacity(), 1000u);
    ASSERT_EQ(queue.count(), 501u);
    for (int i = 0; i <= 500; ++i) {
        ASSERT_EQ(queue.command(size_t(i)).fillRect.width, i);
        ASSERT_EQ(queue.command(size_t(i)).fillRect.x, float(i));
    }
    for (int i = 0; i < 600; ++i)
        queue.pushFillRect(0, 0, 1, 1, 0);
    EXPECT_EQ(queue.capacity(), 2000u);
}

TEST(DrawQueuePush, ClearDropsCommandsButNotTheOffsetOrCapacity)
{
    // 501 fills and one text make 502 pushes, so capacity reaches 1000 and the offset is about
    // 502e-7 before the clear.
    DrawQueue queue;
    for (int i = 0; i < 501; ++i)
        queue.pushFillRect(0, 0, 1, 1, 0);
    queue.pushFontText(nullptr, "owned", 0, 0, 0); // its copy is freed by clear
    const double offset = queue.depthOffset();
    queue.clear();
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_EQ(queue.capacity(), 1000u);
    EXPECT_EQ(queue.depthOffset(), offset);
    queue.pushFillRect(0, 0, 1, 1, 3.0);
    // The offset carries on across clear, so the first command after it is not back at offset 0.
    EXPECT_DOUBLE_EQ(queue.command(0).depth, 3.0 + offset);
}

TEST(DrawQueuePush, FontTextKeepsItsOwnCopy)
{
    DrawQueue queue;
    char text[] = "abc";
    // Passing a mutable buffer and overwriting it after the push shows that the command holds its
    // own copy of the text.
    queue.pushFontText(nullptr, text, 1, 2, 0);
    std::strcpy(text, "xyz");
    EXPECT_STREQ(queue.command(0).fontText.text, "abc");
    EXPECT_EQ(queue.command(0).fontText.wrap, 0);
    // With a null font the command has no atlas, and wrap defaults to 0.
    EXPECT_EQ(queue.command(0).fontText.atlas, nullptr);
}

// --- Replay ---------------------------------------------------------------

class DrawQueueReplay : public RenderTest {
protected:
    // Built anew for every test, so each replay test starts with a zero offset and no commands.
    DrawQueue queue;
};

// Each depth is tried with the two colours in both orders, so the result depends only on push
// order and not on which colour happens to win. A very negative depth and a very large one are
// included.
TEST_F(DrawQueueReplay, EqualDepthsReplayInPushOrder)
{
    for (double depth : {5.0, -2.0, 1e12}) {
        queue.colour = kRed;
        queue.pushFillRect(10, 10, 5, 5, depth);
        queue.colour = kGreen;
        queue.pushFillRect(10, 10, 5, 5, depth);
        queue.flush(*renderer);
        EXPECT_EQ(pixel(12, 12), kGreen) << depth;
        // Clearing between rounds drops the commands, but the offset keeps growing, as the push
        // tests show.
        queue.clear();

        queue.colour = kGreen;
        queue.pushFillRect(10, 10, 5, 5, depth);
        queue.colour = kRed;
        queue.pushFillRect(10, 10, 5, 5, depth);
        queue.flush(*renderer);
        EXPECT_EQ(pixel(12, 12), kRed) << depth;
        queue.clear();
    }
}

TEST_F(DrawQueueReplay, EqualDepthsKeepPushOrderWhereTheOffsetIsLostInPrecision)
{
    // At 1e12 a step of 1e-7 no longer changes a double: the depths are
    // truly equal, and only a stable replay keeps the last push on top.
    for (uint32_t i = 0; i < 100; ++i) {
        // Gives each push its own opaque colour: the step of 2 per channel reaches 198 at i = 99,
        // so no channel overflows.
        queue.colour = (i * 0x02020200u) | 0xFF;
        queue.pushFillRect(10, 10, 5, 5, 1e12);
    }
    queue.flush(*renderer);
    EXPECT_EQ(pixel(12, 12), (99u * 0x02020200u) | 0xFF);
}

// Green at 2.0 must cover red at 1.0, even though red was pushed later.
TEST_F(DrawQueueReplay, LargerDepthsDrawOnTop)
{
    queue.colour = kGreen;
    queue.pushFillRect(10, 10, 5, 5, 2.0);
    queue.colour = kRed;
    queue.pushFillRect(10, 10, 5, 5, 1.0);
    queue.colour = kBlue;
    // Blue at -1.0 is drawn first. It shows only at (16, 16), which lies outside the other two
    // rectangles (x and y 10 to 14).
    queue.pushFillRect(12, 12, 5, 5, -1.0);
    queue.flush(*renderer);
    EXPECT_EQ(pixel(12, 12), kGreen);
    EXPECT_EQ(pixel(16, 16), kBlue);
    // The commands stay queued, sorted.
    ASSERT_EQ(queue.count(), 3u);
    // Flush leaves the commands in the queue, now sorted by ascending depth.
    EXPECT_LT(queue.command(0).depth, queue.command(1).depth);
    EXPECT_LT(queue.command(1).depth, queue.command(2).depth);
}

// Red gets depth 1.0 + 0. The 1000 white pushes move the offset on, so green's offset is 1001e-7.
// Green's depth becomes 0.99999 + 0.0001001 = 1.0000901, just above red, and green is drawn last.
TEST_F(DrawQueueReplay, CloseDepthsFollowPushOrderAcrossTheOffsetSpan)
{
    queue.colour = kRed;
    queue.pushFillRect(10, 10, 5, 5, 1.0);
    queue.colour = kWhite;
    for (int i = 0; i < 1000; ++i)
        queue.pushFillRect(100, 100, 1, 1, 0.0);
    queue.colour = kGreen;
    queue.pushFillRect(10, 10, 5, 5, 0.99999);
    queue.flush(*renderer);
    EXPECT_EQ(pixel(12, 12), kGreen);
}

TEST_F(DrawQueueReplay, EmptyFlushResetsClipColourAndBlend)
{
    // The renderer's cached colour and blend mode are set to values different from SDL's own blend
    // mode. That way the test checks that flush resets the cache and the SDL state separately.
    SDL_Renderer *sdl = renderer->sdlRenderer;
    renderer->setDrawColour(0x123456FF);
    renderer->blendMode = SDL_BLENDMODE_ADD;
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_MOD);
    const SDL_Rect clip{1, 1, 5, 5};
    SDL_RenderSetClipRect(sdl, &clip);

    // There are no commands, yet flush still restores white, alpha blending and no clip.
    queue.flush(*renderer);
    EXPECT_EQ(renderer->drawColour, kWhite);
    EXPECT_EQ(renderer->blendMode, SDL_BLENDMODE_BLEND);
    SDL_BlendMode mode;
    SDL_GetRenderDrawBlendMode(sdl, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    EXPECT_FALSE(SDL_RenderIsClipEnabled(sdl));
}

TEST_F(DrawQueueReplay, ClipAppliesPerCommandAndIsRemovedAfterwards)
{
    queue.colour = kRed;
    queue.clipEnabled = true;
    queue.clipRect = {10, 10, 10, 10};
    // Covers the whole screen, but only the 10 x 10 clip from (10, 10) to (19, 19) may change.
    queue.pushFillRect(0, 0, kWidth, kHeight, 0); // clipped to the rectangle
    queue.clipEnabled = false;
    queue.colour = kGreen;
    queue.pushFillRect(50, 0, 10, 10, 0); // outside any clip: drawn whole
    queue.clipEnabled = true;
    // This clip lies inside the blue rectangle, so only (100, 100) to (104, 104) is painted.
    queue.clipRect = {100, 100, 5, 5};
    queue.colour = kBlue;
    queue.pushFillRect(90, 90, 30, 30, 0);
    queue.flush(*renderer);

    EXPECT_EQ(pixel(10, 10), kRed);
    EXPECT_EQ(pixel(19, 19), kRed);
    // (20, 20) is one past the clip's far corner, and (9, 15) one before its left edge.
    EXPECT_EQ(pixel(20, 20), kBlack);
    EXPECT_EQ(pixel(9, 15), kBlack);
    EXPECT_EQ(pixel(50, 0), kGreen);
    EXPECT_EQ(pixel(59, 9), kGreen);
    EXPECT_EQ(pixel(102, 102), kBlue);
    // (95, 95) is inside the blue rectangle but outside its clip, so it stays black.
    EXPECT_EQ(pixel(95, 95), kBlack);
    // Flush removes the last command's clip.
    EXPECT_FALSE(SDL_RenderIsClipEnabled(renderer->sdlRenderer));
}

TEST_F(DrawQueueReplay, ColourChangeKeepsTheCommandsBlendMode)
{
    // Two additive commands in a row with different colours: the second's
    // colour change must not fall back to overwriting.
    clearScreen(kRed);
    queue.blendMode = SDL_BLENDMODE_ADD;
    queue.colour = kGreen;
    queue.pushFillRect(0, 0, 10, 10, 0);
    queue.colour = kBlue;
    queue.pushFillRect(20, 0, 10, 10, 0);
    queue.blendMode = SDL_BLENDMODE_NONE;
    queue.colour = 0x00FF0080; // translucent, yet copied as is
    queue.pushFillRect(40, 0, 10, 10, 0);
    queue.flush(*renderer);
    EXPECT_EQ(pixel(5, 5), 0xFFFF00FFu);
    EXPECT_EQ(pixel(25, 5), 0xFF00FFFFu);
    // With no blending the green replaces the red background instead of mixing with it. Alpha is
    // masked off, so only the colour channels are compared.
    EXPECT_EQ(pixel(45, 5) & 0xFFFFFF00u, 0x00FF0000u);
}

TEST_F(DrawQueueReplay, ImagesDrawWithTheirCommandsColourAndTheCamera)
{
    Image *white = solidImage(4, 4, kWhite);
    // A 4 x 2 image whose left two columns are red and right two blue.
    Image *split = patternImage(4, 2, [](int x, int) { return x < 2 ? kRed : kBlue; });
    renderer->cameraX = 100.25f;
    renderer->cameraY = -20.0f;
    queue.colour = kGreen;
    // The white image is tinted by the command's green.
    queue.pushImage(white, 110.9, 0, 0);
    queue.colour = kWhite;
    // The source rectangle starts at x 2 with width 2, so only the blue half is drawn.
    queue.pushImagePart(split, 130.0, 5.5, 2, 0, 2, 2, 0);
    queue.flush(*renderer);

    // trunc(110.9 - 100.25) = 10, y 0 + 20
    EXPECT_EQ(pixel(10, 20), kGreen);
    EXPECT_EQ(pixel(13, 23), kGreen);
    // x 14 is one past the image's 4-pixel width.
    EXPECT_EQ(pixel(14, 20), kBlack);
    // trunc(130 - 100.25) = 29, trunc(5.5 + 20) = 25
    EXPECT_EQ(pixel(29, 25), kBlue);
    EXPECT_EQ(pixel(30, 26), kBlue);
    // x 31 is one past the 2-pixel-wide part.
    EXPECT_EQ(pixel(31, 25), kBlack);
}

TEST_F(DrawQueueReplay, FillRectTruncatesPositionAndCameraApart)
{
    renderer->cameraX = 0.75f;
    renderer->cameraY = 1.5f;
    // The colour was never set, so the default white is used.
    queue.pushFillRect(10.9f, 10.9f, 2, 2, 0);
    queue.flush(*renderer);
    // trunc(10.9) - trunc(0.75) = 10; trunc(10.9) - trunc(1.5) = 9
    EXPECT_EQ(pixel(10, 9), kWhite);
    EXPECT_EQ(pixel(11, 10), kWhite);
    EXPECT_EQ(pixel(12, 9), kBlack);
    EXPECT_EQ(pixel(10, 11), kBlack);
}

TEST_F(DrawQueueReplay, TileLayerAndTextReplayThroughTheRenderer)
{
    render_fixture::TestFont font;
    ASSERT_TRUE(font.open(renderer->sdlRenderer));
    Image *tileset = patternImage(32, 16, [](int x, int) { return x < 16 ? kRed : kBlue; });
    GridLayer layer;
    layer.columns = 2;
    layer.rows = 1;
    layer.cells = {1u << 10, 0}; // tileset column 1 (blue), then column 0 (red)

    queue.pushTileLayer(&layer, tileset, 0, 0, 16, 16, 0);
    queue.colour = kGreen;
    queue.pushFontText(font.font, "Hi", 40, 0, 0);
    // The atlas is taken from the font at push time, not at flush.
    EXPECT_EQ(queue.command(1).fontText.atlas, font.texture);
    queue.flush(*renderer);
    EXPECT_EQ(pixel(8, 8), kBlue);
    EXPECT_EQ(pixel(24, 8), kRed);

    // Reads the whole screen, redraws the same two things straight through the renderer, and
    // requires identical pixels.
    std::vector<uint32_t> viaQueue(size_t(kWidth) * kHeight), direct(viaQueue.size());
    SDL_RenderReadPixels(renderer->sdlRenderer, nullptr, SDL_PIXELFORMAT_RGBA8888, viaQueue.data(), kWidth * 4);
    clearScreen(kBlack);
    // Matches the white the queue held when the tile layer was pushed.
    renderer->setDrawColour(kWhite);
    renderer->drawTileLayer(layer, tileset, 0, 0, 16, 16);
    renderer->setDrawColour(kGreen);
    renderer->drawFontText(font.font, font.texture, "Hi", 40, 0, 0, 0);
    SDL_RenderReadPixels(renderer->sdlRenderer, nullptr, SDL_PIXELFORMAT_RGBA8888, direct.data(), kWidth * 4);
    EXPECT_TRUE(viaQueue == direct);
    // Frees the queue's copy of the text.
    queue.clear();
}

TEST_F(DrawQueueReplay, SceneLandsOnKnownPixels)
{
    // A frame as the game screen makes it: tile floor, a figure above it,
    // a translucent shade, a name above everything, camera on the figure.
    render_fixture::TestFont font;
    ASSERT_TRUE(font.open(renderer->sdlRenderer));
    // The left tile column is grass and the right tile column is path.
    Image *tileset = patternImage(32, 16, [](int x, int) { return x < 16 ? 0x208020FFu : 0x806020FFu; });
    Image *figure = patternImage(8, 12, [](int, int y) { return y < 4 ? 0xFFE0C0FFu : kBlue; });
    GridLayer floor;
    floor.columns = 40;
    floor.rows = 30;
    // Row-major fill of 40 x 30 cells. Row 10 uses tileset column 1, as in the tile layer test
    // above.
    for (int32_t r = 0; r < floor.rows; ++r)
        for (int32_t c = 0; c < floor.columns; ++c)
            floor.cells.push_back(r == 10 ? uint32_t(1) << 10 : 0u); // a path on row 10

    renderer->cameraX = 200.0f;
    renderer->cameraY = 100.0f;
    queue.colour = kWhite;
    queue.pushTileLayer(&floor, tileset, 0, 0, 16, 16, 0.0);
    queue.colour = 0xFFFFFFFF;
    queue.pushImage(figure, 300.6, 150.2, 5.0);        // screen (100, 50)
    queue.colour = 0x00000080;
    // Depth 4 is below the figure's 5, so the shade is drawn first. It covers screen rows 50 to 53
    // across x 90 to 119.
    queue.pushFillRect(290, 150, 30, 4, 4.0);           // shade at screen (90, 50), under the figure
    queue.colour = kWhite;
    // Depth 10 makes the name the last thing drawn. Its screen place is (296 - 200, 120 - 100) =
    // (96, 20).
    queue.pushFontText(font.font, "Bob", 296, 120, 10.0);
    queue.flush(*renderer);

    EXPECT_EQ(pixel(5, 5), 0x208020FFu);               // grass
    // Row 10 starts at world y 160, which is screen y 60 once the camera's 100 is taken off. The
    // +3 keeps the sample inside the row.
    EXPECT_EQ(pixel(5, 10 * 16 - 100 + 3), 0x806020FFu); // the path row
    EXPECT_EQ(pixel(103, 55), kBlue);                  // figure body
    // Head rows are y 0 to 3 of the figure, so screen rows 50 to 53. This overlaps the shade, and
    // the figure is drawn after it.
    EXPECT_EQ(pixel(101, 51), 0xFFE0C0FFu);            // figure head (drawn over the shade)
    const uint32_t shaded = pixel(92, 51);             // shade over grass
    // In this packing bits 16 to 23 hold green. Black at alpha 0x80 roughly halves grass's 0x80
    // green, with a tolerance of 3 for rounding.
    EXPECT_NEAR(int(shaded >> 16 & 0xFF), 0x80 / 2, 3);
    // More than ten white pixels must appear around the name's screen place.
    EXPECT_GT(countPixels(96, 20, 44, 25, kWhite), 10u);
    queue.clear();
}
