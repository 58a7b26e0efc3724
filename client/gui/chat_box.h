// The chat line along the bottom of the window: its state and its drawing.
// The player opens it with Tab; the line sent becomes the local player's
// chat text (the owner's send callback does that).
//
// Invariants:
// - `field` always holds a terminated text of at most kFieldSize - 1 bytes.
// - `history` holds the non-empty lines sent, oldest first; `position` is
//   at most history.size(), which means after the newest line.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace OrvikOnline {

enum class HistoryKey { Up, Down };

struct ChatBox {
    static constexpr size_t kFieldSize = 4095;

    bool open = false;
    // The field held the keyboard focus at the end of the last drawing.
    bool focused = false;
    // Put the keyboard focus on the field at the next drawing.
    bool focusRequest = false;
    char field[kFieldSize] = {};
    std::vector<std::string> history;
    uint32_t position = 0;

    // Up or Down in the field: the text the field is to show now, or
    // nothing when it stays as it is. Up from the oldest line stays there;
    // Down past the newest line gives an empty field.
    std::optional<std::string> browseHistory(HistoryKey key);
    // Enter: closes the chat and empties the field; the line (possibly
    // empty) is returned, and a non-empty one joins the history with the
    // position after it.
    std::string takeLine();
};

// The chat window, when the box is open: a borderless one-line field as
// wide as the display along its bottom edge. `send` gets each line sent
// with Enter (also an empty one). Inside a GUI frame.
void drawChatBox(ChatBox &box, const std::function<void(const std::string &line)> &send);

}  // namespace OrvikOnline
