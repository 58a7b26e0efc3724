// Reading back what the markdown renderer drew: one headless GUI frame per
// call, a window of a chosen width at the display's corner, and the frame's
// draw lists decoded into runs of text (each glyph quad is matched to its
// font's glyph by its texture coordinates) and the shapes drawn in a given
// colour.
#pragma once

#include "client/gui/markdown/markdown.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace markdown_test {

using namespace OrvikOnline;

inline const char kRegularFont[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const char kBoldFont[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";

// A run of glyphs on one line in one font and colour, words joined by one
// space.
struct TextRun {
    std::string text;
    const ImFont *font = nullptr;
    ImU32 colour = 0;
    float x = 0.0f, y = 0.0f;  // left edge and top of the line
    float right = 0.0f;
};

// A picture drawn from a texture other than the font atlas.
struct DrawnImage {
    ImTextureID texture = nullptr;
    ImVec2 min, max;
};

struct DrawnFrame {
    std::vector<TextRun> runs;
    std::vector<DrawnImage> images;
    std::vector<ImDrawVert> shapes;  // vertices of everything but text
    float height = 0.0f;             // the cursor's y after the text

    const TextRun *find(const std::string &text) const
    {
        for (const TextRun &run : runs)
            if (run.text == text)
                return &run;
        return nullptr;
    }
    std::string allText() const
    {
        std::string out;
        for (const TextRun &run : runs)
            out += (out.empty() ? "" : "|") + run.text;
        return out;
    }
    // Distinct y positions of shape vertices drawn in the colour.
    size_t shapeVertices(ImU32 colour) const
    {
        return size_t(
            std::count_if(shapes.begin(), shapes.end(), [&](const ImDrawVert &v) { return v.col == colour; }));
    }
};

class MarkdownGui {
public:
    MarkdownGui()
    {
        m_context = ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1000, 800);
        io.DeltaTime = 1.0f / 60.0f;
        regular = io.Fonts->AddFontFromFileTTF(kRegularFont, 18.0f);
        bold18 = io.Fonts->AddFontFromFileTTF(kBoldFont, 18.0f);
        bold21 = io.Fonts->AddFontFromFileTTF(kBoldFont, 21.6f);
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::StyleColorsDark();
        // Plain shapes: lines and circles without feathered edges.
        ImGui::GetStyle().AntiAliasedLines = false;
        ImGui::GetStyle().AntiAliasedFill = false;
        // A separator colour of its own (the dark style shares it with the
        // window border).
        ImGui::GetStyle().Colors[ImGuiCol_Separator] = ImVec4(0.9f, 0.1f, 0.3f, 1.0f);
        for (ImFont *font : io.Fonts->Fonts)
            for (const ImFontGlyph &glyph : font->Glyphs)
                if (glyph.Visible)
                    m_glyphs[{glyph.U0, glyph.V0}] = {font, &glyph};
        config.headings[0] = {bold21, true};
        config.headings[1] = {bold18, true};
        config.imageCallback = markdownImageCallback;
        config.styleCallback = markdownStyleCallback;
    }
    ~MarkdownGui() { ImGui::DestroyContext(m_context); }
    MarkdownGui(const MarkdownGui &) = delete;
    MarkdownGui &operator=(const MarkdownGui &) = delete;

    ImU32 colour(ImGuiCol which) const { return ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[which]); }

    // One frame with the text in a window `width` pixels wide; the mouse at
    // `mouse`.
    DrawnFrame draw(const std::string &text, float width = 600.0f, ImVec2 mouse = ImVec2(-1, -1))
    {
        return drawRaw(text.data(), text.size(), width, mouse);
    }

    // `after` draws more into the same window after the text.
    DrawnFrame drawRaw(const char *text, size_t length, float width, ImVec2 mouse,
                       const std::function<void()> &after = nullptr)
    {
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = mouse;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 780));
        ImGui::Begin("markdown", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        const float top = ImGui::GetCursorPosY();
        renderMarkdown(text, length, config);
        DrawnFrame frame;
        frame.height = ImGui::GetCursorPosY() - top;
        if (after)
            after();
        ImGui::End();
        ImGui::Render();
        decode(*ImGui::GetDrawData(), frame);
        return frame;
    }

    ImFont *regular = nullptr;
    ImFont *bold18 = nullptr;
    ImFont *bold21 = nullptr;
    MarkdownConfig config;

private:
    struct Glyph {
        const ImFont *font;
        const ImFontGlyph *glyph;
    };
    struct Placed {
        const ImFont *font;
        unsigned int codepoint;
        ImU32 colour;
        float x0, x1, lineTop;
    };

    void decode(const ImDrawData &data, DrawnFrame &frame) const
    {
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        std::vector<Placed> placed;
        for (int list = 0; list < data.CmdListsCount; ++list) {
            const ImDrawList &drawList = *data.CmdLists[list];
            for (const ImDrawCmd &command : drawList.CmdBuffer) {
                if (command.TextureId == ImGui::GetIO().Fonts->TexID || command.ElemCount == 0)
                    continue;
                DrawnImage image{command.TextureId, ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f)};
                for (unsigned int e = 0; e < command.ElemCount; ++e) {
                    const ImVec2 pos =
                        drawList.VtxBuffer[drawList.IdxBuffer[command.IdxOffset + e] + command.VtxOffset].pos;
                    image.min = ImVec2(std::min(image.min.x, pos.x), std::min(image.min.y, pos.y));
                    image.max = ImVec2(std::max(image.max.x, pos.x), std::max(image.max.y, pos.y));
                }
                frame.images.push_back(image);
            }
            const ImVector<ImDrawVert> &vertices = drawList.VtxBuffer;
            for (int i = 0; i < vertices.Size;) {
                const ImDrawVert &v = vertices[i];
                const auto found = m_glyphs.find({v.uv.x, v.uv.y});
                if ((v.uv.x == white.x && v.uv.y == white.y) || found == m_glyphs.end() || i + 3 >= vertices.Size) {
                    frame.shapes.push_back(v);
                    ++i;
                    continue;
                }
                const ImFontGlyph &glyph = *found->second.glyph;
                placed.push_back({found->second.font, glyph.Codepoint, v.col, v.pos.x, vertices[i + 1].pos.x,
                                  std::round(v.pos.y - glyph.Y0)});
                i += 4;
            }
        }
        // Lines top to bottom, glyphs left to right.
        std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
            return a.lineTop != b.lineTop ? a.lineTop < b.lineTop : a.x0 < b.x0;
        });
        for (const Placed &p : placed) {
            TextRun *run = frame.runs.empty() ? nullptr : &frame.runs.back();
            const bool joins = run && run->font == p.font && run->colour == p.colour && run->y == p.lineTop &&
                               p.x0 - run->right < p.font->FontSize * 0.6f;
            if (!joins) {
                frame.runs.push_back({"", p.font, p.colour, p.x0, p.lineTop, p.x1});
                run = &frame.runs.back();
            } else if (p.x0 - run->right > p.font->FontSize * 0.15f) {
                run->text += ' ';
            }
            if (p.codepoint < 0x80) {
                run->text += char(p.codepoint);
            } else {
                char utf8[5] = {};
                ImTextCharToUtf8(utf8, p.codepoint);
                run->text += utf8;
            }
            run->right = p.x1;
        }
    }

    ImGuiContext *m_context = nullptr;
    std::map<std::pair<float, float>, Glyph> m_glyphs;
};

} // namespace markdown_test
