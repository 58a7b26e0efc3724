// The GUI font atlas's texture: made from the atlas pixels on the renderer
// and kept as the atlas's texture id, where the GUI's SDL_Renderer drawing
// and the draw queue's text commands find it.
//
// A font added at run time (a script's fontLoad) leaves the atlas unbuilt;
// the next refresh builds it and makes a new texture. The texture it
// replaces may still be named by text commands queued earlier in the same
// frame, so it is not destroyed at once but retired, and destroyed by the
// next refresh (at the start of the next GUI frame, after the draw queue
// has been replayed and cleared). The first atlas texture, made by the
// GUI's SDL_Renderer backend, stays the backend's: it is replaced in the
// atlas but destroyed only by the backend's shutdown. Main thread only.
#pragma once

#include <SDL.h>

#include <cstddef>

namespace OrvikOnline {

// For the current GUI context: nothing when the atlas is built and has a
// texture; otherwise builds the atlas, makes a static ABGR8888 texture of
// its pixels (blended, linear scaling) and gives it to the atlas. Textures
// retired by an earlier refresh are destroyed first. False when there is no
// GUI context or the texture could not be made ("error creating texture"
// in SDL's log; the next call tries again). The step every screen runs at
// the start of its GUI frame.
bool refreshGuiFontTexture(SDL_Renderer *renderer);

// The same without destroying retired textures: for a rebuild in the middle
// of a frame (fontLoad), while queued text may still name them. Without a
// renderer the atlas is still built (its fonts get their sizes and glyphs)
// and the next refresh makes the texture.
bool rebuildGuiFontTexture(SDL_Renderer *renderer);

// Textures made here and not destroyed yet: the current one and those
// retired for the next refresh.
size_t guiFontTexturesHeld();

// Destroys the atlas texture this module made and every retired one
// (before the renderer goes, or when the GUI context is destroyed).
void destroyGuiFontTextures();

}  // namespace OrvikOnline
