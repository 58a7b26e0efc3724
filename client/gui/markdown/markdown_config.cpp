// The shared markdown configuration, its default style and its images.
#include "client/app/gui_fonts.h"
#include "client/gui/markdown/markdown.h"
#include "core/render/image.h"
#include "core/resource/resource_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace OrvikOnline {

MarkdownConfig g_markdownConfig;

namespace {

// The images shown in markdown, one reference per name, at most
// MAX_MARKDOWN_IMAGES of them: texts that name more give the least
// recently shown back to the resource manager (whose cache keeps it a
// while), so no text can make the client hold images without bound.
class MarkdownImages {
public:
    void setResources(ResourceManager *resources)
    {
        m_images.clear();
        m_resources = resources;
    }
    void clear() { m_images.clear(); }

    // Null when there is no resource manager or it has no image by that name.
    Image *get(const std::string &name)
    {
        ++m_clock;
        const HashedString key(name);
        auto found = m_images.find(name);
        if (found != m_images.end()) {
            Image *image = found->second.image.get();
            // A file that turned out not to load is refused from now on.
            if (!image->isLoaded() && m_resources->isMissing(key)) {
                m_images.erase(found);
                return nullptr;
            }
            found->second.lastShown = m_clock;
            return image;
        }
        if (!m_resources)
            return nullptr;
        ResourceRef<Image> image = m_resources->get<Image>(key, true);
        if (!image)
            return nullptr;
        if (m_images.size() >= MAX_MARKDOWN_IMAGES)
            dropLeastRecent();
        Image *shown = image.get();
        m_images.emplace(name, Entry{std::move(image), m_clock});
        return shown;
    }

private:
    struct Entry {
        ResourceRef<Image> image;
        uint64_t lastShown = 0;
    };

    void dropLeastRecent()
    {
        auto oldest = m_images.begin();
        for (auto it = m_images.begin(); it != m_images.end(); ++it)
            if (it->second.lastShown < oldest->second.lastShown)
                oldest = it;
        m_images.erase(oldest);
    }

    ResourceManager *m_resources = nullptr;
    std::map<std::string, Entry> m_images;
    uint64_t m_clock = 0;
};

MarkdownImages &images()
{
    // Never destroyed: references in it may outlive the resource manager's
    // users at exit, and the program ends without giving them back.
    static MarkdownImages *table = new MarkdownImages;
    return *table;
}

const MarkdownHeadingStyle &headingStyle(const MarkdownConfig &config, int level)
{
    const int index = std::clamp(level, 1, MarkdownConfig::HEADING_LEVELS) - 1;
    return config.headings[index];
}

// The bold font at that size; null (the current font stays) when the file
// is no font.
ImFont *headingFont(float size)
{
    if (!looksLikeFontFile(kGuiBoldFontFile)) {
        std::fprintf(stderr, "Warning: the font %s cannot be read; headings keep the current font\n", kGuiBoldFontFile);
        return nullptr;
    }
    return addGuiFont(kGuiBoldFontFile, size, nullptr);
}

} // namespace

void setMarkdownResources(ResourceManager *resources)
{
    images().setResources(resources);
}

void releaseMarkdownImages()
{
    images().clear();
}

void initMarkdownConfig()
{
    ImFont *heading2 = headingFont(18.0f);
    ImFont *heading1 = headingFont(21.6f);
    g_markdownConfig = MarkdownConfig();
    g_markdownConfig.headings[0] = {heading1, true};
    g_markdownConfig.headings[1] = {heading2, true};
    g_markdownConfig.headings[2] = {nullptr, false};
    g_markdownConfig.imageCallback = markdownImageCallback;
    g_markdownConfig.styleCallback = markdownStyleCallback;
}

MarkdownImageResult markdownImageCallback(const MarkdownLinkInfo &info)
{
    MarkdownImageResult result;
    if (!info.isImage || !info.link || info.linkLength <= 0)
        return result;
    Image *image = images().get(std::string(info.link, size_t(info.linkLength)));
    if (!image)
        return result;
    result.valid = true;
    SDL_Texture *texture = image->getTexture();
    result.texture = texture;
    // Until it has loaded and has a texture, the image takes no space.
    result.size = texture ? ImVec2(float(image->width()), float(image->height())) : ImVec2(0.0f, 0.0f);
    return result;
}

void markdownStyleCallback(const MarkdownStyleInfo &info, bool start)
{
    const MarkdownConfig &config = info.config ? *info.config : g_markdownConfig;
    const ImGuiStyle &style = ImGui::GetStyle();
    switch (info.kind) {
    case MarkdownStyleKind::Heading: {
        const MarkdownHeadingStyle &heading = headingStyle(config, info.level);
        if (start) {
            if (heading.font)
                ImGui::PushFont(heading.font);
            ImGui::NewLine();
        } else {
            if (heading.separator)
                ImGui::Separator();
            ImGui::NewLine();
            if (heading.font)
                ImGui::PopFont();
        }
        return;
    }
    case MarkdownStyleKind::Link:
        if (start) {
            ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_ButtonHovered]);
        } else {
            ImGui::PopStyleColor();
            ImVec2 from = ImGui::GetItemRectMin();
            const ImVec2 to = ImGui::GetItemRectMax();
            from.y = to.y;
            ImGui::GetWindowDrawList()->AddLine(
                from, to, ImGui::GetColorU32(info.hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button), 1.0f);
        }
        return;
    case MarkdownStyleKind::Emphasis:
        if (info.level == 1) {
            if (start)
                ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
            else
                ImGui::PopStyleColor();
        } else if (info.level == 2) {
            if (ImFont *font = headingStyle(config, MarkdownConfig::HEADING_LEVELS).font) {
                if (start)
                    ImGui::PushFont(font);
                else
                    ImGui::PopFont();
            }
        }
        return;
    case MarkdownStyleKind::Text:
    case MarkdownStyleKind::ListItem:
        return;
    }
}

} // namespace OrvikOnline
