// Client script drawing replayed for real: SDL's software renderer in a
// window (under a virtual X display), pixels read back.
#include "client/client_fixture.h"
#include "core/render_fixture.h"

#include "client/script/client_functions.h"
#include "client/script/font_type.h"
#include "bindings/framework/image_script_object.h"
#include "client/script/image_type.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace ClientTestSupport;
using render_fixture::kBlack;
using render_fixture::kGreen;
using render_fixture::kRed;
using render_fixture::kWhite;

class ClientDrawingRenderTest : public render_fixture::RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ASSERT_TRUE(getcwd(previousFolder, sizeof previousFolder));
        client.renderer = renderer->sdlRenderer;
        client.chatFont = gui.chatFont;
        ASSERT_TRUE(refreshGuiFontTexture(renderer->sdlRenderer));
        registerClientScriptFunctions(client.scriptEngine());
        registerFontScriptType(client.scriptEngine());
        registerImageScriptType(client.scriptEngine());
    }
    void TearDown() override
    {
        client.drawQueue.clear();
        destroyGuiFontTextures();
        RenderTest::TearDown();
        EXPECT_EQ(chdir(previousFolder), 0);
    }
    void run(const std::string &source) { ASSERT_TRUE(runScript(client.scriptEngine(), source)) << source; }
    void replay()
    {
        client.drawQueue.flush(*renderer);
        client.drawQueue.clear();
    }
    // Sets a global to an Image object of the image.
    void setImageGlobal(const char *name, Image *image)
    {
        // The image's own object, detached when the image goes first.
        vez_Context *C = client.scriptEngine();
        pushImageScriptObject(image, C);
        vez_Variable object = vez_MakeNull();
        vez_PopVariable(C, &object);
        vez_SetGlobalByName(C, name, &object);
        vez_ReleaseValue(C, &object);
    }
    // Whether any pixel of the box differs from `colour`.
    bool anyPixelNot(int x0, int y0, int w, int h, uint32_t colour)
    {
        return countPixels(x0, y0, w, h, colour) < static_cast<size_t>(w) * static_cast<size_t>(h);
    }

    // Font names are relative: tests that load the system font work in "/".
    char previousFolder[4096] = {};
    GuiContext gui;
    TestClient client;
};

TEST_F(ClientDrawingRenderTest, FilledRectanglesUseTheColourCameraAndClip)
{
    renderer->cameraX = 5;
    run("drawSetColour(0x00FF00FF); drawFillRect(15, 10, 20, 20);"
        "drawEnableClip(100, 100, 10, 10); drawSetColour(0xFF0000FF); drawFillRect(90, 90, 50, 50);"
        "drawDisableClip();");
    replay();
    EXPECT_EQ(pixel(10, 10), kGreen);
    EXPECT_EQ(pixel(29, 29), kGreen);
    EXPECT_EQ(pixel(30, 30), kBlack);
    EXPECT_EQ(pixel(105, 105), kRed);  // inside the clip (window pixels)
    EXPECT_EQ(pixel(111, 105), kBlack);
    EXPECT_EQ(pixel(95, 95), kBlack);
}

TEST_F(ClientDrawingRenderTest, ImagesAndTiledImagesShowTheirPixels)
{
    Image *red = solidImage(8, 8, kRed);
    red->setLoaded(true);
    setImageGlobal("red", red);
    run("drawImage(red, 20, 20); drawImageTiled(red, 50, 50, 20, 12);");
    replay();
    EXPECT_EQ(pixel(20, 20), kRed);
    EXPECT_EQ(pixel(27, 27), kRed);
    EXPECT_EQ(pixel(28, 28), kBlack);
    EXPECT_EQ(pixel(69, 61), kRed);
    EXPECT_EQ(pixel(70, 61), kBlack);
    EXPECT_EQ(pixel(69, 62), kBlack);
}

TEST_F(ClientDrawingRenderTest, TextInTheChatFontAndALoadedFont)
{
    ASSERT_EQ(chdir("/"), 0);
    run("drawText(\"WW\", 10, 10);"
        "global f = fontLoad(\"" +
        std::string(kFontPath).substr(1) +
        "\", 30);"
        "drawFont(f, \"WW\", 100, 60);");
    replay();
    EXPECT_TRUE(anyPixelNot(10, 10, 50, 30, kBlack));
    EXPECT_FALSE(anyPixelNot(10, 60, 50, 30, kBlack));
    EXPECT_TRUE(anyPixelNot(100, 60, 60, 35, kBlack));
}

TEST_F(ClientDrawingRenderTest, RepeatedFontLoadsKeepOneFontAndOneTexture)
{
    ASSERT_EQ(chdir("/"), 0);
    const std::string load = "fontLoad(\"" + std::string(kFontPath).substr(1) + "\", 24);";
    run(load);
    const int fonts = ImGui::GetIO().Fonts->Fonts.Size;
    const ImTextureID texture = ImGui::GetIO().Fonts->TexID;
    ASSERT_NE(texture, nullptr);
    run("for (i = 0; i < 50; i += 1) { " + load + " }");
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, fonts);
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, texture);
    EXPECT_EQ(client.fonts.size(), 1u);
}

TEST_F(ClientDrawingRenderTest, TextQueuedBeforeAFontLoadStillReplays)
{
    // The load rebuilds the atlas texture while the text queued before it
    // names the old one: the old texture lives until the next refresh.
    ASSERT_EQ(chdir("/"), 0);
    run("drawText(\"Hello\", 10, 10); fontLoad(\"" + std::string(kFontPath).substr(1) + "\", 40);");
    replay();
    EXPECT_TRUE(refreshGuiFontTexture(renderer->sdlRenderer));
    run("drawText(\"Hello\", 10, 60);");
    replay();
    EXPECT_TRUE(anyPixelNot(10, 60, 60, 30, kBlack));
}

}  // namespace
