// The event type and the functions that make events and attach them to
// threads as end events.
#include "vezudozu/types/vez_event.h"

#include <cstdio>

#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/runtime/vez_vartable.h"

using namespace vez_corelib;

namespace {

// Only conversion to a boolean is supported; it pushes the signaled state, and every other target
// type is refused with VEZ_ENOTSUP.
int eventConvert(vez_Context *C, vez_Object *obj, int code)
{
    if (code != VT_BOOL)
        return VEZ_ENOTSUP;
    pushBool(C, vez_EventSignaled(obj));
    return VEZ_SUCCESS;
}

// The longest text, "event(signaled=false)", is 21 characters plus the terminating zero, so the
// 32-byte buffer always holds it.
int eventDump(vez_Context *C, vez_Object *obj, int)
{
    char text[32];
    std::snprintf(text, sizeof text, "event(signaled=%s)", vez_EventSignaled(obj) ? "true" : "false");
    vez_PushCString(C, text);
    return VEZ_SUCCESS;
}

// Written as a call of the creation function "event" with the state.
int eventSerialize(vez_Context *C, vez_Object *obj)
{
    const vez_Variable state = vez_MakeBool(vez_EventSignaled(obj));
    vez_SerializeExt(C, &state, 0);
    // The count of 1 matches the single state value written just before, so the call is rebuilt
    // with that value as its argument.
    vez_SerializeObject(C, 1, "event");
    return VEZ_SUCCESS;
}

// The entry with a null name ends the table.
const vez_MemberDef eventMembers[2] = {
    {"signaled", 8, VEZ_MEMBER_HASDATA, 0, {.offset = 0}, nullptr},
    {nullptr, 0, 0, 0, {.offset = 0}, nullptr},
};

// The context whose end events end_on changes: the thread given as 'this'
// (item 0 afterwards; *firstArg = 1), else the caller. Null after a
// message.
vez_Context *endOnTarget(vez_Context *C, int *firstArg)
{
    *firstArg = 0;
    // Without a 'this', the calling context is the target and the arguments start at item 0.
    if (!(C->lastFrame->flags & VEZ_FRAME_HAS_THIS))
        return C;
    vez_UnlockThis(C);
    vez_Context *T = nullptr;
    // 'this' must load as a thread. When it does not, the loader has already reported the message
    // and null tells end_on to stop.
    if (!vez_LoadArgs(C, "@y", &T))
        return nullptr;
    *firstArg = 1;
    return T;
}

} // namespace

// Only the name, convert, serialize, dump and member slots are set; every other slot is null.
const vez_ObjInterface vez_EventInterface = {
    "event",        nullptr,   nullptr, nullptr, nullptr, eventConvert,
    eventSerialize, eventDump, nullptr, nullptr, nullptr, eventMembers,
};

vez_Object *vez_NewEvent(vez_Context *C, vez_Variable *out, bool signaled)
{
    vez_Object *obj = vez_NewObject(C, out, nullptr, &vez_EventInterface, 0);
    // Pointing data at the object itself marks it as signaled without any extra storage.
    obj->data = signaled ? static_cast<void *>(obj) : nullptr;
    return obj;
}

int vez_core_event(vez_Context *C)
{
    vez_SetFuncName(C, "event");
    int signaled = 0;
    if (!vez_LoadArgs(C, "|b", &signaled))
        return 0;
    vez_Variable event;
    vez_NewEvent(C, &event, signaled != 0);
    pushOwned(C, &event);
    return 1;
}

int vez_core_pooled_event(vez_Context *C)
{
    vez_SetFuncName(C, "pooled_event");
    int signaled = 0;
    if (!vez_LoadArgs(C, "?t?s|b", &signaled))
        return 0;
    const vez_Variable pool = C->frameBase[0];
    const vez_Variable name = C->frameBase[1];
    vez_Variable found = vez_MakeNull();
    // Any value already at pool[name] is returned as it is, whether or not it is an event, and the
    // signaled argument is then ignored.
    if (vez_GetIndexQuiet(C, &pool, &name, &found, VEZ_ACCESS_INDEX)) {
        pushOwned(C, &found);
        return 1;
    }
    vez_Variable event;
    vez_NewEvent(C, &event, signaled != 0);
    // The pool is given the new event before the caller gets it, so a later call with the same
    // name finds it.
    setQuiet(C, pool, name, event);
    pushOwned(C, &event);
    return 1;
}

int vez_core_end_on(vez_Context *C)
{
    vez_SetFuncName(C, "end_on");
    int first = 0;
    vez_Context *T = endOnTarget(C, &first);
    if (!T)
        return 0;
    int enable = 1;
    // Passing first skips 'this' when the target came from it, so the event is argument 0 of the
    // rest.
    if (!vez_LoadArgsExt(C, first, "?*|b", &enable))
        return 0;
    const vez_Variable event = C->frameBase[first];
    if (enable) {
        // The map is made on the first enable only. Disabling when no map exists does nothing.
        if (!T->endEvents) {
            vez_Variable set;
            vez_NewMap(C, &set);
            T->endEvents = set.u.o;  // the context holds the one reference
        }
        const vez_Variable none = vez_MakeNull();
        // The map works as a set: the event is the key and null is the value, so enabling the same
        // event twice still leaves one entry.
        vez_VarTableSet(vez_GetTable(T->endEvents), C, event, &none);
    } else if (T->endEvents) {
        vez_VarTableUnset(vez_GetTable(T->endEvents), C, event);
    }
    // end_on returns no values.
    return 0;
}
