// Formatted text in the GUI: headings, bulleted items, emphasis, links,
// images and horizontal rules, drawn straight into the current GUI window.
//
// renderMarkdown parses the text again on every call, on positions in the
// caller's text (nothing is copied), and emits GUI text, bullets,
// separators and images as it goes; it keeps no state between calls but
// the link under the mouse, which is only compared, never read through.
// The look comes from one MarkdownConfig (g_markdownConfig, filled by
// initMarkdownConfig at start-up). Main thread, inside a GUI frame.
//
// The text is untrusted (other players write it): links and images never
// open anything, an image is only asked of the resource manager by name,
// at most MAX_MARKDOWN_BYTES of a text are drawn per call, and every step
// is linear in the text, so a long or hostile text costs bounded time and
// no memory per frame.
#pragma once

#include <imgui.h>

#include <cstddef>

namespace OrvikOnline {

class ResourceManager;

// What is drawn of one text at most; the rest is left out.
inline constexpr size_t MAX_MARKDOWN_BYTES = 64 * 1024;

struct MarkdownConfig;

// A link or image of the text: the part between the brackets and the part
// between the parentheses, as positions in the text.
struct MarkdownLinkInfo {
    const char *text = nullptr;
    int textLength = 0;
    const char *link = nullptr;
    int linkLength = 0;
    void *userData = nullptr;
    bool isImage = false;
};

struct MarkdownImageResult {
    bool valid = false;
    bool useLinkCallback = false;
    ImTextureID texture = nullptr;
    ImVec2 size{100.0f, 100.0f};
    ImVec2 uv0{0.0f, 0.0f};
    ImVec2 uv1{1.0f, 1.0f};
    ImVec4 tint{1.0f, 1.0f, 1.0f, 1.0f};
    ImVec4 border{0.0f, 0.0f, 0.0f, 0.0f};
};

enum class MarkdownStyleKind { Text = 0, Heading = 1, ListItem = 2, Link = 3, Emphasis = 4 };

struct MarkdownStyleInfo {
    MarkdownStyleKind kind = MarkdownStyleKind::Text;
    int level = 0;         // heading level, or the number of emphasis symbols
    bool hovered = false;  // links: the mouse is over the link
    const MarkdownConfig *config = nullptr;
};

// Font null: the current font stays.
struct MarkdownHeadingStyle {
    ImFont *font = nullptr;
    bool separator = false;
};

using MarkdownLinkCallback = void (*)(const MarkdownLinkInfo &info);
using MarkdownTooltipCallback = void (*)(const MarkdownLinkInfo &info, const char *linkIcon);
using MarkdownImageCallback = MarkdownImageResult (*)(const MarkdownLinkInfo &info);
using MarkdownStyleCallback = void (*)(const MarkdownStyleInfo &info, bool start);

struct MarkdownConfig {
    static constexpr int HEADING_LEVELS = 3;  // deeper headings look like level 3

    MarkdownLinkCallback linkCallback = nullptr;
    MarkdownTooltipCallback tooltipCallback = nullptr;
    MarkdownImageCallback imageCallback = nullptr;
    const char *linkIcon = "";
    MarkdownHeadingStyle headings[HEADING_LEVELS];
    void *userData = nullptr;
    MarkdownStyleCallback styleCallback = nullptr;
};

extern MarkdownConfig g_markdownConfig;

// After the default GUI font was added: adds "Fonts/Arial Bold.ttf" at 18
// and 21.6 px to the GUI's font atlas (a file that is no font gives the
// built-in font, with a warning) and fills g_markdownConfig: level 1 the
// 21.6-px font with a separator, level 2 the 18-px font with a separator,
// level 3 and deeper the current font without one; the image and style
// callbacks below; no link or tooltip callback.
void initMarkdownConfig();

// Where markdownImageCallback asks for images (null: nowhere; every image
// is then shown as not loaded). The client sets its own at start-up.
void setMarkdownResources(ResourceManager *resources);
// Forgets the image references markdownImageCallback holds.
void releaseMarkdownImages();

// Draws `length` bytes of markdown (up to the first zero byte) into the
// current GUI window.
void renderMarkdown(const char *text, size_t length, const MarkdownConfig &config);

// For an image: asks the resource manager for the link part as an "image"
// resource, asynchronously. Valid when one came back, with its texture and
// size (0 x 0, taking no space, until it has loaded and has a texture).
// The module keeps one reference per name for at most
// MAX_MARKDOWN_IMAGES names, giving the least recently shown back first.
MarkdownImageResult markdownImageCallback(const MarkdownLinkInfo &info);
inline constexpr size_t MAX_MARKDOWN_IMAGES = 64;

// The default look: headings in their style's font with a new line before
// and a separator after, links in the hovered-button colour underlined in
// the button colours, single emphasis in the disabled-text colour, double
// emphasis in the level-3 heading font.
void markdownStyleCallback(const MarkdownStyleInfo &info, bool start);

} // namespace OrvikOnline
