// How the text of a private message is drawn in its conversation window:
// as text (never as a format string), wrapped at the region's edge.
// Inside a GUI window.
#pragma once

#include <string>

namespace OrvikOnline {

void drawMessageText(const std::string &text);

}  // namespace OrvikOnline
