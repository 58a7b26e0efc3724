// The "Image" script type and imageLoad: a handle on an image resource.
// An image keeps at most one script object of its own (made and handed out
// by pushImageScriptObject); while the object exists it holds one resource
// reference on the image. Members, matched by the hash the key string
// carries: `width`, `height` (0 until loaded) and `loaded`. Read-only.
// Main thread only.
#pragma once

#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

class Image;

extern const vez_ObjInterface ImageScriptInterface;

// Registers "imageLoad", makes this the type of image objects and hashes
// the member names. Once, at start-up.
void registerImageScriptType(vez_Context *C);

// The image of an Image object, or null for any other value (and for an
// object whose image is gone).
Image *scriptImage(const vez_Variable &value);

}  // namespace OrvikOnline
