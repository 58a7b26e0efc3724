/*
 * Script-callable natives that tie scripts to the process's client engine, and the registration
 * that installs them as globals. Each native fetches ClientEngine::current(), loads its arguments
 * with vez_LoadArgs and returns how many values it pushed: 1 for a result, 0 for none. Every path
 * that fails, whether from missing arguments, a missing client, a bad place or depth, a full queue
 * or a wrong object, returns 0 without drawing. Drawing calls check the place first, then queue
 * room, then push commands onto client->drawQueue. The colour and clip set on the queue stay set
 * across calls until changed. registerClientScriptFunctions sets every entry of kFunctions, then
 * the cursor constants.
 */
#include "client/script/client_functions.h"

#include "client/gui/gui_text.h"
#include "client/hooks/client_engine.h"
#include "client/script/draw_arguments.h"
#include "client/script/font_type.h"
#include "client/script/image_type.h"
#include "client/script/tiling.h"
#include "engine/player/player.h"
#include "vezudozu/types/vez_array.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace OrvikOnline {

namespace {

// Returns 1, the number of values pushed, so a native can end with `return pushInt(...)`.
int pushInt(vez_Context *C, int64_t number)
{
    const vez_Variable value = vez_MakeInt(number);
    vez_PushVariable(C, &value);
    return 1;
}

int pushBool(vez_Context *C, bool truth)
{
    const vez_Variable value = vez_MakeBool(truth);
    vez_PushVariable(C, &value);
    return 1;
}

// Saturates rather than wraps: 5,000,000,000 becomes 2,147,483,647 and -3,000,000,000 becomes
// INT32_MIN.
int32_t clampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Whether scripts may queue more this frame: the queue is cleared every
// frame, and a script looping over the drawing functions must not grow it
// without end.
bool queueHasRoom(const ClientEngine &client)
{
    return client.drawQueue.count() < kMaxScriptDrawCommands;
}

// At most kMaxScriptTextBytes of a text, cut before a UTF-8 sequence.
std::string boundedText(const char *text)
{
    const std::string_view view(text);
    return std::string(view.substr(0, utf8PrefixLength(view, kMaxScriptTextBytes)));
}

// The camera, for culling tiled fills; null when it has no size yet.
const IRectangle *cullView(ClientEngine &client)
{
    return client.camera.getWidth() > 0 && client.camera.getHeight() > 0 ? &client.camera : nullptr;
}

// --- Game state ---

int gameSessionID(vez_Context *C)
{
    ClientEngine *client = ClientEngine::current();
    // Without a client this returns 0, so the script gets no value at all rather than null.
    return client ? pushInt(C, client->gameSessionID) : 0;
}

int localPlayer(vez_Context *C)
{
    ClientEngine *client = ClientEngine::current();
    const vez_Variable none = vez_MakeNull();
    // A missing client or a missing local player both give null, so unlike gameSessionID this
    // always pushes exactly one value.
    const vez_Variable &object = client && client->localPlayer ? client->localPlayer->scriptObject() : none;
    vez_PushVariable(C, &object);
    return 1;
}

// --- Draw state ---

int drawSetColour(vez_Context *C)
{
    int64_t colour = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "i", &colour) || !client)
        return 0;
    // The old colour is read before the store so the script can restore it later.
    const uint32_t previous = client->drawQueue.colour;
    // Only the low 32 bits are kept, so 0x1FF0000FF is stored as 0xFF0000FF.
    client->drawQueue.colour = static_cast<uint32_t>(static_cast<uint64_t>(colour));
    // The previous colour comes back as a signed 32-bit number, so 0xFF0000FF reads back as
    // -16776961.
    return pushInt(C, static_cast<int32_t>(previous));
}

int drawEnableClip(vez_Context *C)
{
    int64_t x = 0, y = 0, width = 0, height = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "iiii", &x, &y, &width, &height) || !client)
        return 0;
    // Each value keeps its low 32 bits.
    auto cut = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
    // Clipping stays on for every later command until drawDisableClip; this call returns no value.
    client->drawQueue.clipEnabled = true;
    // For example, x = 4294967306 (2^32 + 10) becomes 10, and 2147483648 becomes INT32_MIN.
    client->drawQueue.clipRect = {cut(x), cut(y), cut(width), cut(height)};
    return 0;
}

int drawDisableClip(vez_Context *)
{
    if (ClientEngine *client = ClientEngine::current())
        client->drawQueue.clipEnabled = false;
    return 0;
}

// --- Images ---

int drawImage(vez_Context *C)
{
    vez_Variable object = vez_MakeNull();
    double x = 0, y = 0, depth = 0;
    ClientEngine *client = ClientEngine::current();
    // Depth is optional, after the '|', and starts at 0 for when the script leaves it out.
    if (!vez_LoadArgs(C, "vrr|r", &object, &x, &y, &depth) || !client || !drawablePlace(x, y, depth))
        return 0;
    if (!queueHasRoom(*client))
        return 0;
    // A wrong or dead object gives no image, so nothing is queued; unlike the tiled calls, this
    // one does not check isLoaded.
    if (Image *image = scriptImage(object))
        client->drawQueue.pushImage(image, x, y, depth);
    return 0;
}

int drawImagePart(vez_Context *C)
{
    vez_Variable object = vez_MakeNull();
    double x = 0, y = 0, depth = 0;
    int64_t sx = 0, sy = 0, sw = 0, sh = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "vrriiii|r", &object, &x, &y, &sx, &sy, &sw, &sh, &depth) || !client ||
        !drawablePlace(x, y, depth))
        return 0;
    if (!queueHasRoom(*client))
        return 0;
    // The source rectangle saturates (clampToInt32) instead of keeping low bits as the clip does,
    // so sx = 3e9 becomes INT32_MAX.
    if (Image *image = scriptImage(object))
        client->drawQueue.pushImagePart(image, x, y, clampToInt32(sx), clampToInt32(sy), clampToInt32(sw),
                                        clampToInt32(sh), depth);
    return 0;
}

int drawImageTiled(vez_Context *C)
{
    vez_Variable object = vez_MakeNull();
    double x = 0, y = 0, depth = 0;
    int64_t width = 0, height = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "vrrii|r", &object, &x, &y, &width, &height, &depth) || !client || !drawablePlace(x, y, depth))
        return 0;
    if (!queueHasRoom(*client))
        return 0;
    // The tile source below is the whole image, read from its width and height, so the image must
    // already be loaded.
    Image *image = scriptImage(object);
    if (!image || !image->isLoaded())
        return 0;
    const TileSource tile{0, 0, image->width(), image->height()};
    // The fill size is clamped to 32 bits, then widened to double for queueTiled; cullView is null
    // until the camera has a size.
    queueTiled(client->drawQueue, image, x, y, static_cast<double>(clampToInt32(width)),
               static_cast<double>(clampToInt32(height)), tile, depth, cullView(*client));
    return 0;
}

int drawImagePartTiled(vez_Context *C)
{
    vez_Variable object = vez_MakeNull();
    double x = 0, y = 0, depth = 0;
    int64_t sx = 0, sy = 0, sw = 0, sh = 0, width = 0, height = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "vrriiiiii|r", &object, &x, &y, &sx, &sy, &sw, &sh, &width, &height, &depth) || !client ||
        !drawablePlace(x, y, depth))
        return 0;
    if (!queueHasRoom(*client))
        return 0;
    Image *image = scriptImage(object);
    if (!image || !image->isLoaded())
        return 0;
    // The same as drawImageTiled, but the repeated tile is the script's source rectangle, each
    // side clamped to 32 bits.
    const TileSource tile{clampToInt32(sx), clampToInt32(sy), clampToInt32(sw), clampToInt32(sh)};
    queueTiled(client->drawQueue, image, x, y, static_cast<double>(clampToInt32(width)),
               static_cast<double>(clampToInt32(height)), tile, depth, cullView(*client));
    return 0;
}

// An element of a frame rectangle: an integer as it is, a real truncated,
// anything else 0; kept within 32 bits.
int64_t frameElement(const vez_ArrayData &items, int32_t index)
{
    // An index past the end reads 0, so [5, 6] becomes {5, 6, 0, 0}.
    if (index >= items.size)
        return 0;
    const vez_Variable &v = items.items[index];
    if (v.type == VT_INT)
        return clampToInt32(v.u.i);
    if (v.type == VT_REAL && std::isfinite(v.u.r))
        return clampToInt32(static_cast<int64_t>(std::clamp(std::trunc(v.u.r), -3e9, 3e9)));
    return 0;
}

int drawImageFrame(vez_Context *C)
{
    vez_Variable object = vez_MakeNull(), rectangles = vez_MakeNull();
    double x = 0, y = 0, depth = 0;
    int64_t width = 0, height = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "vvrrii|r", &object, &rectangles, &x, &y, &width, &height, &depth) || !client ||
        !drawablePlace(x, y, depth))
        return 0;
    if (!queueHasRoom(*client))
        return 0;
    Image *image = scriptImage(object);
    // The second argument must be an array of rectangles.
    if (!image || !vez_IsArrayVar(rectangles))
        return 0;
    const vez_ArrayData &list = *vez_GetArrayData(rectangles.u.o);
    // Fewer than nine rectangles draws nothing; any after the ninth are ignored.
    if (list.size < 9)
        return 0;
    FrameParts frame;
    // queueFrame runs only after the loop, so one non-array among the nine leaves the queue
    // untouched.
    for (int32_t k = 0; k < 9; ++k) {
        const vez_Variable &item = list.items[k];
        if (!vez_IsArrayVar(item))
            return 0;
        const vez_ArrayData &r = *vez_GetArrayData(item.u.o);
        frame.parts[k] = {frameElement(r, 0), frameElement(r, 1), frameElement(r, 2), frameElement(r, 3)};
    }
    queueFrame(client->drawQueue, image, frame, x, y, clampToInt32(width), clampToInt32(height), depth,
               cullView(*client));
    return 0;
}

// --- Rectangles and text ---

int drawFillRect(vez_Context *C)
{
    double x = 0, y = 0, depth = 0;
    int64_t width = 0, height = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "rrii|r", &x, &y, &width, &height, &depth) || !client || !drawablePlace(x, y, depth))
        return 0;
    if (!queueHasRoom(*client))
        return 0;
    // x and y become floats; drawablePlace has already kept them within kMaxDrawCoordinate.
    client->drawQueue.pushFillRect(static_cast<float>(x), static_cast<float>(y), clampToInt32(width),
                                   clampToInt32(height), depth);
    return 0;
}

int drawText(vez_Context *C)
{
    const char *text = nullptr;
    double x = 0, y = 0, depth = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "srr|r", &text, &x, &y, &depth) || !client || !drawablePlace(x, y, depth))
        return 0;
    if (!queueHasRoom(*client))
        return 0;
    // The text goes through the client's outlined-text drawing, cut by boundedText to at most
    // kMaxScriptTextBytes.
    client->drawOutlinedText(client->drawQueue, boundedText(text), x, y, depth, true, false);
    return 0;
}

int drawFont(vez_Context *C)
{
    vez_Variable object = vez_MakeNull();
    const char *text = nullptr;
    double x = 0, y = 0, depth = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "vsrr|r", &object, &text, &x, &y, &depth) || !client || !drawablePlace(x, y, depth))
        return 0;
    if (!queueHasRoom(*client))
        return 0;
    if (ImFont *font = scriptFont(object))
        client->drawQueue.pushFontText(font, boundedText(text).c_str(), x, y, depth);
    return 0;
}

// --- Tiles ---

int tileField(vez_Context *C, int shift, uint64_t mask)
{
    int64_t word = 0;
    if (!vez_LoadArgs(C, "i", &word))
        return 0;
    // The word is treated as unsigned, so the shift is logical: 3150855 (3<<20 | 5<<10 | 7) gives
    // type 3, left 5, top 7, and -1 gives 255, 1023, 1023. No client is needed.
    return pushInt(C, static_cast<int64_t>((static_cast<uint64_t>(word) >> shift) & mask));
}

int tileGetType(vez_Context *C)
{
    return tileField(C, 20, 0xFF);
}

int tileGetLeft(vez_Context *C)
{
    return tileField(C, 10, 0x3FF);
}

int tileGetTop(vez_Context *C)
{
    return tileField(C, 0, 0x3FF);
}

int addTileAnimation(vez_Context *C)
{
    const char *name = nullptr;
    int64_t tile = 0;
    vez_Variable frames = vez_MakeNull();
    double speed = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "sivr", &name, &tile, &frames, &speed) || !client)
        return 0;
    // Keyed by the hashed name and the tile's low 32 bits; a null result makes the call do
    // nothing.
    TileAnimation *animation =
        client->tileAnimations.obtain(HashedString(name), static_cast<int32_t>(static_cast<uint64_t>(tile)));
    if (!animation)
        return 0;
    animation->speed = speed;
    // Clearing first means a second call replaces the frame list instead of appending to it; a
    // non-array argument leaves the list empty while still setting the speed.
    animation->frames.clear();
    if (vez_IsArrayVar(frames)) {
        const vez_ArrayData &items = *vez_GetArrayData(frames.u.o);
        for (int32_t i = 0; i < items.size; ++i) {
            // Only integers count: [1, "x", 2.5, 3] gives frames [1, 3].
            if (items.items[i].type == VT_INT)
                animation->frames.push_back(static_cast<int32_t>(static_cast<uint64_t>(items.items[i].u.i)));
        }
    }
    return 0;
}

// --- Input ---

int keyboardCheck(vez_Context *C)
{
    int64_t key = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "i", &key) || !client)
        return 0;
    // A missing state array or a key outside [0, keyboardKeys) gives false, not no value, and the
    // index is never used unchecked.
    const bool inRange = client->keyboardState && key >= 0 && key < client->keyboardKeys;
    return pushBool(C, inRange && client->keyboardState[key] != 0);
}

int gameUIFocused(vez_Context *C)
{
    const ImGuiContext *context = ImGui::GetCurrentContext();
    // True while any GUI item is active; with no GUI context it is false. It does not need a
    // client engine.
    return pushBool(C, context && context->ActiveId != 0);
}

int setSystemCursor(vez_Context *C)
{
    int64_t index = 0;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "i", &index) || !client)
        return 0;
    // The index is one of the SYSTEM_CURSOR_* constants; when there is no cursor for it, the
    // current cursor stays.
    if (SDL_Cursor *cursor = client->systemCursors.get(index))
        SDL_SetCursor(cursor);
    return 0;
}

struct FunctionEntry {
    const char *name;
    vez_CFunc function;
};

// Both spellings of the colour setter register the same native.
const FunctionEntry kFunctions[] = {
    {"gameSessionID", gameSessionID},
    {"localPlayer", localPlayer},
    {"drawSetColour", drawSetColour},
    {"drawSetColor", drawSetColour},
    {"drawEnableClip", drawEnableClip},
    {"drawDisableClip", drawDisableClip},
    {"drawImage", drawImage},
    {"drawImagePart", drawImagePart},
    {"drawImageTiled", drawImageTiled},
    {"drawImagePartTiled", drawImagePartTiled},
    {"drawImageFrame", drawImageFrame},
    {"drawFillRect", drawFillRect},
    {"drawText", drawText},
    {"drawFont", drawFont},
    {"getFontWidth", getFontWidthNative},
    {"tileGetType", tileGetType},
    {"tileGetLeft", tileGetLeft},
    {"tileGetTop", tileGetTop},
    {"addTileAnimation", addTileAnimation},
    {"keyboardCheck", keyboardCheck},
    {"gameUIFocused", gameUIFocused},
    {"setSystemCursor", setSystemCursor},
};

// SDL's system cursor ids.
const char *const kCursorNames[SystemCursors::kCount] = {
    "SYSTEM_CURSOR_ARROW",     "SYSTEM_CURSOR_IBEAM",    "SYSTEM_CURSOR_WAIT",     "SYSTEM_CURSOR_CROSSHAIR",
    "SYSTEM_CURSOR_WAITARROW", "SYSTEM_CURSOR_SIZENWSE", "SYSTEM_CURSOR_SIZENESW", "SYSTEM_CURSOR_SIZEWE",
    "SYSTEM_CURSOR_SIZENS",    "SYSTEM_CURSOR_SIZEALL",  "SYSTEM_CURSOR_NO",       "SYSTEM_CURSOR_HAND",
};

}  // namespace

void registerClientScriptFunctions(vez_Context *C)
{
    for (const FunctionEntry &entry : kFunctions) {
        const vez_Variable function = vez_MakeCFunc(entry.function);
        vez_SetGlobalByName(C, entry.name, &function);
    }
    // Each cursor constant is its index in kCursorNames, so SYSTEM_CURSOR_ARROW is 0 and
    // SYSTEM_CURSOR_HAND is 11: the numbers setSystemCursor receives.
    for (int i = 0; i < SystemCursors::kCount; ++i) {
        const vez_Variable value = vez_MakeInt(i);
        vez_SetGlobalByName(C, kCursorNames[i], &value);
    }
}

}  // namespace OrvikOnline
