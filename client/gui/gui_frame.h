// One frame of the GUI, as every screen runs it: begin (the backends' new
// frame, the font texture remade when a font added at run time unbuilt the
// atlas, the GUI's new frame), the screen's windows, then end (render and
// draw onto the renderer). Nothing happens without a GUI context or a
// renderer. Main thread only.
#pragma once

#include <SDL.h>

namespace OrvikOnline {

struct GuiPointer;

// False (and nothing begun) without a GUI context or a renderer. With a
// pointer that events placed over the window, the GUI takes its place.
bool beginGuiFrame(SDL_Renderer *renderer, const GuiPointer *pointer = nullptr);
void endGuiFrame();

// The events of a screen made of GUI windows alone: every pending event
// goes to the GUI (and places `pointer`, when given). True when the window
// was asked to close.
bool pollGuiScreenEvents(GuiPointer *pointer = nullptr);

}  // namespace OrvikOnline
