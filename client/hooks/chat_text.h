// Chat text above an object: split into lines at spaces once a line has
// grown wider than a limit, and placed centred over a point but kept inside
// the view.
#pragma once

#include "core/util/rectangle.h"

#include <functional>
#include <string>
#include <vector>

namespace OrvikOnline {

// Width in pixels of a text (one line).
using TextMeasure = std::function<double(const std::string &)>;

// Splits byte by byte: a line ends at the first space at which it is wider
// than `limit` (that space is dropped, the line keeps the word that made it
// too wide); other spaces stay in the line. A non-empty rest is the last
// line, unmeasured. An empty text gives no lines.
std::vector<std::string> wrapChatText(const std::string &text, double limit, const TextMeasure &measure);

// The left edge of a line `width` wide centred on x, moved back into the
// view: a line that starts left of the view starts at min(x - 32, view x);
// one whose centred position ends right of the view starts at
// max(x - width + 32, view right - width), which wins over the first.
double chatLineLeft(double x, double width, const IRectangle &view);

}  // namespace OrvikOnline
