// The parser and drawing of renderMarkdown.
#include "client/gui/markdown/markdown.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace OrvikOnline {

namespace {

// The link last found under the mouse: a position in the last text drawn,
// compared only.
const char *g_hoveredLink = nullptr;

// The characters at which a wrapped link line may end without splitting a word; drawLink uses them
// to decide where a link starts.
bool isBreakCharacter(char c)
{
    return c == ' ' || c == '!' || c == '"' || c == ',' || c == '.' || c == ';' || c == '?';
}

// The position after the UTF-8 character at `at` (never past `end`).
const char *nextCharacter(const char *at, const char *end)
{
    // Skips the lead byte and then every continuation byte (10xxxxxx). For example, from 0xC3 in
    // the two-byte sequence 0xC3 0xA9 it returns the position after 0xA9.
    if (at >= end)
        return end;
    ++at;
    while (at < end && (static_cast<unsigned char>(*at) & 0xC0) == 0x80)
        ++at;
    return at;
}

// Where text from `text` breaks within `width` in the current font.
const char *wrapPosition(const char *text, const char *end, float width)
{
    // Scales by FontGlobalScale and returns the position where the text in [text, end) would break
    // at that width.
    return ImGui::GetFont()->CalcWordWrapPositionA(ImGui::GetIO().FontGlobalScale, text, end, width);
}

// The width a line has from the window's left edge at the current indent.
float wholeLineWidth()
{
    const ImGuiWindow *window = ImGui::GetCurrentWindowRead();
    // The width a fresh line gets, from the indent to the work rectangle's right edge.
    // GetContentRegionAvail, by contrast, measures from the cursor, which may sit after earlier
    // pieces on the line.
    return window->WorkRect.Max.x - (window->Pos.x + window->DC.Indent.x);
}

// A link is read as None to TextOpen at '[', to TextClosed at ']', to LinkOpen at '(', and back to
// None at the ')' that closes the nesting.
enum class LinkState { None, TextOpen, TextClosed, LinkOpen };
// Emphasis is read as None to Opening at a '*' or '_' run, to Text at the first other character,
// to Closing at the symbol again. It is drawn once the closing run matches the opening run.
enum class EmphasisState { None, Opening, Text, Closing };

// Parses and draws [text, end) in one pass, byte by byte. Text accumulates from m_drawnTo and is
// drawn as a piece when a link, an emphasis run or the line ends. It keeps a reference to the
// config, which must outlive run.
class MarkdownRenderer {
public:
    MarkdownRenderer(const char *text, const char *end, const MarkdownConfig &config)
        : m_text(text), m_end(end), m_config(config)
    {
    }
    void run();

private:
    void startLine(const char *at);
    void endLine(const char *lineEnd);
    void handleLeadingCharacter(const char *&at);
    void handleLink(const char *at);
    void handleEmphasis(const char *at);
    bool isRule(const char *lineEnd) const;

    void style(MarkdownStyleKind kind, int level, bool start, bool hovered = false) const;
    void drawPiece(const char *from, const char *to);
    void drawWrapped(const char *from, const char *to, float bulletWidth);
    void drawLink();
    void drawImage();
    void linkHover(bool hovered, const MarkdownLinkInfo &info) const;
    MarkdownLinkInfo linkInfo() const;

    const char *m_text;
    const char *m_end;
    const MarkdownConfig &m_config;

    // The current line.
    const char *m_lineStart = nullptr;  // first character after the leading spaces
    const char *m_textStart = nullptr;  // where the line's text starts (after a bullet or heading mark)
    const char *m_drawnTo = nullptr;    // the first position not drawn yet
    // Spaces before the first other character. Every two make one indent step. It is set to 0
    // after a link or emphasis piece, so later pieces on the same line are not indented again.
    int m_leadingSpaces = 0;
    bool m_inLeadingSpaces = true;
    bool m_heading = false;
    int m_headingLevel = 0;
    bool m_listItem = false;
    // Both are set only around the drawPiece call of an emphasized run, so that piece is styled as
    // Emphasis with the run's symbol count as its level.
    bool m_emphasisPiece = false;
    int m_emphasisCount = 0;
    float m_listIndent = 0.0f;    // added for a wrapped list item, removed at the line's end
    bool m_lineHasItems = false;  // a piece, link or image was drawn on the line

    // The link being read.
    LinkState m_linkState = LinkState::None;
    // True when a '!' stands directly before the '[' within the line.
    bool m_linkIsImage = false;
    const char *m_linkTextStart = nullptr;
    const char *m_linkTextEnd = nullptr;
    const char *m_linkStart = nullptr;
    const char *m_linkEnd = nullptr;
    // Nesting depth inside the link target, so "(a(b))" ends at the outer ')'.
    int m_openParentheses = 0;

    // The emphasis being read.
    EmphasisState m_emphasisState = EmphasisState::None;
    char m_emphasisSymbol = 0;
    int m_openingCount = 0;
    int m_closingCount = 0;
    // The first symbol of the opening run; the plain text before the emphasis ends here.
    const char *m_runStart = nullptr;
    const char *m_emphasisTextStart = nullptr;
    const char *m_emphasisTextEnd = nullptr;
};

// Passes this renderer's config in the info, so the callback styles with it rather than the shared
// one. Without a callback, nothing is styled.
void MarkdownRenderer::style(MarkdownStyleKind kind, int level, bool start, bool hovered) const
{
    if (!m_config.styleCallback)
        return;
    MarkdownStyleInfo info;
    info.kind = kind;
    info.level = level;
    info.hovered = hovered;
    info.config = &m_config;
    m_config.styleCallback(info, start);
}

void MarkdownRenderer::startLine(const char *at)
{
    // m_listIndent is not reset here, because run undoes it before each new line.
    m_lineStart = m_textStart = m_drawnTo = at;
    m_leadingSpaces = 0;
    m_inLeadingSpaces = true;
    m_heading = m_listItem = m_emphasisPiece = false;
    m_headingLevel = m_emphasisCount = 0;
    m_linkState = LinkState::None;
    m_emphasisState = EmphasisState::None;
    m_lineHasItems = false;
}

void MarkdownRenderer::run()
{
    startLine(m_text);
    const char *at = m_text;
    while (at < m_end) {
        const char c = *at;
        // A newline ends the line. The extra indent that a wrapped list item added is undone
        // before the next line starts.
        if (c == '\n') {
            endLine(at);
            if (m_listIndent > 0.0f) {
                ImGui::Unindent(m_listIndent);
                m_listIndent = 0.0f;
            }
            startLine(++at);
            continue;
        }
        if (m_inLeadingSpaces) {
            if (c == ' ') {
                ++m_leadingSpaces;
                ++at;
                continue;
            }
            // handleLeadingCharacter may move at past a heading or list mark. The loop then
            // continues without advancing, so the first text character is read on the next pass.
            handleLeadingCharacter(at);
            if (m_heading || m_listItem) {
                // The mark is consumed; the line's text follows it.
                continue;
            }
        }
        // Heading lines get no link or emphasis parsing; their text is drawn as it stands when the
        // line ends.
        if (!m_heading) {
            handleLink(at);
            // Emphasis is looked for only while no link is being read, so symbols inside a link's
            // text or target are not taken as emphasis.
            if (m_linkState == LinkState::None)
                handleEmphasis(at);
        }
        ++at;
    }
    // The rest of the last line; when a link or emphasis ended it, an empty
    // rest still ends the line, so that what the caller draws next starts
    // on a line of its own.
    if (m_drawnTo < m_end || m_lineHasItems)
        endLine(m_end);
    // Undoes a list indent left by the last line when the text does not end with a newline.
    if (m_listIndent > 0.0f) {
        ImGui::Unindent(m_listIndent);
        m_listIndent = 0.0f;
    }
}

void MarkdownRenderer::handleLeadingCharacter(const char *&at)
{
    m_inLeadingSpaces = false;
    m_lineStart = m_textStart = m_drawnTo = at;
    // A list item needs "* " after at least two leading spaces. For example, "  * item" starts its
    // text at "item", and drawPiece gives it 2/2 - 1 = 0 indent steps. at + 1 < m_end is checked
    // before at[1] is read.
    if (*at == '*' && at + 1 < m_end && at[1] == ' ' && m_leadingSpaces >= 2) {
        m_listItem = true;
        at += 2;
        m_textStart = m_drawnTo = at;
        return;
    }
    // A heading is a run of '#' followed by a space. "## Title" has level 2, while "#Title" stays
    // ordinary text.
    if (*at == '#') {
        const char *mark = at;
        while (mark < m_end && *mark == '#')
            ++mark;
        if (mark < m_end && *mark == ' ') {
            m_heading = true;
            // The level is the count of '#', capped at 1 << 20 so it fits an int; headingStyle
            // clamps it later.
            m_headingLevel = int(std::min<ptrdiff_t>(mark - at, 1 << 20));
            at = mark + 1;
            m_textStart = m_drawnTo = at;
        }
    }
}

void MarkdownRenderer::handleLink(const char *at)
{
    const char c = *at;
    switch (m_linkState) {
    case LinkState::None:
        if (c == '[') {
            m_linkState = LinkState::TextOpen;
            m_linkTextStart = at + 1;
            // The at > m_lineStart check keeps at[-1] inside the current line's text.
            m_linkIsImage = at > m_lineStart && at[-1] == '!';
        }
        return;
    case LinkState::TextOpen:
        if (c == ']') {
            m_linkState = LinkState::TextClosed;
            m_linkTextEnd = at;
        }
        return;
    case LinkState::TextClosed:
        if (c == '(') {
            m_linkState = LinkState::LinkOpen;
            m_linkStart = at + 1;
            m_openParentheses = 1;
        }
        return;
    case LinkState::LinkOpen:
        if (c == '(') {
            ++m_openParentheses;
        } else if (c == ')' && --m_openParentheses == 0) {
            m_linkEnd = at;
            // The text before the link (up to "[", or the "!" of an image).
            drawPiece(m_drawnTo, m_linkTextStart - 1 - (m_linkIsImage ? 1 : 0));
            // Any emphasis still being read is dropped, so it cannot complete across the link.
            m_emphasisState = EmphasisState::None;
            // After the first piece, the rest of the line gets neither indent nor another bullet.
            m_leadingSpaces = 0;
            m_listItem = false;
            // SameLine with no spacing on both sides keeps the link or image flush with the text
            // around it.
            ImGui::SameLine(0.0f, 0.0f);
            if (m_linkIsImage)
                drawImage();
            else
                drawLink();
            ImGui::SameLine(0.0f, 0.0f);
            m_lineHasItems = true;
            m_linkState = LinkState::None;
            // Text after the ')' is drawn as a later piece.
            m_drawnTo = at + 1;
        }
        return;
    }
}

void MarkdownRenderer::handleEmphasis(const char *at)
{
    const char c = *at;
    // Only runs of one or two symbols can complete. For example, "***a***" reaches a closing count
    // of 3 equal to the opening count, but 3 > 2, so it stays plain text.
    const auto complete = [&] { return m_closingCount == m_openingCount && m_openingCount <= 2; };
    switch (m_emphasisState) {
    case EmphasisState::None: {
        if (c != '*' && c != '_')
            return;
        // An opening run must start the line's text or follow a space or tab, and be followed by a
        // non-space. In "a *b* c", the '*' before b opens, while "a*b*" does not.
        const bool atStart = at == m_textStart || (at > m_text && (at[-1] == ' ' || at[-1] == '\t'));
        const bool textFollows = at + 1 < m_end && at[1] != ' ' && at[1] != '\t' && at[1] != '\n';
        if (atStart && textFollows) {
            m_emphasisState = EmphasisState::Opening;
            m_emphasisSymbol = c;
            m_openingCount = 1;
            m_runStart = at;
        }
        return;
    }
    // Counts repeated symbols. The first other character starts the emphasized text.
    case EmphasisState::Opening:
        if (c == m_emphasisSymbol) {
            ++m_openingCount;
        } else {
            m_emphasisState = EmphasisState::Text;
            m_emphasisTextStart = at;
        }
        return;
    case EmphasisState::Text:
        if (c != m_emphasisSymbol)
            return;
        m_emphasisState = EmphasisState::Closing;
        m_closingCount = 1;
        m_emphasisTextEnd = at;
        break;
    case EmphasisState::Closing:
        // For example, "**a*b" has closing count 1 against opening 2 when 'b' arrives, so the
        // whole run is drawn as plain text.
        if (c != m_emphasisSymbol) {
            // Cut short: the symbols stay ordinary text.
            m_emphasisState = EmphasisState::None;
            return;
        }
        ++m_closingCount;
        break;
    }
    if (!complete())
        return;
    // The text before the run is drawn first, unless the run starts the line's text and nothing
    // precedes it.
    if (m_runStart != m_textStart) {
        drawPiece(m_drawnTo, m_runStart);
        m_leadingSpaces = 0;
        m_listItem = false;
        ImGui::SameLine(0.0f, 0.0f);
    }
    m_emphasisPiece = true;
    m_emphasisCount = m_openingCount;
    drawPiece(m_emphasisTextStart, m_emphasisTextEnd);
    m_emphasisPiece = false;
    m_emphasisCount = 0;
    m_leadingSpaces = 0;
    m_listItem = false;
    ImGui::SameLine(0.0f, 0.0f);
    // Drawing resumes after the last closing symbol.
    m_drawnTo = at + 1;
    m_emphasisState = EmphasisState::None;
}

bool MarkdownRenderer::isRule(const char *lineEnd) const
{
    // A rule is a line of three or more copies of the same '*' or '_' and nothing else after the
    // leading spaces, such as "***" or "___". Heading, list and all-space lines never count.
    if (m_inLeadingSpaces || m_heading || m_listItem || lineEnd - m_lineStart < 3)
        return false;
    const char symbol = *m_lineStart;
    if (symbol != '*' && symbol != '_')
        return false;
    return std::all_of(m_lineStart, lineEnd, [symbol](char c) { return c == symbol; });
}

void MarkdownRenderer::endLine(const char *lineEnd)
{
    // A rule line draws a separator instead of its symbols.
    if (isRule(lineEnd)) {
        ImGui::Separator();
        return;
    }
    drawPiece(m_drawnTo, lineEnd);
}

void MarkdownRenderer::drawPiece(const char *from, const char *to)
{
    // An inverted range is drawn as empty, which still produces an item and a line.
    if (to < from)
        to = from;
    // Two leading spaces make one step; a list item takes one step fewer because its bullet stands
    // for the first. For example, six spaces before "* " give 2 steps, and six spaces before plain
    // text give 3.
    const int steps = m_listItem ? m_leadingSpaces / 2 - 1 : m_leadingSpaces / 2;
    const float indent = float(std::max(steps, 0)) * ImGui::GetStyle().IndentSpacing;
    if (indent > 0.0f)
        ImGui::Indent(indent);
    MarkdownStyleKind kind = MarkdownStyleKind::Text;
    int level = 0;
    float bulletWidth = 0.0f;
    // A list item takes precedence over a heading, and a heading over emphasis, in the style
    // chosen.
    if (m_listItem) {
        kind = MarkdownStyleKind::ListItem;
        style(kind, level, true);
        // The bullet's width is the cursor's advance over Bullet plus SameLine. drawWrapped uses
        // it to align wrapped lines with the text.
        const float bulletStart = ImGui::GetCursorPosX();
        ImGui::Bullet();
        ImGui::SameLine();
        bulletWidth = ImGui::GetCursorPosX() - bulletStart;
    } else if (m_heading) {
        kind = MarkdownStyleKind::Heading;
        level = m_headingLevel;
        style(kind, level, true);
    } else if (m_emphasisPiece) {
        kind = MarkdownStyleKind::Emphasis;
        level = m_emphasisCount;
        style(kind, level, true);
    } else {
        style(kind, level, true);
    }
    drawWrapped(from, to, bulletWidth);
    style(kind, level, false);
    m_lineHasItems = true;
    // The indent applies only to this piece and is undone before the next one.
    if (indent > 0.0f)
        ImGui::Unindent(indent);
}

void MarkdownRenderer::drawWrapped(const char *from, const char *to, float bulletWidth)
{
    // The first line breaks at the width left after whatever is already on the line. Later lines
    // break at the width of a fresh line.
    const char *lineEnd = wrapPosition(from, to, ImGui::GetContentRegionAvail().x);
    ImGui::TextUnformatted(from, lineEnd);
    // The bullet indent is added once per line, and run undoes it at the line's end.
    if (m_listItem && m_listIndent == 0.0f && bulletWidth > 0.0f) {
        // Following lines of the item line up with its text, not its
        // bullet, until the line's end.
        m_listIndent = bulletWidth;
        ImGui::Indent(m_listIndent);
    }
    while (lineEnd < to) {
        const char *line = lineEnd;
        // One space at a wrap point is dropped, so continuation lines do not start with it.
        if (*line == ' ')
            ++line;
        if (line >= to)
            break;
        lineEnd = wrapPosition(line, to, ImGui::GetContentRegionAvail().x);
        // When not even one character fits, a whole UTF-8 character is drawn anyway, so the loop
        // always advances.
        if (lineEnd <= line)
            lineEnd = nextCharacter(line, to);
        ImGui::TextUnformatted(line, lineEnd);
    }
}

MarkdownLinkInfo MarkdownRenderer::linkInfo() const
{
    MarkdownLinkInfo info;
    // The text and link fields point into the parsed text, so they are valid only while that text
    // is.
    info.text = m_linkTextStart;
    info.textLength = int(m_linkTextEnd - m_linkTextStart);
    info.link = m_linkStart;
    info.linkLength = int(m_linkEnd - m_linkStart);
    info.userData = m_config.userData;
    info.isImage = m_linkIsImage;
    return info;
}

void MarkdownRenderer::linkHover(bool overItem, const MarkdownLinkInfo &info) const
{
    if (!overItem)
        return;
    // A click is a left-button release while over the item. The tooltip callback runs on every
    // frame the item is hovered.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && m_config.linkCallback)
        m_config.linkCallback(info);
    if (m_config.tooltipCallback)
        m_config.tooltipCallback(info, m_config.linkIcon);
}

void MarkdownRenderer::drawImage()
{
    const MarkdownLinkInfo info = linkInfo();
    MarkdownImageResult image;
    if (m_config.imageCallback)
        image = m_config.imageCallback(info);
    // Without an image callback, or when it reports an invalid result, a placeholder naming the
    // link is drawn. %.*s prints exactly linkLength bytes.
    if (image.valid)
        ImGui::Image(image.texture, image.size, image.uv0, image.uv1, image.tint, image.border);
    else
        ImGui::Text("( Image %.*s not loaded )", info.linkLength, info.link);
    linkHover(ImGui::IsItemHovered(), info);
}

void MarkdownRenderer::drawLink()
{
    const MarkdownLinkInfo info = linkInfo();
    const char *text = m_linkTextStart;
    const char *end = m_linkTextEnd;
    // The width left on the current line after any earlier pieces.
    const float widthLeft = ImGui::GetContentRegionAvail().x;
    const char *lineEnd = text;
    if (widthLeft > 0.0f) {
        lineEnd = wrapPosition(text, end, widthLeft);
        // When the first break would split a word, the link moves to a line of its own, either if
        // it fits a whole line or if a whole line would break it at a break character. Otherwise
        // it breaks where it is.
        if (lineEnd > text && lineEnd < end && !isBreakCharacter(*lineEnd)) {
            // The break falls inside a word: when the link fits a line of
            // its own, or breaks there at a word's end, it starts there.
            const char *wholeLine = wrapPosition(text, end, wholeLineWidth());
            if (wholeLine >= end || isBreakCharacter(*wholeLine))
                lineEnd = text;
        }
    }
    bool anyOver = false;
    const auto drawPart = [&](const char *from, const char *to) {
        style(MarkdownStyleKind::Link, 0, true);
        // Wrapping is turned off because each part has already been cut to fit.
        ImGui::PushTextWrapPos(-1.0f);
        ImGui::TextUnformatted(from, to);
        ImGui::PopTextWrapPos();
        const bool over = ImGui::IsItemHovered();
        // A link is identified by its text's start position. Every part is underlined as hovered
        // when any part was hovered, but earlier parts see the value from the previous frame.
        if (over)
            g_hoveredLink = m_linkTextStart;
        style(MarkdownStyleKind::Link, 0, false, over || g_hoveredLink == m_linkTextStart);
        linkHover(over, info);
        anyOver = anyOver || over;
    };
    // An empty first part with text remaining means the link starts on a new line.
    if (lineEnd > text)
        drawPart(text, lineEnd);
    else if (text < end)
        ImGui::NewLine();
    while (lineEnd < end) {
        const char *line = lineEnd;
        // A space at a break is skipped, except at the start of the link text.
        if (*line == ' ' && line > text)
            ++line;
        if (line >= end)
            break;
        lineEnd = wrapPosition(line, end, ImGui::GetContentRegionAvail().x);
        if (lineEnd <= line)
            lineEnd = nextCharacter(line, end);
        drawPart(line, lineEnd);
    }
    // Empty link text, as in "[](x)", still draws an empty part, so the link has an item to hover
    // and click.
    if (text == end)
        drawPart(text, end);
    // The mark is cleared only when no part of this link is hovered, and only if it named this
    // link.
    if (!anyOver && g_hoveredLink == m_linkTextStart)
        g_hoveredLink = nullptr;
}

} // namespace

void renderMarkdown(const char *text, size_t length, const MarkdownConfig &config)
{
    // Null or empty text draws nothing.
    if (!text || length == 0)
        return;
    // The length is clamped to MAX_MARKDOWN_BYTES, and the text ends early at the first zero byte,
    // if one occurs before that.
    length = std::min(length, MAX_MARKDOWN_BYTES);
    // Parsing stops at the first zero byte.
    const char *end = static_cast<const char *>(std::memchr(text, '\0', length));
    MarkdownRenderer(text, end ? end : text + length, config).run();
}

} // namespace OrvikOnline
