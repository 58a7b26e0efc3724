#include "client/gui/font_texture.h"

#include <imgui.h>

#include <cstdint>
#include <vector>

namespace OrvikOnline {

namespace {

// Textures replaced by a rebuild, destroyed at the next refresh.
std::vector<SDL_Texture *> &retiredTextures()
{
    static std::vector<SDL_Texture *> textures;
    return textures;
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
    if (SDL_Texture *old = atlasTexture(atlas)) {
        retiredTextures().push_back(old);
        atlas.SetTexID(nullptr);
    }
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
    return true;
}

bool refreshGuiFontTexture(SDL_Renderer *renderer)
{
    destroyRetired();
    return rebuildGuiFontTexture(renderer);
}

void destroyGuiFontTextures()
{
    destroyRetired();
    if (!ImGui::GetCurrentContext())
        return;
    ImFontAtlas &atlas = *ImGui::GetIO().Fonts;
    if (SDL_Texture *texture = atlasTexture(atlas)) {
        SDL_DestroyTexture(texture);
        atlas.SetTexID(nullptr);
    }
}

}  // namespace OrvikOnline
