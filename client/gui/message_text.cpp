#include "client/gui/message_text.h"

#include <imgui.h>

namespace OrvikOnline {

void drawMessageText(const std::string &text)
{
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
}

}  // namespace OrvikOnline
