/*
 * Checks the byte layout and limits of the trigger and drop-item messages. The trigger builder
 * takes a target, a name and a list of optional serialized values. It returns Built with a buffer,
 * or a single refusal reason and no buffer. The limit cases each sit at or one past a length
 * field's width, and a built message must not exceed kMaxMessageSize.
 */
#include "bindings/messages/script_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvikOnline;

namespace {

// Copies the buffer's bytes so that whole messages compare with EXPECT_EQ and print on failure.
std::vector<uint8_t> bytesOf(const ByteBuffer &buffer)
{
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

} // namespace

TEST(TriggerMessage, LaysOutTargetNameCountAndValuesLastFirst)
{
    struct Case {
        const char *what;
        TriggerTarget target;
        std::string name;
        std::vector<std::optional<std::string>> values;
        std::vector<uint8_t> expected;
    };
    // The layout, traced from the cases, starts with id 11. Next comes either 0 and a 3-byte
    // little-endian network id (0x030201 gives 1, 2, 3), or 1 and a 2-byte weapon index (0x0102
    // gives 2, 1). Then follow a name length byte, the name and a count byte. Each value is then a
    // 3-byte little-endian length and its bytes, last value first, with a missing value as length
    // 0.
    const Case cases[] = {
        {"npc by network id, no values", {false, 0x030201}, "go", {}, {11, 0, 1, 2, 3, 2, 'g', 'o', 0}},
        {"held weapon by index", {true, 0x0102}, "f", {}, {11, 1, 2, 1, 1, 'f', 0}},
        {"values travel last first",
         {false, 5},
         "f",
         {std::string("a"), std::string("bc"), std::string("def")},
         {11, 0, 5, 0, 0, 1, 'f', 3, 3, 0, 0, 'd', 'e', 'f', 2, 0, 0, 'b', 'c', 1, 0, 0, 'a'}},
        {"a value without serialized form is empty",
         {false, 5},
         "f",
         {std::nullopt, std::string("x")},
         {11, 0, 5, 0, 0, 1, 'f', 2, 1, 0, 0, 'x', 0, 0, 0}},
        {"empty name", {false, 0}, "", {}, {11, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<ByteBuffer> message;
        ASSERT_EQ(buildTriggerMessage(c.target, c.name, c.values, message), ScriptMessageResult::Built) << c.what;
        EXPECT_EQ(bytesOf(*message), c.expected) << c.what;
    }
}

TEST(TriggerMessage, RefusesWhatItsLengthFieldsCannotSay)
{
    const std::string name255(255, 'n'), name256(256, 'n');
    const std::vector<std::optional<std::string>> values255(255, std::string("v")),
        values256(256, std::string("v"));
    // 0x1000000 is one past the largest length that 3 bytes can hold.
    const std::vector<std::optional<std::string>> hugeValue{std::string(0x1000000, 'x')};
    // 0xFFFFF0 fits a 3-byte length, but together with the 255-byte name and the header the whole
    // message goes past kMaxMessageSize.
    const std::vector<std::optional<std::string>> nearlyFull{std::string(0xFFFFF0, 'x')};
    struct Case {
        const char *what;
        TriggerTarget target;
        // Held by reference, so the large strings and vectors above are not copied into each case.
        const std::string &name;
        const std::vector<std::optional<std::string>> &values;
        ScriptMessageResult expected;
    };
    const std::vector<std::optional<std::string>> none;
    const Case cases[] = {
        {"255-byte name fits", {false, 1}, name255, none, ScriptMessageResult::Built},
        {"256-byte name", {false, 1}, name256, none, ScriptMessageResult::NameTooLong},
        {"255 values fit", {false, 1}, name255, values255, ScriptMessageResult::Built},
        {"256 values", {false, 1}, name255, values256, ScriptMessageResult::TooManyValues},
        {"a value beyond u24", {false, 1}, name255, hugeValue, ScriptMessageResult::ValueTooLong},
        {"message beyond a frame", {false, 1}, name255, nearlyFull, ScriptMessageResult::MessageTooLong},
        {"network id beyond u24", {false, 0x1000000}, name255, none, ScriptMessageResult::TargetOutOfRange},
        {"negative network id", {false, -1}, name255, none, ScriptMessageResult::TargetOutOfRange},
        {"weapon index beyond u16", {true, 0x10000}, name255, none, ScriptMessageResult::TargetOutOfRange},
    };
    for (const Case &c : cases) {
        std::unique_ptr<ByteBuffer> message;
        EXPECT_EQ(buildTriggerMessage(c.target, c.name, c.values, message), c.expected) << c.what;
        // A refusal leaves message null; only Built hands back a buffer.
        EXPECT_EQ(message != nullptr, c.expected == ScriptMessageResult::Built) << c.what;
        if (message) {
            EXPECT_LE(message->size(), kMaxMessageSize) << c.what;
        }
    }
}

TEST(DropItemMessage, CarriesDirectionAndNameOrRefusesALongName)
{
    std::unique_ptr<ByteBuffer> message;
    ASSERT_EQ(buildDropItemMessage(2, "bomb", message), ScriptMessageResult::Built);
    // A drop-item message is id 19, the direction byte, a name length byte and the name.
    EXPECT_EQ(bytesOf(*message), (std::vector<uint8_t>{19, 2, 4, 'b', 'o', 'm', 'b'}));
    ASSERT_EQ(buildDropItemMessage(3, "", message), ScriptMessageResult::Built);
    EXPECT_EQ(bytesOf(*message), (std::vector<uint8_t>{19, 3, 0}));
    ASSERT_EQ(buildDropItemMessage(0, std::string(255, 'i'), message), ScriptMessageResult::Built);
    // 255 name bytes plus the 3 header bytes give 258.
    EXPECT_EQ(message->size(), 258u);

    std::unique_ptr<ByteBuffer> refused;
    EXPECT_EQ(buildDropItemMessage(0, std::string(256, 'i'), refused), ScriptMessageResult::NameTooLong);
    EXPECT_EQ(refused, nullptr);
}
