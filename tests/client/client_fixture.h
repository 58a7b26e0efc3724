// A client engine for tests: no window unless a test opens one, a GUI
// context whose atlas holds the chat font (Liberation Sans, 26 px), and
// helpers to run script text on the engine's root context and read what
// the draw queue holds.
#pragma once

#include "client/gui/font_texture.h"
#include "client/hooks/client_engine.h"
#include "core/render/draw_queue.h"
#include "vezudozu/vezudozu.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace ClientTestSupport {

using namespace OrvikOnline;

inline const char kFontPath[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

class TestClient : public ClientEngine {
public:
    int run(int, char **) override { return 0; }
};

// One GUI context for the test, with the chat font built into its atlas.
class GuiContext {
public:
    GuiContext()
    {
        context = ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60.0f;
        chatFont = io.Fonts->AddFontFromFileTTF(kFontPath, 26.0f);
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~GuiContext()
    {
        destroyGuiFontTextures();
        ImGui::DestroyContext(context);
    }
    GuiContext(const GuiContext &) = delete;
    GuiContext &operator=(const GuiContext &) = delete;

    ImGuiContext *context = nullptr;
    ImFont *chatFont = nullptr;
};

// "kind x y colour" lines of the queued commands, in queue order: kind is
// image, part (with source x y w h), fill (with w h) or text (with the
// text); colour in hex.
inline std::string describeQueue(const DrawQueue &queue)
{
    std::string out;
    char line[512];
    for (size_t i = 0; i < queue.count(); ++i) {
        const DrawCommand &c = queue.command(i);
        switch (c.kind) {
        case DRAW_IMAGE:
            std::snprintf(line, sizeof line, "image %g %g", c.image.x, c.image.y);
            break;
        case DRAW_IMAGE_PART:
            std::snprintf(line, sizeof line, "part %g %g src %d %d %d %d", c.imagePart.x, c.imagePart.y,
                          c.imagePart.sourceX, c.imagePart.sourceY, c.imagePart.sourceWidth, c.imagePart.sourceHeight);
            break;
        case DRAW_FILL_RECT:
            std::snprintf(line, sizeof line, "fill %g %g size %d %d", double(c.fillRect.x), double(c.fillRect.y),
                          c.fillRect.width, c.fillRect.height);
            break;
        case DRAW_FONT_TEXT:
            std::snprintf(line, sizeof line, "text %g %g \"%s\"", c.fontText.x, c.fontText.y, c.fontText.text);
            break;
        default:
            std::snprintf(line, sizeof line, "kind %d", int(c.kind));
            break;
        }
        out += line;
        std::snprintf(line, sizeof line, " #%08X", c.colour);
        out += line;
        if (c.clipEnabled) {
            std::snprintf(line, sizeof line, " clip %d %d %d %d", c.clipRect.x, c.clipRect.y, c.clipRect.width,
                          c.clipRect.height);
            out += line;
        }
        out += "\n";
    }
    return out;
}

// Runs script text on the root context; false (with the messages) when it
// does not compile.
inline bool runScript(vez_Context *C, const std::string &source)
{
    if (vez_CompileOrLoad(C, source.data(), source.size()) < 0)
        return false;
    vez_XFCall(C, 0, 0);
    vez_PopToAbs(C, 0);
    return true;
}

}  // namespace ClientTestSupport
