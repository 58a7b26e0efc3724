// Where the mouse pointer is over the window, as the window's own mouse
// events tell it (window pixels). The program keeps one, on the application
// object (OrvikClient::guiPointer): every screen's event loop feeds it its
// events (feedGuiEvent) and every GUI frame begins with it (beginGuiFrame),
// so that on every screen, the game's windows included, the GUI places the
// pointer where the events say even when the display's pointer state
// disagrees (a pointer shared with other windows, events pushed by tests
// and input scripts).
//
// In a headless run the input script alone places it: there the window's
// own mouse events only report the display's pointer, which the script does
// not move and which is shared with whatever else runs on the display (the
// display reports it, for one, when the GUI captures the mouse while a
// button is held). Main thread only.
#pragma once

#include <SDL.h>

namespace OrvikOnline {

struct GuiPointer {
    bool inside = false;  // placed over the window
    float x = 0;
    float y = 0;
    // Set for a headless run: follow() ignores the window's events; the
    // input script's events are placed with place().
    bool scripted = false;

    // Motion and button events place the pointer. Leaving the window does
    // not forget it: the display reports entering and leaving other
    // windows among a window's own events, and a click must not be lost to
    // one of those; the GUI then sees the pointer where it left.
    void follow(const SDL_Event &event)
    {
        if (scripted)
            return;
        switch (event.type) {
        case SDL_MOUSEMOTION:
            place(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            place(event.button.x, event.button.y);
            break;
        default:
            break;
        }
    }

    // Puts the pointer at (px, py), window pixels.
    void place(int32_t px, int32_t py)
    {
        inside = true;
        x = static_cast<float>(px);
        y = static_cast<float>(py);
    }
};

}  // namespace OrvikOnline
