/*
 * Pure helpers for chat text: they split text into lines by measured width and place a line
 * horizontally against the view.
 */
#include "client/hooks/chat_text.h"

#include <algorithm>

namespace OrvikOnline {

std::vector<std::string> wrapChatText(const std::string &text, double limit, const TextMeasure &measure)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c != ' ') {
            line += c;
        } else if (measure(line) > limit) {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

double chatLineLeft(double x, double width, const IRectangle &view)
{
    const double centred = x - width / 2;
    double left = centred;
    if (left < view.getX())
        left = std::min(x - 32, view.getX());
    const double viewRight = view.getX() + view.getWidth();
    // Example: x 620, width 80, view from 0 to 640. The centred line would end at 660, past 640,
    // so left = max(572, 560) = 572.
    if (centred + width > viewRight)
        left = std::max(x - width + 32, viewRight - width);
    return left;
}

}  // namespace OrvikOnline
