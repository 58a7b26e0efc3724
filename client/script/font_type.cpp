/*
 * Gives scripts the Font object type over fonts of the GUI atlas. fontLoad asks the client's
 * FontCache for a font; when the font is new, it rebuilds the GUI font texture and runs one empty
 * GUI frame, then wraps the ImFont pointer in a script object. Member reads go through
 * fontGetIndex, which compares the key string's hash with hashes that registerFontScriptType
 * stores, so registration must come before any member is read. The getTextWidth method and the
 * getFontWidth native share textWidth and differ only in the argument format they pass to
 * vez_LoadArgs.
 */
#include "client/script/font_type.h"

#include "client/gui/font_texture.h"
#include "client/hooks/client_engine.h"
#include "core/util/hashed_string.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace OrvikOnline {

namespace {

// Set once by registerFontScriptType; fontGetIndex compares each key's hash with these.
uint32_t g_sizeHash = 0;
uint32_t g_getTextWidthHash = 0;

// The measuring natives: the Font and the text, then start and length.
int textWidth(vez_Context *C, const char *format)
{
    vez_Variable self = vez_MakeNull();
    const char *text = nullptr;
    // Defaults for the optional arguments after "|": start 0 and length -1, which measureTextWidth
    // reads as the whole text.
    int64_t start = 0, length = -1;
    if (!vez_LoadArgs(C, format, &self, &text, &start, &length))
        return 0;
    // scriptFont gives null for any value that is not a Font object, so a wrong first argument
    // gives no value back.
    ImFont *font = scriptFont(self);
    if (!font)
        return 0;
    const vez_Variable width = vez_MakeInt(measureTextWidth(font, text, start, length));
    vez_PushVariable(C, &width);
    return 1;
}

// font.getTextWidth(text, start, length): the Font is this.
int getTextWidthMethod(vez_Context *C)
{
    vez_UnlockThis(C);
    return textWidth(C, "@vs|ii");
}

int fontGetIndex(vez_Context *C, vez_Object *obj)
{
    // The ImFont that fontLoad handed to vez_NewObject.
    const auto *font = static_cast<const ImFont *>(obj->data);
    if (!font || vez_StackSize(C) < 1)
        return 0;
    // The key is the top stack item; a non-string key or an unknown name pushes nothing.
    const vez_Variable key = vez_PeekStackItem(C, 0);
    if (key.type != VT_STRING)
        return 0;
    vez_Variable value;
    if (key.u.s->hash == g_sizeHash)
        value = vez_MakeReal(font->FontSize);
    else if (key.u.s->hash == g_getTextWidthHash)
        value = vez_MakeCFunc(getTextWidthMethod);
    else
        return 0;
    vez_PushVariable(C, &value);
    return 1;
}

// A GUI frame begun and ended so that the GUI takes up the rebuilt atlas;
// skipped inside an open frame or before the GUI has a display.
void cycleGuiFrame()
{
    ImGuiContext *context = ImGui::GetCurrentContext();
    if (!context || context->WithinFrameScope)
        return;
    const ImGuiIO &io = ImGui::GetIO();
    // ImGui::NewFrame asserts on a negative display size, a delta time that is not positive or an
    // unbuilt atlas, so the frame is skipped in those cases.
    if (io.DisplaySize.x < 0 || io.DisplaySize.y < 0 || io.DeltaTime <= 0 || !io.Fonts->IsBuilt())
        return;
    ImGui::NewFrame();
    ImGui::EndFrame();
}

// fontLoad(file, size): a Font, or no value when the file is refused.
int fontLoad(vez_Context *C)
{
    const char *path = nullptr;
    double size = 0;
    if (!vez_LoadArgs(C, "sr", &path, &size))
        return 0;
    ClientEngine *client = ClientEngine::current();
    if (!client)
        return 0;
    FontLoadResult result;
    ImFont *font = client->fonts.load(path, size, &result);
    if (!font)
        return 0;
    // Only a font new to the atlas needs the texture rebuilt. A script that calls
    // fontLoad("a.ttf", 16) every frame gets Loaded once and Cached afterwards, so later calls
    // skip the rebuild.
    if (result == FontLoadResult::Loaded) {
        rebuildGuiFontTexture(client->renderer);
        cycleGuiFrame();
    }
    vez_Variable object = vez_MakeNull();
    vez_NewObject(C, &object, font, &FontScriptInterface, 0);
    vez_PushVariable(C, &object);
    vez_ReleaseValue(C, &object);
    return 1;
}

}  // namespace

// Only the index slot is set and there is no destroy hook, since the atlas owns the font.
const vez_ObjInterface FontScriptInterface = {
    "Font", nullptr, nullptr, fontGetIndex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

void registerFontScriptType(vez_Context *C)
{
    const vez_Variable function = vez_MakeCFunc(fontLoad);
    vez_SetGlobalByName(C, "fontLoad", &function);
    g_sizeHash = hashString("size");
    g_getTextWidthHash = hashString("getTextWidth");
}

ImFont *scriptFont(const vez_Variable &value)
{
    if (value.type != VT_OBJECT || value.u.o->iface != &FontScriptInterface)
        return nullptr;
    return static_cast<ImFont *>(value.u.o->data);
}

int64_t measureTextWidth(ImFont *font, const char *text, int64_t start, int64_t length)
{
    if (!font || !text)
        return 0;
    const int64_t n = static_cast<int64_t>(std::strlen(text));
    // With text "hello" (n = 5): length -1 or 9 gives count 5, and length 2 gives 2.
    const int64_t count = (length == -1 || length > n) ? n : length;
    // Both are cut to a range where their sum cannot overflow.
    const int64_t limit = INT64_C(1) << 40;
    // With start 1 and length 2, end is 3 and "hel" is measured. With start -3 and length 2, end
    // is -1 and the width is 0.
    const int64_t end = std::min(std::clamp(start, -limit, limit) + std::clamp(count, -limit, limit), n);
    if (end <= 0)
        return 0;
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text, text + end);
    // The cast truncates the float width toward zero, so 12.7 becomes 12.
    return static_cast<int64_t>(size.x);
}

int getFontWidthNative(vez_Context *C)
{
    return textWidth(C, "vs|ii");
}

}  // namespace OrvikOnline
