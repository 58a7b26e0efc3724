#include "client/gui/gui_frame.h"

#include "client/gui/font_texture.h"
#include "client/gui/gui_pointer.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

namespace OrvikOnline {

bool beginGuiFrame(SDL_Renderer *renderer, const GuiPointer &pointer)
{
    if (!ImGui::GetCurrentContext() || !renderer)
        return false;
    // The backend makes the first font texture; after that the atlas's
    // texture is remade here whenever a font added at run time unbuilt it.
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (pointer.inside)
        ImGui::GetIO().MousePos = ImVec2(pointer.x, pointer.y);
    refreshGuiFontTexture(renderer);
    ImGui::NewFrame();
    return true;
}

void endGuiFrame()
{
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

void feedGuiEvent(const SDL_Event &event, GuiPointer &pointer)
{
    ImGui_ImplSDL2_ProcessEvent(&event);
    pointer.follow(event);
}

bool pollGuiScreenEvents(GuiPointer &pointer)
{
    bool closeRequested = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        feedGuiEvent(event, pointer);
        if ((event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) || event.type == SDL_QUIT)
            closeRequested = true;
    }
    return closeRequested;
}

}  // namespace OrvikOnline
