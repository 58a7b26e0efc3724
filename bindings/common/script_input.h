// Reading the value a script writes to a member (stack index 1) or hands
// to a native, as untrusted input: each reader says whether the value is
// usable, and the caller changes nothing when it is not.
#pragma once

#include "vezudozu/vezudozu.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace OrvikOnline {

// The written value (stack index 1), or null.
inline vez_Variable writtenValue(vez_Context *C)
{
    return vez_StackSize(C) > 1 ? C->frameBase[1] : vez_MakeNull();
}

// The value as a real, converted as the script engine's vez_GetReal does
// (a string by its leading number, null and objects as 0); usable when the
// result is finite.
inline bool finiteNumber(const vez_Variable &v, double &out)
{
    out = v.type == VT_OBJECT ? 0.0 : vez_ToReal(nullptr, &v);
    return std::isfinite(out);
}

// The value as an integer, converted as the script engine's vez_GetInt
// does (reals truncated toward zero, a string by its leading number, null
// and objects as 0); a real beyond the 64-bit range, NaN or an infinity is
// refused rather than saturated.
inline bool integerValue(const vez_Variable &v, int64_t &out)
{
    switch (v.type) {
    case VT_REAL:
        // Both bounds exactly representable: -2^63 and 2^63.
        if (!(v.u.r >= -9223372036854775808.0 && v.u.r < 9223372036854775808.0))
            return false;
        out = static_cast<int64_t>(v.u.r);
        return true;
    case VT_OBJECT:
        out = 0;
        return true;
    default:
        out = vez_PlainIntValue(&v);
        return true;
    }
}

inline bool textValue(const vez_Variable &v, std::string &out)
{
    if (v.type != VT_STRING)
        return false;
    out.assign(vez_StringBytes(v.u.s), v.u.s->length);
    return true;
}

// A real argument that a loop, a size or a position can use: finite and
// within +-limit.
inline bool withinLimit(double v, double limit)
{
    return std::isfinite(v) && v >= -limit && v <= limit;
}

}  // namespace OrvikOnline
