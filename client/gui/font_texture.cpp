#include "client/gui/font_texture.h"

#include <imgui.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace OrvikOnline {

namespace {

// Textures replaced by a rebuild, destroyed at the next refresh.
std::vector<SDL_Texture *> &retiredTextures()
{
    static std::vector<SDL_Texture *> textures;
    return textures;
}

// The atlas texture this module made last (null when none lives). The
// renderer backend makes the first atlas texture itself and destroys it
// when it shuts down: that one is never retired or destroyed here.
SDL_Texture *&ownTexture()
{
    static SDL_Texture *texture = nullptr;
    return texture;
}

SDL_Texture *atlasTexture(const ImFontAtlas &atlas)
{
    return static_cast<SDL_Texture *>(atlas.TexID);
}

void destroyRetired()
{
    for (SDL_Texture *texture : retiredTextures())
        SDL_DestroyTexture(texture);
    retiredTextures().clear();
}

}  // namespace

bool rebuildGuiFontTexture(SDL_Renderer *renderer)
{
    if (!ImGui::GetCurrentContext())
        return false;
    ImFontAtlas &atlas = *ImGui::GetIO().Fonts;
    if (atlasTexture(atlas) && atlas.IsBuilt())
        return true;

    // Builds the atlas when it is not built; the old texture no longer
    // matches its glyphs either way.
    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    // The texture made here before is retired whether or not the atlas
    // still names it (adding a font clears the atlas's texture id).
    if (SDL_Texture *old = std::exchange(ownTexture(), nullptr))
        retiredTextures().push_back(old);
    atlas.SetTexID(nullptr);
    if (!renderer || !pixels || width <= 0 || height <= 0)
        return false;
    SDL_Texture *texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (!texture) {
        SDL_Log("error creating texture");
        return false;
    }
    SDL_UpdateTexture(texture, nullptr, pixels, width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    atlas.SetTexID(static_cast<ImTextureID>(texture));
    ownTexture() = texture;
    return true;
}

bool refreshGuiFontTexture(SDL_Renderer *renderer)
{
    destroyRetired();
    return rebuildGuiFontTexture(renderer);
}

size_t guiFontTexturesHeld()
{
    return retiredTextures().size() + (ownTexture() ? 1 : 0);
}

void destroyGuiFontTextures()
{
    destroyRetired();
    SDL_Texture *texture = std::exchange(ownTexture(), nullptr);
    if (!texture)
        return;
    if (ImGui::GetCurrentContext() && atlasTexture(*ImGui::GetIO().Fonts) == texture)
        ImGui::GetIO().Fonts->SetTexID(nullptr);
    SDL_DestroyTexture(texture);
}

}  // namespace OrvikOnline
