// The places and depths scripts hand the draw functions. The renderer turns
// a place less the camera into pixel integers and the queue sorts by depth,
// so only finite places within kMaxDrawCoordinate (far outside any view,
// and still an int after the camera is taken off) and finite depths reach
// them; a draw call with others draws nothing, as for any bad argument.
#pragma once

#include <cmath>

namespace OrvikOnline {

inline constexpr double kMaxDrawCoordinate = 1073741824.0;

inline bool drawablePlace(double x, double y, double depth)
{
    const auto inRange = [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxDrawCoordinate; };
    return inRange(x) && inRange(y) && std::isfinite(depth);
}

}  // namespace OrvikOnline
