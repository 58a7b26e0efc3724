/*
 * Holds the online players in a std::list and updates it from server messages. addPlayer appends
 * an entry, refused once kMaxEntries is reached, and takes its head-image reference from the
 * resource manager. removePlayer and updatePlayer act only on the first entry with the id.
 * deliverPrivateMessage cuts the text and stores it in the sender's entry, unless the conversation
 * hook shows it; either way, the sender then moves to the front.
 */
#include "client/gui/player_list.h"

#include <cstdio>

#include "client/gui/message_limits.h"
#include "core/resource/resource_manager.h"
#include "core/util/byte_buffer.h"

namespace OrvikOnline {

PlayerListEntry *PlayerList::find(int32_t id)
{
    for (PlayerListEntry &entry : m_entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

void PlayerList::setHeadImage(PlayerListEntry &entry, const std::string &name)
{
    // Assigning replaces the entry's previous reference, so each entry holds at most one head
    // image.
    entry.head = m_resources.get<Image>(HashedString(name), true);
}

void PlayerList::addPlayer(int32_t id, const std::string &nickname, const std::string &headImage)
{
    if (m_entries.size() >= kMaxEntries) {
        std::fprintf(stderr, "Warning: PLAYER_LIST_ADD message: the player list is full (%zu players); player %d is not added\n",
                     kMaxEntries, int(id));
        return;
    }
    PlayerListEntry &entry = m_entries.emplace_back();
    entry.id = id;
    entry.nickname = nickname;
    setHeadImage(entry, headImage);
}

void PlayerList::removePlayer(int32_t id)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->id == id) {
            m_entries.erase(it);
            return;
        }
    }
}

void PlayerList::updatePlayer(int32_t id, ByteBuffer &reader)
{
    PlayerListEntry *entry = find(id);
    if (!entry)
        return;
    // Reads property ids until the buffer is used up. An unknown id has no value read after it, so
    // the next byte is taken as the next property id.
    while (reader.remaining() > 0) {
        switch (takeU8(reader)) {
        case kHeadImageProperty:
            setHeadImage(*entry, takeStr8(reader));
            break;
        case kNicknameProperty:
            entry->nickname = takeStr8(reader);
            break;
        default:
            break;  // no value follows
        }
    }
}

void PlayerList::deliverPrivateMessage(int32_t senderId, const std::string &message)
{
    auto sender = m_entries.begin();
    while (sender != m_entries.end() && sender->id != senderId)
        ++sender;
    if (sender == m_entries.end())
        return;
    // The stored line is cut to kMaxLineBytes first. keepNewestLines then drops the oldest waiting
    // lines past the limits; it always keeps the newest line.
    const std::string text = boundedLine(message);
    sender->pendingMessages.push_back(text);
    keepNewestLines(sender->pendingMessages, [](const std::string &line) { return line.size(); });
    sender->unread = true;
    // When the hook shows the message in an open conversation, every waiting message is cleared
    // along with the unread mark.
    if (m_conversation && m_conversation(*sender, text)) {
        sender->pendingMessages.clear();
        sender->unread = false;
    }
    // splice moves the sender's node to the front without copying it, and references to entries
    // stay valid.
    m_entries.splice(m_entries.begin(), m_entries, sender);
}

}  // namespace OrvikOnline
