// One conversation with another player: the lines received and sent, an
// input field, and Send, Cancel and the close button. A child of the root
// control with the id conversationId(player id), by which the player list
// finds it again. Closing it deletes it (after that frame's drawing), and
// its lines with it.
//
// Invariants:
// - `history` holds at most the lines message_limits.h allows, the newest.
// - The input buffer always holds a terminated text of at most
//   kInputSize - 2 bytes.
// Main thread only.
#pragma once

#include "client/gui/window_control.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace OrvikOnline {

class ByteBuffer;
class ClientEngine;

struct ConversationLine {
    std::string label;
    uint32_t colour = 0;  // 0xRRGGBBAA
    std::string text;
};

// The control id of the conversation with that player.
std::string conversationId(int32_t playerId);

// CLIENT_PACKET_PRIVATE_MESSAGE: [u8 18][u24 receiver][u24 length][text].
std::unique_ptr<ByteBuffer> makePrivateMessage(int32_t receiverId, std::string_view text);

class PrivateMessageWindow : public AbstractGuiWindowControl {
public:
    static constexpr uint32_t kReceivedColour = 0xFF0000FF;
    static constexpr uint32_t kSentColour = 0x00FF00FF;
    static constexpr const char *kOwnLabel = "You";
    static constexpr size_t kInputSize = 65536;

    // `engine` gives the local player that sends (none: lines stay unsent).
    PrivateMessageWindow(AbstractGuiWindowControl *parent, ClientEngine &engine, int32_t playerId,
                         std::string nickname);

    void draw() override;

    // Appends a line and scrolls the history to it at the next drawing.
    void appendLine(std::string label, uint32_t colour, std::string text);
    // Send: the input's text, when not empty, becomes an own line, goes to
    // the server through the local player (when there is one) and leaves
    // the input empty. False for an empty input (nothing happens).
    bool send();

    int32_t playerId() const { return m_playerId; }
    const std::string &nickname() const { return m_nickname; }
    const std::deque<ConversationLine> &history() const { return m_history; }
    char *input() { return m_input.data(); }
    void requestFocus() { m_focusRequest = true; }
    bool scrollRequested() const { return m_scrollToBottom; }

private:
    ClientEngine &m_engine;
    int32_t m_playerId;
    std::string m_nickname;
    std::deque<ConversationLine> m_history;
    std::array<char, kInputSize> m_input{};
    bool m_scrollToBottom = true;
    bool m_focusRequest = false;
};

}  // namespace OrvikOnline
