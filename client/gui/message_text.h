// How the text of a private message is drawn in its conversation window:
// as markdown with the shared configuration (never as a format string).
// Inside a GUI window.
#pragma once

#include <string>

namespace OrvikOnline {

void drawMessageText(const std::string &text);

}  // namespace OrvikOnline
