// Input events handed to scripts: an SDL event wrapped in an Event script
// object for the length of one GAME_EVENT_SYSTEM_EVENT handler call, then
// detached (a script that kept the object reads nothing more) and released.
#pragma once

#include "engine/script/script_value.h"

#include <SDL.h>

#include <cstdint>

namespace OrvikOnline {

class OrvikEngine;

// The game screen's own event: the held left mouse button, repeated; laid
// out as a mouse button event.
inline constexpr uint32_t EVENT_MOUSE_REPEAT = 32769;

// Set by the Event script type: makes an Event object pointing at the event
// (one reference for the caller), and detaches one from its event.
struct EventObjectType {
    static ScriptValue (*make)(vez_Context *C, SDL_Event *event);
    static void (*detach)(const vez_Variable &object);
};

// Fires GAME_EVENT_SYSTEM_EVENT with the event as an Event object; nothing
// while the Event type is not registered. The caller checks that a handler
// is registered and that the GUI does not hold the input.
void fireEventObject(OrvikEngine &engine, SDL_Event &event);

}  // namespace OrvikOnline
