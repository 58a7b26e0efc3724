// The player's property codec: the ids whose encoding or effect differs for
// players; every other id goes to the movable-object codec.
#include "engine/player/player.h"

#include "core/util/key_constants.h"
#include "engine/netprops/property_codec.h"

#include <iterator>
#include <string_view>

namespace OrvikOnline {

namespace {

// Bits of the status word (id 9): visible, solid and, in bits 4-5, the
// movement flags. No other bit is written.
constexpr unsigned kStatusVisible = 1;
constexpr unsigned kStatusSolid = 2;
constexpr unsigned kStatusMovementShift = 4;
constexpr unsigned kStatusMovementMask = 3;

constexpr uint32_t kStr8Limit = 0xFF;
constexpr uint32_t kStr16Limit = 0xFFFF;

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence: a text longer than its length field can say is
// cut, and the cut never leaves half a character on the wire.
std::string_view cutText(std::string_view text, uint32_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    // Back off over continuation bytes (10xxxxxx) to the start of the
    // character that the limit falls into; at most three of them.
    size_t backed = 0;
    while (end > 0 && backed < 3 && (uint8_t(text[end]) & 0xC0) == 0x80) {
        --end;
        ++backed;
    }
    if ((uint8_t(text[end]) & 0xC0) == 0x80)
        end = limit;  // not UTF-8 after all: a plain byte cut
    return text.substr(0, end);
}

}  // namespace

bool Player::writeProperty(int32_t id, ByteBuffer &buffer)
{
    switch (id) {
    case NETPROP_STATUS: {
        const unsigned status = (isVisible() ? kStatusVisible : 0) | (isSolid() ? kStatusSolid : 0) |
                                (unsigned(movementFlags()) & kStatusMovementMask) << kStatusMovementShift;
        writeU16LE(buffer, status);
        return true;
    }
    case NETPROP_HEAD_IMAGE:
        writeStr8(buffer, cutText(m_ani.getAttribute(HS_HEAD).text(), kStr8Limit));
        return true;
    case NETPROP_NICKNAME:
        writeStr16(buffer, cutText(m_nickname, kStr16Limit));
        return true;
    case NETPROP_ACTION:
        writeU8(buffer, uint32_t(m_action));
        return true;
    case NETPROP_GANI:
        writeStr8(buffer, cutText(m_ani.spec().text(), kStr8Limit));
        return true;
    case NETPROP_CHAT:
        writeStr16(buffer, cutText(chat(), kStr16Limit));
        return true;
    case NETPROP_BODY_COLOURS:
        for (uint32_t colour : m_bodyColours) {
            writeU8(buffer, colour >> 24);
            writeU8(buffer, colour >> 16);
            writeU8(buffer, colour >> 8);
            writeU8(buffer, colour);
        }
        return true;
    case NETPROP_SYNC:
        writeU8(buffer, m_syncByte);
        return true;
    default:
        return AdvancedLevelObject::writeProperty(id, buffer);
    }
}

bool Player::readProperty(int32_t id, ByteBuffer &buffer)
{
    switch (id) {
    case NETPROP_STATUS: {
        const unsigned status = takeU16LE(buffer);
        setVisible((status & kStatusVisible) != 0);
        setSolid((status & kStatusSolid) != 0);
        setMovementFlags(int8_t((status >> kStatusMovementShift) & kStatusMovementMask));
        return true;
    }
    case NETPROP_NICKNAME:
        setNickname(takeStr16(buffer));
        return true;
    case NETPROP_ACTION:
        // The player's own setAction: an override would mark the server's
        // action as a change of this client's.
        Player::setAction(int8_t(takeU8(buffer)));
        return true;
    case NETPROP_GANI:
        m_ani.setAni(HashedString(takeStr8(buffer)));
        return true;
    case NETPROP_BODY_COLOURS:
        for (uint32_t &colour : m_bodyColours) {
            uint8_t bytes[4] = {};
            buffer.take4(bytes);
            colour = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
        }
        applyColours();
        return true;
    case NETPROP_SYNC:
        m_syncByte = takeU8(buffer);
        return true;
    default:
        return AdvancedLevelObject::readProperty(id, buffer);
    }
}

std::optional<uint32_t> Player::propertyValueLength(int32_t id, const uint8_t *bytes, uint32_t available) const
{
    // The widths readProperty above takes, case by case.
    switch (id) {
    case NETPROP_STATUS:
        return 2;
    case NETPROP_NICKNAME:
        return wireValueLength(WireForm::STR16, bytes, available);
    case NETPROP_ACTION:
    case NETPROP_SYNC:
        return 1;
    case NETPROP_GANI:
        return wireValueLength(WireForm::STR8, bytes, available);
    case NETPROP_BODY_COLOURS:
        return uint32_t(std::size(m_bodyColours) * 4);  // four bytes a colour
    default:
        return AdvancedLevelObject::propertyValueLength(id, bytes, available);
    }
}

ByteBuffer Player::makePropertyPacket(int32_t id)
{
    ByteBuffer value;
    writeProperty(id, value);
    return value;
}

ByteBuffer Player::writeChangedProperties()
{
    ByteBuffer pairs;
    if (changedProperties().empty())
        return pairs;
    for (const auto &[id, stamp] : changedProperties()) {
        // An id the player cannot write is left out whole: its id byte
        // without a value would shift every later pair.
        ByteBuffer value;
        if (id < 0 || id > 255 || !writeProperty(id, value))
            continue;
        writeU8(pairs, uint32_t(id));
        pairs.append(value);
    }
    clearChangedProperties();
    return pairs;
}

}  // namespace OrvikOnline
