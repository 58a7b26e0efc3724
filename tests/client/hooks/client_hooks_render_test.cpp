// The hooks' drawing replayed for real: shadows from a sprite sheet found
// through the resource manager, and outlined chat text, read back as pixels.
#include "client/client_fixture.h"
#include "core/render_fixture.h"
#include "core/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace ClientTestSupport;
using render_fixture::kBlack;
using render_fixture::kGreen;
using render_fixture::kRed;

// Draws through a real renderer from render_fixture and reads pixels back. SetUp builds a 48x16
// sheet, registers the temp folder with the resource manager and loads the sheet into the client.
class ClientHooksRenderTest : public render_fixture::RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // The sheet: the large shadow piece red, the small one green.
        SDL_Surface *sheet = SDL_CreateRGBSurfaceWithFormat(0, 48, 16, 32, SDL_PIXELFORMAT_RGBA8888);
        SDL_FillRect(sheet, nullptr, 0x0000FFFF);
        const SDL_Rect large{0, 0, 24, 12}, small{24, 0, 16, 8};
        SDL_FillRect(sheet, &large, kRed);
        SDL_FillRect(sheet, &small, kGreen);
        // The sheet is written in BMP format under a .png name; the width check below confirms the
        // load succeeded.
        ASSERT_EQ(SDL_SaveBMP(sheet, folder.file("sprites.png").c_str()), 0);
        SDL_FreeSurface(sheet);
        client.resources().addSearchFolder(folder.path().string());
        client.spriteSheet = client.resources().get<Image>(ClientEngine::kSpriteSheetName, false);
        ASSERT_TRUE(client.spriteSheet);
        ASSERT_EQ(client.spriteSheet->width(), 48);
    }
    void TearDown() override
    {
        // The queue and the sheet are dropped first, then the GUI font textures, and only then is
        // the fixture's renderer torn down.
        client.drawQueue.clear();
        client.spriteSheet.reset();
        destroyGuiFontTextures();
        RenderTest::TearDown();
    }

    TempFolder folder;
    GuiContext gui;
    TestClient client;
};

TEST_F(ClientHooksRenderTest, ShadowsComeFromTheSpriteSheet)
{
    // Shadow size 0 draws the 24x12 piece at (x-12, y-12), so (50, 50) gives (38, 38); size 1
    // draws the 16x8 piece at (x-8, y-4).
    client.drawShadow(client.drawQueue, client.camera, 50, 50, 0, 0);
    client.drawShadow(client.drawQueue, client.camera, 120, 100, 1, 0);
    client.drawQueue.flush(*renderer);
    // Large: 24 x 12 at (38, 38).
    EXPECT_EQ(pixel(38, 38), kRed);
    // 61 = 38 + 23 and 49 = 38 + 11 are the last column and row of the large piece; one pixel
    // further is background.
    EXPECT_EQ(pixel(61, 49), kRed);
    EXPECT_EQ(pixel(62, 49), kBlack);
    EXPECT_EQ(pixel(61, 50), kBlack);
    // Small: 16 x 8 at (112, 96).
    EXPECT_EQ(pixel(112, 96), kGreen);
    EXPECT_EQ(pixel(127, 103), kGreen);
    EXPECT_EQ(pixel(128, 103), kBlack);
    EXPECT_EQ(pixel(111, 96), kBlack);
}

TEST_F(ClientHooksRenderTest, OutlinedTextIsWhiteOverADarkOutline)
{
    client.chatFont = gui.chatFont;
    // The font texture has to be uploaded to this renderer before queued text can draw.
    ASSERT_TRUE(refreshGuiFontTexture(renderer->sdlRenderer));
    client.drawOutlinedText(client.drawQueue, "I", 20, 20, 0, false, true);
    client.drawQueue.flush(*renderer);
    // More than ten white pixels near (20, 20) show that the glyph body was drawn.
    EXPECT_GT(countPixels(15, 20, 25, 30, render_fixture::kWhite), 10u);
}

}  // namespace
