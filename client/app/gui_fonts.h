// Fonts of the GUI library added from TrueType files. The GUI library
// stops the program on a file it cannot read, so the file is checked
// first: a missing or unreadable file, or one that is not a TrueType or
// OpenType font, gives the GUI library's built-in font instead, with a
// warning line.
#pragma once

#include <imgui.h>

namespace OrvikOnline {

// The GUI's text font ("Fonts/arial.ttf"; the set-up puts Liberation Sans
// there).
inline constexpr const char *kGuiFontFile = "Fonts/arial.ttf";
inline constexpr const char *kGuiBoldFontFile = "Fonts/Arial Bold.ttf";

// Whether the file starts as a TrueType, OpenType or TrueType-collection
// font does.
bool looksLikeFontFile(const char *path);

// The font at that size and glyph ranges (null: the default ranges) in the
// current GUI context's atlas; the built-in font when the file is no font.
ImFont *addGuiFont(const char *path, float size, const ImWchar *ranges);

}  // namespace OrvikOnline
