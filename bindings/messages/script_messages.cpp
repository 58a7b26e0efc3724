/*
 * Builds the trigger and dropped-item client messages from script input. Every field is checked
 * against the range of its length field before anything is written, so a refused message leaves
 * `out` untouched. describeScriptMessageResult turns each result into text for the caller's error
 * line.
 */
#include "bindings/messages/script_messages.h"

namespace OrvikOnline {

namespace {

// The largest count a u8 length field can state.
constexpr size_t kMaxText8 = 0xFF;
constexpr size_t kMaxValues = 0xFF;
// The largest length a u24 length field can state.
constexpr size_t kMaxValueSize = 0xFFFFFF;

} // namespace

const char *describeScriptMessageResult(ScriptMessageResult result)
{
    switch (result) {
    case ScriptMessageResult::Built:
        return "built";
    case ScriptMessageResult::NameTooLong:
        return "name longer than 255 bytes";
    case ScriptMessageResult::TooManyValues:
        return "more than 255 values";
    case ScriptMessageResult::ValueTooLong:
        return "a value longer than 16777215 bytes";
    case ScriptMessageResult::MessageTooLong:
        return "message longer than 16777215 bytes";
    case ScriptMessageResult::TargetOutOfRange:
        return "object id out of range";
    }
    // Reached only for a value outside the listed enumerators.
    return "refused";
}

ScriptMessageResult buildTriggerMessage(const TriggerTarget &target, std::string_view name,
                                        const std::vector<std::optional<std::string>> &values,
                                        std::unique_ptr<ByteBuffer> &out)
{
    // Weapon indices travel as a u16 (0 to 65535) and network ids as a u24 (0 to 16777215);
    // negative ids are refused in both forms.
    if (target.id < 0 || target.id > (target.heldWeapon ? 0xFFFF : 0xFFFFFF))
        return ScriptMessageResult::TargetOutOfRange;
    if (name.size() > kMaxText8)
        return ScriptMessageResult::NameTooLong;
    if (values.size() > kMaxValues)
        return ScriptMessageResult::TooManyValues;
    // type, kind, id (up to 3), name length, name, count
    uint64_t size = 1 + 1 + 3 + 1 + name.size() + 1;
    for (const std::optional<std::string> &value : values) {
        const size_t length = value ? value->size() : 0;
        if (length > kMaxValueSize)
            return ScriptMessageResult::ValueTooLong;
        size += 3 + length;
    }
    if (size > kMaxMessageSize)
        return ScriptMessageResult::MessageTooLong;

    std::unique_ptr<ByteBuffer> message = makePacket(kTriggerMessageType);
    if (target.heldWeapon) {
        writeU8(*message, 1);
        writeU16LE(*message, static_cast<uint32_t>(target.id));
    } else {
        writeU8(*message, 0);
        writeU24LE(*message, static_cast<uint32_t>(target.id));
    }
    writeStr8(*message, name);
    writeU8(*message, static_cast<uint32_t>(values.size()));
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        // Each length was checked above, so the u32 cast keeps it whole. An absent value writes
        // only a zero length.
        const uint32_t length = *it ? static_cast<uint32_t>((*it)->size()) : 0;
        writeU24LE(*message, length);
        if (length)
            message->write((*it)->data(), length);
    }
    out = std::move(message);
    return ScriptMessageResult::Built;
}

ScriptMessageResult buildDropItemMessage(int32_t direction, std::string_view item, std::unique_ptr<ByteBuffer> &out)
{
    if (item.size() > kMaxText8)
        return ScriptMessageResult::NameTooLong;
    std::unique_ptr<ByteBuffer> message = makePacket(kDropItemMessageType);
    // Only the low byte is written, so direction 257 is sent as 1.
    writeU8(*message, static_cast<uint32_t>(direction));
    writeStr8(*message, item);
    out = std::move(message);
    return ScriptMessageResult::Built;
}

} // namespace OrvikOnline
