/*
 * Draws the player-list window and opens private conversations from it. The constructor installs a
 * conversation hook in the PlayerList. The hook finds the sender's open PrivateMessageWindow among
 * the root control's children by an id made from the player id, and appends the message there. The
 * destructor removes the hook, so the list stops calling into this window. Each frame, draw lists
 * every entry with either a blinking status icon (while unread) or its head image. A click opens
 * or focuses that player's conversation after the walk, and a new conversation receives the
 * waiting messages.
 */
#include "client/gui/player_list_window.h"

#include "client/gui/player_list.h"
#include "client/gui/private_message_window.h"
#include "client/hooks/client_engine.h"
#include "core/render/image.h"

#include <imgui.h>

#include <cmath>

namespace OrvikOnline {

namespace {

// The part (x, y, size) of the image, drawn at drawSize, when the image
// has a texture; false otherwise.
bool imagePart(Image *image, int x, int y, int size, float drawSize)
{
    // A missing image, or one without positive size, draws nothing; the caller then leaves the
    // spot empty.
    if (!image || image->width() <= 0 || image->height() <= 0)
        return false;
    SDL_Texture *texture = image->getTexture();
    if (!texture)
        return false;
    const float w = static_cast<float>(image->width());
    const float h = static_cast<float>(image->height());
    // Texture coordinates are pixel positions divided by the image size. For example, x = 32 and
    // size = 16 on a 64-pixel-wide image gives u from 0.5 to 0.75.
    ImGui::Image(static_cast<ImTextureID>(texture), ImVec2(drawSize, drawSize), ImVec2(x / w, y / h),
                 ImVec2((x + size) / w, (y + size) / h), ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
    return true;
}

}  // namespace

bool showsStatusIcon(const PlayerListEntry &entry, double gameCycles)
{
    if (!entry.unread)
        return false;
    // Cycles are truncated to whole numbers and taken modulo twice kBlinkCycles, so the icon shows
    // for kBlinkCycles cycles and hides for the next kBlinkCycles. fmod keeps the sign, so
    // negative cycle counts never show it.
    const double phase = std::fmod(std::trunc(gameCycles), 2.0 * PlayerListWindow::kBlinkCycles);
    return phase >= 0 && phase < PlayerListWindow::kBlinkCycles;
}

PlayerListWindow::PlayerListWindow(AbstractGuiWindowControl *parent, PlayerList &players, ClientEngine &engine,
                                   std::function<Image *()> statusImage)
    : AbstractGuiWindowControl(parent, kControlId), m_players(players), m_engine(engine),
      m_statusImage(std::move(statusImage))
{
    // The hook returns false when no conversation is open, and the list then keeps the message
    // waiting and unread.
    m_players.setConversationHook([this](const PlayerListEntry &sender, const std::string &text) {
        PrivateMessageWindow *window = conversation(sender.id);
        if (!window)
            return false;
        window->appendLine(sender.nickname, PrivateMessageWindow::kReceivedColour, text);
        return true;
    });
}

PlayerListWindow::~PlayerListWindow()
{
    // Clears the hook so the player list no longer holds a lambda that captures this window.
    m_players.setConversationHook(nullptr);
}

PrivateMessageWindow *PlayerListWindow::conversation(int32_t playerId)
{
    // Null when no child has that id, or when the child with it is not a PrivateMessageWindow.
    return dynamic_cast<PrivateMessageWindow *>(rootControl()->findChild(conversationId(playerId)));
}

PrivateMessageWindow &PlayerListWindow::openConversation(PlayerListEntry &entry)
{
    if (PrivateMessageWindow *open = conversation(entry.id)) {
        open->requestFocus();
        return *open;
    }
    PrivateMessageWindow &window = rootControl()->addChild<PrivateMessageWindow>(m_engine, entry.id, entry.nickname);
    // Waiting messages are replayed into the new window in arrival order, then cleared with the
    // unread mark. An already open window is only focused.
    if (entry.unread) {
        for (const std::string &text : entry.pendingMessages)
            window.appendLine(entry.nickname, PrivateMessageWindow::kReceivedColour, text);
        entry.unread = false;
        entry.pendingMessages.clear();
    }
    return window;
}

void PlayerListWindow::draw()
{
    ImGui::SetNextWindowSize(ImVec2(200, 600), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(50, 50), ImVec2(9999999, 9999999));
    bool open = true;
    if (ImGui::Begin("Player List", &open, ImGuiWindowFlags_NoCollapse)) {
        ImGui::BeginChild("Players", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
        if (ImGui::CollapsingHeader("Normal", ImGuiTreeNodeFlags_DefaultOpen)) {
            Image *status = m_statusImage ? m_statusImage() : nullptr;
            const double cycles = m_engine.gameCycles();
            // A click opens the conversation after the row is drawn; the
            // list itself does not change while it is walked.
            PlayerListEntry *clicked = nullptr;
            m_players.forEachEntry([&](PlayerListEntry &entry) {
                ImGui::PushID(entry.id);
                // The empty-label Selectable spans the row at text height. Only the first click in
                // a frame is kept.
                if (ImGui::Selectable("", false, 0, ImVec2(0, ImGui::GetTextLineHeight())) && !clicked)
                    clicked = &entry;
                ImGui::PopID();
                // The icon and the nickname are placed over the selectable's row at fixed x
                // offsets of 4 and 28.
                ImGui::SameLine(4);
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 1);
                if (showsStatusIcon(entry, cycles))
                    imagePart(status, kStatusIconX, kStatusIconY, kStatusIconSize, kStatusIconSize);
                else
                    imagePart(entry.head.get(), kHeadX, kHeadY, kHeadSize, kHeadDrawSize);
                ImGui::SameLine(28);
                ImGui::TextUnformatted(entry.nickname.data(), entry.nickname.data() + entry.nickname.size());
            });
            if (clicked)
                openConversation(*clicked);
        }
        ImGui::EndChild();
    }
    ImGui::End();
    // The window's close button hides the control through setOpen after End has closed the ImGui
    // window.
    if (!open)
        setOpen(false);
}

}  // namespace OrvikOnline
