/*
 * Draws the text of a message as markdown, using the shared g_markdownConfig.
 */
#include "client/gui/message_text.h"

#include "client/gui/markdown/markdown.h"

namespace OrvikOnline {

void drawMessageText(const std::string &text)
{
    renderMarkdown(text.data(), text.size(), g_markdownConfig);
}

}  // namespace OrvikOnline
