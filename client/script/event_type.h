// Input for client scripts: the integer constants of event types, mouse
// buttons and keys (SDL2's own numbers), and the read-only "Event" script
// type that hands one SDL event to a GAME_EVENT_SYSTEM_EVENT handler.
//
// An Event object points at the caller's SDL event record, not at a copy,
// and owns nothing. It is readable only while its ScriptEvent exists (the
// length of one handler call): afterwards the object is detached and every
// member of it, `type` included, reads as no value. The type has a
// get-index callback only, so scripts cannot write its members.
// Main thread only.
#pragma once

#include "vezudozu/vezudozu.h"

#include <SDL.h>

#include <cstdint>

namespace OrvikOnline {

class OrvikEngine;

// The client's own event type: a left button held down, repeated by the
// game screen; laid out as a mouse button event.
constexpr uint32_t EVENT_MOUSE_REPEAT = 32769;

extern const vez_ObjInterface EventScriptInterface;

// Sets the event-type, mouse-button and key constants as globals, then
// hashes the member names. Once, at start-up.
void registerInputScriptApi(vez_Context *C);

// An Event object made for one SDL event and detached when this goes.
class ScriptEvent {
public:
    ScriptEvent(vez_Context *C, const SDL_Event *event);
    ~ScriptEvent();
    ScriptEvent(const ScriptEvent &) = delete;
    ScriptEvent &operator=(const ScriptEvent &) = delete;

    const vez_Variable &value() const { return m_object; }

private:
    vez_Context *m_context;
    vez_Variable m_object;
};

// Fires GAME_EVENT_SYSTEM_EVENT with an Event for the SDL event, detaching
// the object afterwards; false (nothing made) when no handler is set.
bool fireSystemEvent(OrvikEngine &engine, const SDL_Event &event);

// The record of a mouse repeat: all zero but the type, the left button and
// the cursor position.
SDL_Event makeMouseRepeatEvent(int32_t x, int32_t y);

}  // namespace OrvikOnline
