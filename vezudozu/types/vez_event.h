// Event objects: one boolean state ("signaled"), readable and writable as a
// property, true or false as a value; threads end when one of their end
// events is signaled.
#pragma once

#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_value.h"

// The "event" type. The state lives in the data pointer: the object's own
// address when signaled, null when not.
extern const vez_ObjInterface vez_EventInterface;

// A new event (count 1) in *out.
vez_Object *vez_NewEvent(vez_Context *C, vez_Variable *out, bool signaled);
inline bool vez_EventSignaled(const vez_Object *event)
{
    return event->data != nullptr;
}

// event(signaled = false): a new event.
int vez_core_event(vez_Context *C);
// pooled_event(pool, name, signaled = false): pool[name], made when missing.
int vez_core_pooled_event(vez_Context *C);
// end_on(event, enable = true), or thread.end_on(...): adds the object to
// (or removes it from) the end events of the calling context or the thread.
int vez_core_end_on(vez_Context *C);
