/*
 * Shows one conversation with another player and sends what is typed into it. appendLine adds a
 * line and flags a scroll. draw uses up the focus and scroll flags, draws each line as a coloured
 * separator, a Copy button and its text, then draws the input and the buttons. send turns the
 * input into an own line and a CLIENT_PACKET_PRIVATE_MESSAGE sent through the engine's local
 * player. Close and Cancel only mark the window, and its parent deletes it after this drawing.
 */
#include "client/gui/private_message_window.h"

#include "client/gui/message_limits.h"
#include "client/gui/message_text.h"
#include "client/hooks/client_engine.h"
#include "core/util/byte_buffer.h"
#include "engine/netprops/client_message_type.h"
#include "engine/player/player.h"

#include <imgui.h>

#include <cfloat>
#include <cstring>

namespace OrvikOnline {

namespace {

// 0xRRGGBBAA as the GUI library's colour (its bytes reversed).
ImU32 guiColour(uint32_t rgba)
{
    // Alpha moves to the top byte and red swaps with blue, so kSentColour 0x00FF00FF becomes
    // 0xFF00FF00.
    return ((rgba & 0xFF) << 24) | ((rgba >> 8 & 0xFF) << 16) | ((rgba >> 16 & 0xFF) << 8) | (rgba >> 24);
}

// The label (up to any "##") in the current text colour, then a line to
// the right edge of the region.
void labelledSeparator(const std::string &label)
{
    // Without "##" find gives npos and substr keeps the whole label.
    const size_t shown = label.find("##");
    const std::string_view text = std::string_view(label).substr(0, shown);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float y = (min.y + max.y) * 0.5f;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float left = max.x + ImGui::GetStyle().ItemSpacing.x;
    // The line runs through the text's vertical middle to the content region's right edge; a label
    // too wide for the region gets no line.
    if (right > left)
        ImGui::GetWindowDrawList()->AddLine(ImVec2(left, y), ImVec2(right, y), ImGui::GetColorU32(ImGuiCol_Separator));
}

}  // namespace

std::string conversationId(int32_t playerId)
{
    // Player 42 gives "PrivateMessage__42".
    return "PrivateMessage_" + std::string("_") + std::to_string(playerId);
}

std::unique_ptr<ByteBuffer> makePrivateMessage(int32_t receiverId, std::string_view text)
{
    std::unique_ptr<ByteBuffer> message = makePacket(CLIENT_PACKET_PRIVATE_MESSAGE);
    // Text from send is at most kInputSize - 2 bytes, so its length fits the 24-bit field.
    writeU24LE(*message, static_cast<uint32_t>(receiverId));
    writeU24LE(*message, static_cast<uint32_t>(text.size()));
    message->write(text.data(), static_cast<uint32_t>(text.size()));
    return message;
}

PrivateMessageWindow::PrivateMessageWindow(AbstractGuiWindowControl *parent, ClientEngine &engine, int32_t playerId,
                                           std::string nickname)
    : AbstractGuiWindowControl(parent, conversationId(playerId)), m_engine(engine), m_playerId(playerId),
      m_nickname(std::move(nickname))
{
}

void PrivateMessageWindow::appendLine(std::string label, uint32_t colour, std::string text)
{
    m_history.push_back(ConversationLine{std::move(label), colour, std::move(text)});
    keepNewestLines(m_history, [](const ConversationLine &line) { return line.label.size() + line.text.size(); });
    m_scrollToBottom = true;
}

bool PrivateMessageWindow::send()
{
    // The field's text up to its first zero byte (it never fills the last
    // two bytes of the buffer).
    m_input.back() = '\0';
    const std::string text(m_input.data());
    if (text.empty())
        return false;
    appendLine(kOwnLabel, kSentColour, text);
    // Without a local player the line is still shown and send still returns true; only the packet
    // is skipped.
    if (Player *player = m_engine.localPlayer)
        player->sendPacket(*makePrivateMessage(m_playerId, text), false);
    m_input[0] = '\0';
    return true;
}

void PrivateMessageWindow::draw()
{
    ImGui::SetNextWindowSizeConstraints(ImVec2(150, 300), ImVec2(9999999, 9999999));
    if (m_focusRequest) {
        ImGui::SetNextWindowFocus();
        m_focusRequest = false;
    }
    ImGui::SetNextWindowSize(ImVec2(300, 300), ImGuiCond_FirstUseEver);

    bool open = true;
    bool cancelled = false;
    // The GUI library takes the part after "##" as the window id, so each player's window keeps
    // its own id whatever the nickname.
    const std::string title = "Private Message: " + m_nickname + "##" + controlId();
    if (ImGui::Begin(title.c_str(), &open)) {
        const ImVec2 available = ImGui::GetContentRegionAvail();
        // 120 pixels are left below the history for the input and the buttons.
        ImGui::BeginChild("History", ImVec2(available.x, available.y - 120), true);
        int number = 0;
        for (const ConversationLine &line : m_history) {
            ImGui::PushStyleColor(ImGuiCol_Text, guiColour(line.colour));
            labelledSeparator(line.label);
            ImGui::PopStyleColor();
            ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 50);
            // Each Copy button needs its own id, so the row number follows "##".
            const std::string copy = "Copy##" + std::to_string(number++);
            if (ImGui::Button(copy.c_str()))
                ImGui::SetClipboardText(line.text.c_str());
            drawMessageText(line.text);
            ImGui::NewLine();
        }
        if (m_scrollToBottom) {
            ImGui::SetScrollHereY(1.0f);
            m_scrollToBottom = false;
        }
        ImGui::EndChild();

        // Given kInputSize - 1 bytes, the field never writes the array's last byte, which send
        // sets to zero.
        ImGui::InputTextMultiline(
            "##chatInput", m_input.data(), kInputSize - 1,
            ImVec2(ImGui::GetWindowContentRegionMax().x - ImGui::GetCursorPosX(), ImGui::GetFontSize() * 4),
            ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AllowTabInput);

        const ImVec2 rest = ImGui::GetContentRegionAvail();
        // An empty child 130 pixels short of the width pushes Cancel and Send to the right.
        ImGui::BeginChild("Padding", ImVec2(rest.x - 130, rest.y));
        ImGui::EndChild();
        ImGui::SameLine();
        if (ImGui::Button("Cancel"))
            cancelled = true;
        ImGui::SameLine();
        if (ImGui::Button("Send", ImVec2(ImGui::GetContentRegionAvail().x, 0)))
            send();
    }
    ImGui::End();
    // The close button clears `open`; in either case the parent's updateChildren deletes the
    // window after this drawing returns.
    if (!open || cancelled) {
        requestDestroy();
    }
}

}  // namespace OrvikOnline
