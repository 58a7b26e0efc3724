// One frame of the GUI, as every screen runs it: begin (the backends' new
// frame, the font texture remade when a font added at run time unbuilt the
// atlas, the GUI's new frame), the screen's windows, then end (render and
// draw onto the renderer). Nothing happens without a GUI context or a
// renderer.
//
// Every screen hands its events to the GUI through feedGuiEvent and begins
// its GUI frames with the same pointer, the program's one GuiPointer: a
// click made by events alone then lands where they say on every screen.
// Main thread only.
#pragma once

#include <SDL.h>

namespace OrvikOnline {

struct GuiPointer;

// False (and nothing begun) without a GUI context or a renderer. Once
// events have placed `pointer` over the window, the GUI takes its place.
bool beginGuiFrame(SDL_Renderer *renderer, const GuiPointer &pointer);
void endGuiFrame();

// One event to the GUI's platform backend; mouse motion and buttons place
// `pointer`.
void feedGuiEvent(const SDL_Event &event, GuiPointer &pointer);

// The events of a screen made of GUI windows alone: every pending event
// goes to the GUI through feedGuiEvent. True when the window was asked to
// close.
bool pollGuiScreenEvents(GuiPointer &pointer);

}  // namespace OrvikOnline
