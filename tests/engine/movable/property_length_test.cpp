// Property lists are measured before they are applied. For every id and
// every kind of networked object, the length a class tells for a value is
// exactly what its reader takes, and an id its reader refuses has no
// length; so a value cut short at the end of a message is recognised
// before any of it is applied.
#include "../npc/npc_fixture.h"

#include "engine/movable/property_list.h"
#include "engine/player/player_client.h"

#include <random>
#include <vector>

using namespace NpcTestSupport;
using MovableTestSupport::Mover;

namespace {

using Bytes = std::vector<uint8_t>;

class PropertyLengthTest : public NpcTest {
protected:
    void SetUp() override
    {
        NpcTest::SetUp();
        room = level("room.nw");
    }
    Level *room = nullptr;
};

// Letters, long enough for any length a text's u16 length field can
// announce.
Bytes letters()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    Bytes bytes(70000);
    for (uint8_t &byte : bytes)
        byte = uint8_t(letter(random));
    return bytes;
}

TEST_F(PropertyLengthTest, EveryReaderTakesTheLengthItsClassTells)
{
    Mover *mover = add<Mover>(room, 40.0, 40.0);
    ScriptableLevelObject *object = npc(room, "");
    Player *remote = player(room);
    auto local = std::make_unique<PlayerClient>(nullptr, 60.0, 60.0);
    local->setLevel(room);
    PlayerClient *localPlayer = local.get();
    ASSERT_TRUE(engine.addEntity(std::move(local), false));

    // The first two bytes decide a text's length or a record's flag.
    Bytes bytes = letters();
    const std::pair<uint8_t, uint8_t> starts[] = {{0, 0}, {1, 0}, {2, 1}, {5, 0}, {0xFF, 0}, {0xFF, 0xFF}, {7, 3}};
    AdvancedLevelObject *const targets[] = {mover, object, remote, localPlayer};
    for (AdvancedLevelObject *target : targets) {
        for (int32_t id = 0; id < 256; ++id) {
            for (const auto &[first, second] : starts) {
                bytes[0] = first;
                bytes[1] = second;
                const std::optional<uint32_t> length =
                    target->propertyValueLength(id, bytes.data(), uint32_t(bytes.size()));
                ByteBuffer buffer;
                buffer.write(bytes.data(), uint32_t(bytes.size()));
                const bool read = target->readProperty(id, buffer);
                ASSERT_EQ(read, length.has_value()) << "kind " << target->getKind() << " id " << id;
                EXPECT_EQ(buffer.readCursor(), length.value_or(0))
                    << "kind " << target->getKind() << " id " << id << " first byte " << int(first);
            }
        }
    }
}

TEST_F(PropertyLengthTest, AValueCutShortIsNeverApplied)
{
    ScriptableLevelObject *object = npc(room, "", 32, 32);
    object->setImageName("before.png");
    struct Case {
        const char *what;
        Bytes list;
    };
    const Case cases[] = {
        {"a text whose length runs past the end", {NETPROP_IMAGE, 9, 'a', 'b', '.', 'p', 'n', 'g'}},
        {"a text without its whole length field", {NETPROP_PLAYER_TABLE, 9}},
        {"an image part without its four values", {NETPROP_IMAGE_PART, 1, 4, 0, 4, 0, 8}},
        {"a size with one value", {NETPROP_SIZE, 64, 0}},
    };
    for (const Case &c : cases) {
        ByteBuffer buffer;
        buffer.write(c.list.data(), uint32_t(c.list.size()));
        EXPECT_EQ(readPropertyList(*object, buffer), PropertyListResult::TRUNCATED) << c.what;
        EXPECT_EQ(buffer.remaining(), 0u) << c.what;
    }
    EXPECT_EQ(object->imageName(), "before.png");
    EXPECT_FALSE(object->imagePartEnabled());
    EXPECT_EQ(object->getWidth(), 16);

    // A player's id that an NPC does not have ends the list there.
    const Bytes list = {NETPROP_X, 48, 0, 0, NETPROP_NICKNAME, 1, 0, 'n', NETPROP_Y, 48, 0, 0};
    ByteBuffer buffer;
    buffer.write(list.data(), uint32_t(list.size()));
    int32_t stoppedAt = -1;
    EXPECT_EQ(readPropertyList(*object, buffer, &stoppedAt), PropertyListResult::UNKNOWN_ID);
    EXPECT_EQ(stoppedAt, NETPROP_NICKNAME);
    EXPECT_EQ(object->getX(), 48);
    EXPECT_EQ(object->getY(), 32) << "nothing after the foreign id";
}

}  // namespace
