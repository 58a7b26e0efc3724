// Walking the keys and values of a script dict or object from native code.
#pragma once

#include "engine/script/script_value.h"
#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

// Calls visit(key, value) for every entry of the value's iterator, in its
// order; nothing when the value cannot be iterated. The key and value are
// valid during the call only.
template <typename Visit>
void forEachEntry(vez_Context *C, const vez_Variable &container, Visit visit)
{
    vez_Variable iterator = vez_MakeNull();
    if (!vez_MakeIterator(C, &iterator, &container))
        return;
    ScriptValue heldIterator = ScriptValue::adopt(C, iterator);
    while (vez_IterNext(C, nullptr, nullptr, &heldIterator.get()) > 0) {
        vez_Variable key = vez_MakeNull(), value = vez_MakeNull();
        if (!vez_IterNext(C, &key, &value, &heldIterator.get()))
            break;
        ScriptValue heldKey = ScriptValue::adopt(C, key);
        ScriptValue heldValue = ScriptValue::adopt(C, value);
        visit(key, value);
    }
}

} // namespace OrvikOnline
