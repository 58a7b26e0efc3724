// The players the server says are online, and the private messages they
// send: the model behind the player-list window. The dispatcher feeds it
// from the server's player-list messages (add, remove, update) and private
// messages.
//
// Invariants:
// - Entries keep the order the server added them in, except that a player
//   who sends a private message moves to the front.
// - Each entry holds one reference on its head image (or none).
// - A private message from a player not in the list is dropped; one for a
//   player whose conversation is open goes straight to it (the
//   conversation hook), otherwise it waits in the entry, which is marked
//   unread.
// - A message is kept cut to kMaxLineBytes, and an entry's waiting
//   messages are bounded as message_limits.h says (the newest are kept).
// - At most kMaxEntries entries: a server may add players without end, and
//   each entry asks for a head image; past the bound an added player is
//   refused with a warning line.
// Main thread only.
#pragma once

#include "core/render/image.h"
#include "core/resource/resource_ref.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <string>

namespace OrvikOnline {

class ByteBuffer;
class ResourceManager;

struct PlayerListEntry {
    int32_t id = 0;
    std::string nickname;
    ResourceRef<Image> head;
    std::deque<std::string> pendingMessages;
    bool unread = false;
};

class PlayerList {
public:
    // Properties of a player-list update (a one-byte length before the
    // nickname here, unlike an object's property list).
    static constexpr uint8_t kHeadImageProperty = 28;
    static constexpr uint8_t kNicknameProperty = 34;
    // Far above the players of one server.
    static constexpr size_t kMaxEntries = 10000;

    // Shows a message in the sender's open conversation and returns true;
    // false when none is open (the message then waits in the entry).
    using ConversationHook = std::function<bool(const PlayerListEntry &sender, const std::string &text)>;

    explicit PlayerList(ResourceManager &resources) : m_resources(resources) {}

    void addPlayer(int32_t id, const std::string &nickname, const std::string &headImage);
    // The first entry with that id; its conversation (if open) stays.
    void removePlayer(int32_t id);
    // The property list after the id, applied to the first entry with that
    // id; ids other than the head image and the nickname are skipped, and
    // nothing is read when no entry has the id.
    void updatePlayer(int32_t id, ByteBuffer &reader);
    void deliverPrivateMessage(int32_t senderId, const std::string &text);

    void setConversationHook(ConversationHook hook) { m_conversation = std::move(hook); }
    const std::list<PlayerListEntry> &entries() const { return m_entries; }
    // Each entry in list order, to read it or mark it read (the order does
    // not change meanwhile).
    template <class F>
    void forEachEntry(F &&visit)
    {
        for (PlayerListEntry &entry : m_entries)
            visit(entry);
    }
    PlayerListEntry *find(int32_t id);
    // Forgets every player (a new game).
    void clear() { m_entries.clear(); }

private:
    void setHeadImage(PlayerListEntry &entry, const std::string &name);

    ResourceManager &m_resources;
    std::list<PlayerListEntry> m_entries;
    ConversationHook m_conversation;
};

}  // namespace OrvikOnline
