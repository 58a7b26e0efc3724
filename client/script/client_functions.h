// The global script functions only the client has: drawing into the
// frame's draw queue, tile words and tile animations, the keyboard, the
// GUI's focus, the mouse cursor, the game session and the local player;
// and the SYSTEM_CURSOR_* constants. They work on the client engine of the
// process (ClientEngine::current()); without one they do nothing.
//
// Start-up registers, on the root context and in this order:
//   client.systemCursors.create();
//   registerClientScriptFunctions(root);   // this file
//   (the audio device)
//   registerImageScriptType(root);         // image_type.h: imageLoad, Image
//   registerInputScriptApi(root);          // event_type.h: constants, Event
//   registerFontScriptType(root);          // font_type.h: fontLoad, Font
//
// Script input is untrusted: a value of the wrong type, a dead object or a
// size out of range makes a call do nothing and return no value; only a
// failed argument load is reported (by the argument loader). Main thread
// only, inside a script call.
#pragma once

#include "vezudozu/vezudozu.h"

#include <cstddef>

namespace OrvikOnline {

// Scripts queue nothing more once the frame's queue holds this many
// commands (a tiled fill that starts below it still completes, up to its
// own bound), and draw at most this many bytes of one text.
inline constexpr size_t kMaxScriptDrawCommands = 65536;
inline constexpr size_t kMaxScriptTextBytes = 4096;

// The 22 functions in their order, then the 12 cursor constants.
void registerClientScriptFunctions(vez_Context *C);

}  // namespace OrvikOnline
