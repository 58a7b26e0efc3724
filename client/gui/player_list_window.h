// The "Player List" window: the players of the model (PlayerList) under a
// "Normal" header, each row with an icon and the nickname. A click on a
// row opens that player's conversation (a PrivateMessageWindow child of
// the root control) or focuses it when it is open. A row whose player sent
// messages no conversation showed blinks between the status icon and the
// head every kBlinkCycles game cycles. The close button only closes the
// window; it and the model stay.
//
// While it exists the window is the model's conversation hook: a message
// from a player whose conversation is open goes into that window at once.
// Main thread only.
#pragma once

#include "client/gui/window_control.h"

#include <cstdint>
#include <functional>

namespace OrvikOnline {

class ClientEngine;
class Image;
class PlayerList;
struct PlayerListEntry;
class PrivateMessageWindow;

class PlayerListWindow : public AbstractGuiWindowControl {
public:
    static constexpr const char *kControlId = "PlayerList";
    static constexpr int kBlinkCycles = 30;
    // The status icon's part of the status image, and the head's part of a
    // head image (drawn at kHeadDrawSize).
    static constexpr int kStatusIconX = 142, kStatusIconY = 16, kStatusIconSize = 16;
    static constexpr int kHeadX = 0, kHeadY = 64, kHeadSize = 32, kHeadDrawSize = 20;

    // `statusImage` gives the client's "state.png" (null while it has none).
    PlayerListWindow(AbstractGuiWindowControl *parent, PlayerList &players, ClientEngine &engine,
                     std::function<Image *()> statusImage);
    ~PlayerListWindow() override;

    void draw() override;

    // A click on the entry's row: focuses its open conversation, or makes
    // one holding the entry's waiting messages (the entry is read then).
    PrivateMessageWindow &openConversation(PlayerListEntry &entry);
    // The conversation with that player, when one is open.
    PrivateMessageWindow *conversation(int32_t playerId);

    PlayerList &players() { return m_players; }

private:
    PlayerList &m_players;
    ClientEngine &m_engine;
    std::function<Image *()> m_statusImage;
};

// Whether the row shows the status icon at that game cycle count: while
// its messages wait unread, the first kBlinkCycles of every 2 x kBlinkCycles.
bool showsStatusIcon(const PlayerListEntry &entry, double gameCycles);

}  // namespace OrvikOnline
