// How much of what a server sends the conversation lists keep: a server
// may send private messages without end, and each may be as long as its
// 24-bit length says. A list (a player's waiting messages, a conversation's
// lines) keeps its newest kMaxKeptLines lines within kMaxKeptBytes of text
// (always at least the newest line); a received line is cut to
// kMaxLineBytes, the longest line the user can type, at a whole UTF-8
// character.
#pragma once

#include "client/gui/gui_text.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace OrvikOnline {

inline constexpr size_t kMaxKeptLines = 1000;
inline constexpr size_t kMaxKeptBytes = 4u << 20;
inline constexpr size_t kMaxLineBytes = 65534;

inline std::string boundedLine(std::string_view text)
{
    return std::string(text.substr(0, utf8PrefixLength(text, kMaxLineBytes)));
}

// Drops the oldest lines past the limits; `textSize(line)` counts a line.
template <class Line, class TextSize>
void keepNewestLines(std::deque<Line> &lines, TextSize textSize)
{
    size_t kept = 0;
    size_t bytes = 0;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const size_t size = textSize(*it);
        if (kept == kMaxKeptLines || (kept > 0 && bytes + size > kMaxKeptBytes))
            break;
        bytes += size;
        ++kept;
    }
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(kept));
}

}  // namespace OrvikOnline
