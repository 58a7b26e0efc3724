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

// A number (int, real or bool) that is finite.
inline bool finiteNumber(const vez_Variable &v, double &out)
{
    switch (v.type) {
    case VT_INT:
        out = static_cast<double>(v.u.i);
        return true;
    case VT_REAL:
        out = v.u.r;
        return std::isfinite(out);
    case VT_BOOL:
        out = v.u.b ? 1.0 : 0.0;
        return true;
    default:
        return false;
    }
}

// A number as an integer: ints as they are, reals truncated toward zero
// when they fit, bools as 0 or 1.
inline bool integerValue(const vez_Variable &v, int64_t &out)
{
    switch (v.type) {
    case VT_INT:
        out = v.u.i;
        return true;
    case VT_REAL:
        // Both bounds exactly representable: -2^63 and 2^63.
        if (!(v.u.r >= -9223372036854775808.0 && v.u.r < 9223372036854775808.0))
            return false;
        out = static_cast<int64_t>(v.u.r);
        return true;
    case VT_BOOL:
        out = v.u.b ? 1 : 0;
        return true;
    default:
        return false;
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
