#include "client/screens/system_event.h"

#include "engine/core/orvik_engine.h"
#include "engine/script/game_events.h"

namespace OrvikOnline {

ScriptValue (*EventObjectType::make)(vez_Context *, SDL_Event *) = nullptr;
void (*EventObjectType::detach)(const vez_Variable &) = nullptr;

void fireEventObject(OrvikEngine &engine, SDL_Event &event)
{
    if (!EventObjectType::make)
        return;
    ScriptValue object = EventObjectType::make(engine.scriptEngine(), &event);
    if (object.get().type == VT_NULL)
        return;
    engine.fireGameEvent(GAME_EVENT_SYSTEM_EVENT, 1, &object.get());
    // The event record is this frame's: a script that kept the object
    // reads nothing from now on.
    if (EventObjectType::detach)
        EventObjectType::detach(object.get());
}

}  // namespace OrvikOnline
