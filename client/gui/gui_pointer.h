// Where the mouse pointer is over the window, as the window's own mouse
// events tell it (window pixels). A screen that follows its events with it
// hands it to beginGuiFrame, so that the GUI places the pointer where the
// events say even when the display's pointer state disagrees (a pointer
// shared with other windows, events pushed by tests and input scripts).
// Main thread only.
#pragma once

#include <SDL.h>

namespace OrvikOnline {

struct GuiPointer {
    bool inside = false;  // an event placed it over the window
    float x = 0;
    float y = 0;

    // Motion and button events place the pointer. Leaving the window does
    // not forget it: the display reports entering and leaving other
    // windows among a window's own events, and a click must not be lost to
    // one of those; the GUI then sees the pointer where it left.
    void follow(const SDL_Event &event)
    {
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

private:
    void place(int32_t px, int32_t py)
    {
        inside = true;
        x = static_cast<float>(px);
        y = static_cast<float>(py);
    }
};

}  // namespace OrvikOnline
