/*
 * Handles the chat line's history browsing and sending, and draws it as a one-line ImGui field.
 * Arrow keys in the field reach browseHistory through historyCallback, and Enter hands takeLine's
 * result to the caller's send.
 */
#include "client/gui/chat_box.h"

#include "client/gui/gui_text.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace OrvikOnline {

std::optional<std::string> ChatBox::browseHistory(HistoryKey key)
{
    const uint32_t count = static_cast<uint32_t>(history.size());
    // A position beyond the history counts as after the newest line.
    if (position > count)
        position = count;
    if (key == HistoryKey::Up) {
        if (position == 0)
            return std::nullopt;
        --position;
    } else {
        // With 3 lines, Down at position 2 or 3 moves to 3 and empties the field; with no history,
        // Down always empties it.
        if (position + 1 >= count) {
            position = count;
            return std::string();
        }
        ++position;
    }
    return history[position];
}

std::string ChatBox::takeLine()
{
    open = false;
    std::string line(field);
    if (!line.empty()) {
        // The position goes back past the newest line even after browsing, so the next Up shows
        // this line.
        history.push_back(line);
        position = static_cast<uint32_t>(history.size());
    }
    copyToTextBuffer(field, std::string_view());
    return line;
}

namespace {

int historyCallback(ImGuiInputTextCallbackData *data)
{
    if (data->EventFlag != ImGuiInputTextFlags_CallbackHistory)
        return 0;
    auto &box = *static_cast<ChatBox *>(data->UserData);
    const HistoryKey key = data->EventKey == ImGuiKey_UpArrow ? HistoryKey::Up : HistoryKey::Down;
    if (data->EventKey != ImGuiKey_UpArrow && data->EventKey != ImGuiKey_DownArrow)
        return 0;
    if (std::optional<std::string> text = box.browseHistory(key)) {
        // The field's whole text is replaced; the cut to BufSize - 1 bytes keeps the line inside
        // the buffer and off a split UTF-8 sequence.
        data->DeleteChars(0, data->BufTextLen);
        // History lines came from this field, so they fit it.
        const size_t length = utf8PrefixLength(*text, static_cast<size_t>(data->BufSize - 1));
        data->InsertChars(0, text->data(), text->data() + length);
    }
    return 0;
}

}  // namespace

void drawChatBox(ChatBox &box, const std::function<void(const std::string &line)> &send)
{
    if (!box.open)
        return;
    // The style is copied and restored after End, so the zero padding and border apply to this
    // window only.
    const ImGuiStyle saved = ImGui::GetStyle();
    ImGuiStyle &style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(0, 0);
    style.WindowBorderSize = 0;

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Placed 24 pixels above the bottom edge on every frame, as wide as the display.
    ImGui::SetNextWindowPos(ImVec2(0, display.y - 24), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(display.x, 2 * style.FramePadding.y + ImGui::GetFontSize() + style.ItemSpacing.y),
                             ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoBackground;
    if (ImGui::Begin("Chat Window##chatWindow", nullptr, flags)) {
        if (box.focusRequest) {
            ImGui::SetKeyboardFocusHere();
            box.focusRequest = false;
        }
        ImGui::PushItemWidth(ImGui::GetWindowWidth());
        const bool entered = ImGui::InputText(
            "##chatBox", box.field, ChatBox::kFieldSize,
            ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory, historyCallback, &box);
        ImGui::PopItemWidth();
        if (entered)
            send(box.takeLine());
        const ImGuiID field = ImGui::GetItemID();
        // Read after the field is submitted, so GetItemID names the input field; true only while
        // it holds the keyboard focus.
        box.focused = field != 0 && ImGui::GetFocusID() == field;
    }
    ImGui::End();
    style = saved;
}

}  // namespace OrvikOnline
