#include "client/gui/gui_frame.h"

#include "client/gui/font_texture.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

namespace OrvikOnline {

bool beginGuiFrame(SDL_Renderer *renderer)
{
    if (!ImGui::GetCurrentContext() || !renderer)
        return false;
    // The backend makes the first font texture; after that the atlas's
    // texture is remade here whenever a font added at run time unbuilt it.
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    refreshGuiFontTexture(renderer);
    ImGui::NewFrame();
    return true;
}

void endGuiFrame()
{
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace OrvikOnline
