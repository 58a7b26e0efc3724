// The GUI font atlas's texture on a real renderer with the GUI's own
// SDL_Renderer backend: nothing is made while nothing changes, a font
// added at run time gets a new texture at the next refresh, and the
// backend's first texture is left to the backend, which destroys it when
// it shuts down (AddressSanitizer catches a texture destroyed twice).
#include "client/gui/font_texture.h"

#include "client/client_fixture.h"
#include "core/render_fixture.h"

#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

namespace {

using namespace ClientTestSupport;

class FontTextureTest : public render_fixture::RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ASSERT_TRUE(ImGui_ImplSDLRenderer_Init(renderer->sdlRenderer));
    }
    void TearDown() override
    {
        if (!shutDown)
            ImGui_ImplSDLRenderer_Shutdown();
        destroyGuiFontTextures();
        RenderTest::TearDown();
    }
    SDL_Texture *atlasTexture() const { return static_cast<SDL_Texture *>(ImGui::GetIO().Fonts->TexID); }

    GuiContext gui;
    bool shutDown = false;
};

TEST_F(FontTextureTest, ARunTimeFontGetsANewTextureAndTheBackendKeepsItsOwn)
{
    // The backend makes the first texture; the step leaves it as it is.
    ImGui_ImplSDLRenderer_NewFrame();
    SDL_Texture *backends = atlasTexture();
    ASSERT_NE(backends, nullptr);
    EXPECT_TRUE(refreshGuiFontTexture(renderer->sdlRenderer));
    EXPECT_EQ(atlasTexture(), backends) << "nothing changed, nothing made";

    // A font added at run time unbuilds the atlas: a new texture of the
    // rebuilt atlas, the same size as its pixels.
    ImGui::GetIO().Fonts->AddFontFromFileTTF(kFontPath, 40.0f);
    EXPECT_TRUE(refreshGuiFontTexture(renderer->sdlRenderer));
    SDL_Texture *rebuilt = atlasTexture();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, backends);
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    int w = 0, h = 0;
    ASSERT_EQ(SDL_QueryTexture(rebuilt, nullptr, nullptr, &w, &h), 0);
    EXPECT_EQ(w, ImGui::GetIO().Fonts->TexWidth);
    EXPECT_EQ(h, ImGui::GetIO().Fonts->TexHeight);
    EXPECT_TRUE(refreshGuiFontTexture(renderer->sdlRenderer));
    EXPECT_EQ(atlasTexture(), rebuilt);
    EXPECT_EQ(guiFontTexturesHeld(), 1u);

    // More fonts: the step's own texture is replaced in turn, and the one
    // replaced is destroyed by the refresh after (none piles up).
    for (float size : {12.0f, 14.0f, 16.0f}) {
        SDL_Texture *before = atlasTexture();
        ImGui::GetIO().Fonts->AddFontFromFileTTF(kFontPath, size);
        EXPECT_TRUE(refreshGuiFontTexture(renderer->sdlRenderer));
        EXPECT_NE(atlasTexture(), before);
        EXPECT_EQ(guiFontTexturesHeld(), 2u) << "the replaced one waits for the next refresh";
        EXPECT_TRUE(refreshGuiFontTexture(renderer->sdlRenderer));
        EXPECT_EQ(guiFontTexturesHeld(), 1u);
    }
    EXPECT_EQ(SDL_QueryTexture(backends, nullptr, nullptr, &w, &h), 0)
        << "the backend's texture lives until the backend shuts down: " << SDL_GetError();

    // The backend destroys its own texture only; the step's goes after.
    ImGui_ImplSDLRenderer_Shutdown();
    shutDown = true;
    destroyGuiFontTextures();
}

}  // namespace
