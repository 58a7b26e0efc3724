// Small helpers of the member handlers and natives of the Npc, Player and
// Level types: pushing a result. Reading written values is
// bindings/common/script_input.h.
#pragma once

#include "vezudozu/vezudozu.h"

#include <cstdint>
#include <string>

namespace OrvikOnline {

inline int pushValue(vez_Context *C, const vez_Variable &value)
{
    vez_PushVariable(C, &value);
    return 1;
}
inline int pushReal(vez_Context *C, double value)
{
    return pushValue(C, vez_MakeReal(value));
}
inline int pushInt(vez_Context *C, int64_t value)
{
    return pushValue(C, vez_MakeInt(value));
}
inline int pushBool(vez_Context *C, bool value)
{
    return pushValue(C, vez_MakeBool(value));
}
inline int pushText(vez_Context *C, const std::string &text)
{
    vez_PushBytes(C, text.data(), static_cast<int>(text.size()));
    return 1;
}

// The text of a string value (empty for anything else).
inline std::string textOf(const vez_Variable &value)
{
    return value.type == VT_STRING ? std::string(vez_StringBytes(value.u.s), value.u.s->length) : std::string();
}

// A script integer held within a 32-bit range (counts, sizes, indexes that
// reach code working in 32 bits).
inline int32_t clampToInt32(int64_t value)
{
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

} // namespace OrvikOnline
