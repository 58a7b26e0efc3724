// The client messages that scripts cause: the trigger message of the Npc
// methods trigger and triggerPlayer (type 11) and the dropped-item message
// of the Player method dropItem (type 19).
//
//   trigger:   [u8 11][u8 1][u16 weapon index]     for a weapon a player holds
//              [u8 11][u8 0][u24 network id]       for any other NPC
//              then [u8 name length][name][u8 count of values]
//              and for each value, the last one first:
//              [u24 length][serialized bytes] ([u24 0] for a value that has
//              no serialized form)
//   drop item: [u8 19][u8 player direction][u8 length][item name]
//
// Everything here comes from scripts, and a message the server would
// misread is never built: a text, count or id that its length field cannot
// say, or a message longer than a frame can carry, refuses the whole
// message (nothing is cut, since a cut name would name something else).
#pragma once

#include "core/util/byte_buffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OrvikOnline {

inline constexpr uint8_t kTriggerMessageType = 11;
inline constexpr uint8_t kDropItemMessageType = 19;

// The largest message a frame's u24 length can carry.
inline constexpr uint32_t kMaxMessageSize = 0xFFFFFF;

enum class ScriptMessageResult {
    Built,
    NameTooLong,      // a name of more than 255 bytes
    TooManyValues,    // more than 255 values
    ValueTooLong,     // a serialized value of 16 MiB or more
    MessageTooLong,   // the whole message beyond a frame
    TargetOutOfRange, // a weapon index beyond 16 bits, a network id beyond 24
};

// What went wrong, for the error line.
const char *describeScriptMessageResult(ScriptMessageResult result);

struct TriggerTarget {
    bool heldWeapon = false;  // addressed by the weapon's index, not by id
    int64_t id = 0;           // the weapon index or the network id
};

// The trigger message: `values` in the order the script passed them, each
// serialized (none: the value has no serialized form). `out` is set only
// when the result is Built.
ScriptMessageResult buildTriggerMessage(const TriggerTarget &target, std::string_view name,
                                        const std::vector<std::optional<std::string>> &values,
                                        std::unique_ptr<ByteBuffer> &out);

// The dropped-item message; the direction is sent as its low byte.
ScriptMessageResult buildDropItemMessage(int32_t direction, std::string_view item, std::unique_ptr<ByteBuffer> &out);

} // namespace OrvikOnline
