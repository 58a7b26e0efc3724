// Draws arbitrary bytes as markdown, as a private message from another
// player would be drawn, in a headless GUI frame. The first byte gives the
// window's width (narrow windows wrap every few letters); the mouse sits
// in the window so links and images are hovered. Whatever the text, the
// frame ends with the GUI's stacks balanced (fonts, colours, indent), and
// nothing crashes, hangs or reads out of bounds.
#include "client/gui/markdown/markdown.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <cstdlib>

using namespace OrvikOnline;

namespace {

ImFont *g_heading1 = nullptr;
ImFont *g_heading2 = nullptr;

void setUp()
{
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    io.Fonts->AddFontDefault();
    ImFontConfig bigger;
    bigger.SizePixels = 21.6f;
    g_heading1 = io.Fonts->AddFontDefault(&bigger);
    g_heading2 = io.Fonts->AddFontDefault();
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    g_markdownConfig.headings[0] = {g_heading1, true};
    g_markdownConfig.headings[1] = {g_heading2, true};
    g_markdownConfig.imageCallback = markdownImageCallback;
    g_markdownConfig.styleCallback = markdownStyleCallback;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    if (size == 0)
        return 0;
    const float width = 20.0f + float(data[0]) * 3.0f;
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(30.0f, 30.0f);
    io.MouseDown[0] = (data[0] & 1) != 0;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 580));
    ImGui::Begin("markdown", nullptr, ImGuiWindowFlags_NoDecoration);
    const ImGuiWindow *window = ImGui::GetCurrentWindowRead();
    const float indent = window->DC.Indent.x;
    const ImFont *font = ImGui::GetFont();
    const int colours = ImGui::GetCurrentContext()->ColorStack.Size;
    renderMarkdown(reinterpret_cast<const char *>(data + 1), size - 1, g_markdownConfig);
    if (window->DC.Indent.x != indent || ImGui::GetFont() != font ||
        ImGui::GetCurrentContext()->ColorStack.Size != colours)
        std::abort();
    ImGui::End();
    ImGui::Render();
    return 0;
}
