// The "Font" script type and fontLoad: a handle on a font of the GUI font
// atlas, for drawFont and text measuring. The atlas owns the font (fonts
// are never removed); the object owns nothing and may be freed at any time.
// Members, matched by the hash the key string carries: `size` (the font's
// pixel size, a real) and `getTextWidth` (a native method). Main thread only.
#pragma once

#include "vezudozu/vezudozu.h"

#include <cstdint>

struct ImFont;

namespace OrvikOnline {

extern const vez_ObjInterface FontScriptInterface;

// Registers "fontLoad" and hashes the member names. Once, at start-up.
void registerFontScriptType(vez_Context *C);

// The font of a Font object, or null for any other value.
ImFont *scriptFont(const vez_Variable &value);

// Width in pixels of the text's bytes from its first byte to byte
// start + count (count = length, or the whole text for -1 or a length past
// its end), cut to the text; an end at or before the first byte measures 0.
// Measured at the font's own size without wrapping (the widest line),
// truncated toward zero.
int64_t measureTextWidth(ImFont *font, const char *text, int64_t start, int64_t length);

// getFontWidth(font, text, start 0, length -1): the Font method
// getTextWidth with the Font as an ordinary first argument.
int getFontWidthNative(vez_Context *C);

}  // namespace OrvikOnline
