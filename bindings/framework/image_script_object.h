// The one script object an Image keeps for itself: what imageLoad and the
// image members of level objects (headImage, swordImage, shieldImage, an
// NPC's image) hand to scripts.
//
// Contract:
// - An image has at most one script object, found through its
//   `scriptObject` slot, which holds it without a script reference. The
//   object's data is the image; while the object exists it holds one
//   resource reference on the image (for an image of the engine's resource
//   manager), so the image outlives every script that still sees it.
// - The object's type is the client's "Image" type once it is registered
//   (setImageScriptType); until then a bare "Image" type without members.
//   The type's destroy callback must call imageScriptObjectDestroyed.
// - An image destroyed anyway (an image outside the resource manager)
//   leaves its object as an empty shell: data null, reads give nothing.
// - The resource references live in the engine's ScriptBindingState; when
//   that goes (before the script engine), every object is detached first.
// Main thread only.
#pragma once

#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

class Image;

// The bare type used until the client registers its own.
extern const vez_ObjInterface BareImageScriptInterface;

void setImageScriptType(const vez_ObjInterface *type);
const vez_ObjInterface *imageScriptType();

// Pushes the image's script object, made on first use; null for no image.
// Returns 1 (one value pushed). Needs the engine (OrvikEngine::current()).
int pushImageScriptObject(Image *image, vez_Context *C);

// For the destroy callback of the "Image" type: the image forgets the
// object and the object's resource reference is given back.
void imageScriptObjectDestroyed(vez_Object *object);

// Installs Image::detachScriptObject (done by initScripting).
void installImageScriptSeam();

}  // namespace OrvikOnline
