// The player's property codec, byte for byte: its own encodings, what its
// reader applies, the changed-property pairs, the movement message (4) and
// the property message (7), and texts longer than their length field.
#include "../movable/movable_fixture.h"

#include "core/util/key_constants.h"
#include "engine/movable/property_list.h"
#include "engine/netprops/client_message_type.h"
#include "engine/player/player.h"
#include "engine/player/player_messages.h"

#include <functional>
#include <string>
#include <vector>

using namespace MovableTestSupport;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the buffer's whole contents, from its start up to its size.
Bytes bytesOf(const ByteBuffer &buffer)
{
    return {buffer.data(), buffer.data() + buffer.size()};
}

// Builds a buffer holding exactly these bytes, for a reader to start on.
ByteBuffer bufferOf(const Bytes &bytes)
{
    ByteBuffer buffer;
    buffer.write(bytes.data(), uint32_t(bytes.size()));
    return buffer;
}

// The length comes first, in `lengthBytes` little-endian bytes, then the text. (2, "Zed") gives 3,
// 0, 'Z', 'e', 'd', and (1, "h.png") gives 5 followed by the five characters.
Bytes textBytes(uint32_t lengthBytes, const std::string &text)
{
    Bytes out;
    for (uint32_t i = 0; i < lengthBytes; ++i)
        out.push_back(uint8_t(text.size() >> (8 * i)));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Each test gets a player at (10, 20) in room.nw. `written` and `read` run one property through
// the player's writer or reader.
class PlayerPropertiesTest : public MovableTest {
protected:
    void SetUp() override
    {
        room = level("room.nw");
        player = add<Player>(room, 10.0, 20.0);
    }
    Bytes written(int32_t id)
    {
        ByteBuffer buffer;
        // The writer must accept the id; the bytes it appended are returned.
        EXPECT_TRUE(player->writeProperty(id, buffer)) << id;
        return bytesOf(buffer);
    }
    // Reads one value into the player; false when the buffer was not read
    // to its end.
    bool read(int32_t id, const Bytes &bytes)
    {
        ByteBuffer buffer = bufferOf(bytes);
        // The reader's own result is checked here, so the returned value says only whether every
        // byte was consumed.
        EXPECT_TRUE(player->readProperty(id, buffer)) << id;
        return buffer.remaining() == 0;
    }

    Level *room = nullptr;
    Player *player = nullptr;
};

// All cases share one player, so a case's state carries into the next unless its setup overwrites
// it; the status cases therefore set visibility, solidity and movement flags each time. Status is
// two bytes. Visible and solid together give 0x03, sliding is 0x20 and no blocking is 0x10, so
// 0x7F keeps only 0x30. The action is one byte (dying is 0x10) and becomes 0xFF, -1, once a gani
// is set directly. x is cut to whole pixels in three little-endian bytes: 1000.7 gives 0xE8 0x03
// 0x00.
TEST_F(PlayerPropertiesTest, WriterBytes)
{
    struct Case {
        const char *what;
        int32_t id;
        std::function<void(Player &)> setUp;
        Bytes expected;
    };
    const Case cases[] = {
        {"status: visible, solid, sliding",
         NETPROP_STATUS,
         [](Player &p) {
             p.setVisible(true);
             p.setSolid(true);
             p.setMovementFlags(MOVEMENT_FLAG_SLIDING);
         },
         {0x23, 0x00}},
        {"status: hidden, not solid, no blocking",
         NETPROP_STATUS,
         [](Player &p) {
             p.setVisible(false);
             p.setSolid(false);
             p.setMovementFlags(MOVEMENT_FLAG_NO_BLOCKING);
         },
         {0x10, 0x00}},
        {"status: movement flags beyond bits 4-5 are not written",
         NETPROP_STATUS,
         [](Player &p) {
             p.setVisible(false);
             p.setSolid(false);
             p.setMovementFlags(int8_t(0x7F));
         },
         {0x30, 0x00}},
        {"nickname", NETPROP_NICKNAME, [](Player &p) { p.setNickname("Bob"); }, {0x03, 0x00, 'B', 'o', 'b'}},
        {"action", NETPROP_ACTION, [](Player &p) { p.setAction(ACTION_DIE); }, {0x10}},
        {"action after a direct gani change",
         NETPROP_ACTION,
         [](Player &p) { p.setAni(HashedString("x.gani")); },
         {0xFF}},
        {"gani with two parameters", NETPROP_GANI, [](Player &p) { p.setAni(HashedString("walk.gani,a,bc")); },
         textBytes(1, "walk.gani,a,bc")},
        {"chat", NETPROP_CHAT, [](Player &p) { p.setChat("hi"); }, {0x02, 0x00, 'h', 'i'}},
        {"head image", NETPROP_HEAD_IMAGE, [](Player &p) { p.setHeadImage(HashedString("head1.gif")); },
         textBytes(1, "head1.gif")},
        {"default body colours", NETPROP_BODY_COLOURS, [](Player &) {}, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00,
                                                                         0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                         0xFF, 0xAD, 0x6B, 0xFF, 0x00, 0x00,
                                                                         0xFF, 0xFF, 0xCE, 0x18, 0x29, 0xFF}},
        {"sync byte", NETPROP_SYNC, [](Player &p) { p.setSyncByte(0xAB); }, {0xAB}},
        {"x (base codec)", NETPROP_X, [](Player &p) { p.setX(1000.7); }, {0xE8, 0x03, 0x00}},
        {"level name (base codec)", NETPROP_LEVEL_NAME, [](Player &) {}, textBytes(1, "room.nw")},
        {"nothing carried (base codec)", NETPROP_CARRIED, [](Player &) {}, {0x00, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        c.setUp(*player);
        EXPECT_EQ(written(c.id), c.expected) << c.what;
    }
}

// Ids the player does not handle (z, image, size and 200) are refused by both the writer and the
// reader, and the writer appends nothing.
TEST_F(PlayerPropertiesTest, IdsOfOtherClassesWriteNothing)
{
    for (int32_t id : {int32_t(NETPROP_Z), int32_t(NETPROP_IMAGE), int32_t(NETPROP_SIZE), 200}) {
        ByteBuffer buffer;
        EXPECT_FALSE(player->writeProperty(id, buffer)) << id;
        EXPECT_EQ(buffer.size(), 0u) << id;
        EXPECT_FALSE(player->readProperty(id, buffer)) << id;
    }
}

TEST_F(PlayerPropertiesTest, StatusReaderSetsVisibilitySolidityAndMovementFlags)
{
    EXPECT_TRUE(read(NETPROP_STATUS, {0x23, 0x00}));
    EXPECT_TRUE(player->isVisible());
    EXPECT_TRUE(player->isSolid());
    EXPECT_EQ(player->movementFlags(), MOVEMENT_FLAG_SLIDING);

    // 0xDC 0xFF sets every bit that 0x23 0x00 leaves clear. Only bits 4 and 5 of the first byte
    // become movement flags, so 0xDC gives no blocking (0x10) alone. With bits 0 and 1 clear, the
    // player is hidden and not solid.
    EXPECT_TRUE(read(NETPROP_STATUS, {0xDC, 0xFF}));  // every other bit set
    EXPECT_FALSE(player->isVisible());
    EXPECT_FALSE(player->isSolid());
    EXPECT_EQ(player->movementFlags(), MOVEMENT_FLAG_NO_BLOCKING);
}

// The current action, idle, is ignored and leaves hspeed at 2. Walking changes the action but
// keeps both speeds, while dying stops both. The byte is signed, so 0xFF sets -1.
TEST_F(PlayerPropertiesTest, ActionReaderChangesOnlyANewActionAndDeathStopsThePlayer)
{
    player->setHSpeed(2);
    player->setVSpeed(3);
    EXPECT_TRUE(read(NETPROP_ACTION, {ACTION_IDLE}));
    EXPECT_EQ(player->hspeed(), 2) << "the current action changes nothing";
    EXPECT_TRUE(read(NETPROP_ACTION, {ACTION_WALK}));
    EXPECT_EQ(player->getAction(), ACTION_WALK);
    EXPECT_EQ(player->vspeed(), 3);
    EXPECT_TRUE(read(NETPROP_ACTION, {ACTION_DIE}));
    EXPECT_EQ(player->getAction(), ACTION_DIE);
    EXPECT_EQ(player->hspeed(), 0);
    EXPECT_EQ(player->vspeed(), 0);
    EXPECT_TRUE(read(NETPROP_ACTION, {0xFF}));
    EXPECT_EQ(player->getAction(), -1) << "read as a signed byte";
}

// A gani read from the wire, parameters included, replaces the shown gani without touching the
// action.
TEST_F(PlayerPropertiesTest, GaniReaderKeepsTheAction)
{
    player->setAction(ACTION_SIT);
    EXPECT_TRUE(read(NETPROP_GANI, textBytes(1, "sit.gani,1")));
    EXPECT_EQ(player->getAniInstance()->spec().text(), "sit.gani,1");
    EXPECT_EQ(player->getAction(), ACTION_SIT);
}

TEST_F(PlayerPropertiesTest, TextsSyncAndColoursReadBack)
{
    // The nickname uses a two-byte length.
    EXPECT_TRUE(read(NETPROP_NICKNAME, textBytes(2, "Zed")));
    EXPECT_EQ(player->getNickname(), "Zed");
    EXPECT_TRUE(read(NETPROP_SYNC, {0x7E}));
    EXPECT_EQ(player->syncByte(), 0x7E);

    // Each colour is written as four bytes, most significant first: 0x000000FF becomes 00 00 00 FF
    // and 0xFF0000FF becomes FF 00 00 FF. Read back into a second player, the values match and
    // reach its gani. There the top byte of 0x12345678, 0x12, is the red part.
    const uint32_t colours[6] = {0x000000FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x12345678, 0x9ABCDEF0};
    for (int i = 0; i < 6; ++i)
        player->setColour(i, colours[i]);
    const Bytes wire = written(NETPROP_BODY_COLOURS);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 8), (Bytes{0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF}));

    Player *other = add<Player>(room, 0.0, 0.0);
    ByteBuffer buffer = bufferOf(wire);
    EXPECT_TRUE(other->readProperty(NETPROP_BODY_COLOURS, buffer));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(other->bodyColour(i), colours[i]) << i;
    EXPECT_EQ(other->getAniInstance()->bodyColour(4).r, 0x12) << "applied to the gani";
}

TEST_F(PlayerPropertiesTest, ValuesCutShortByTheEndOfTheBufferAreReadSafely)
{
    // A single byte, 0x05, is less than any of these values needs. The reader still returns true
    // and stops at the buffer's end, leaving nothing unread.
    for (int32_t id : {int32_t(NETPROP_STATUS), int32_t(NETPROP_NICKNAME), int32_t(NETPROP_GANI),
                       int32_t(NETPROP_BODY_COLOURS), int32_t(NETPROP_CHAT)}) {
        ByteBuffer buffer = bufferOf({0x05});
        EXPECT_TRUE(player->readProperty(id, buffer)) << id;
        EXPECT_EQ(buffer.remaining(), 0u) << id;
    }
}

// A list of id and value pairs is read with `readPropertyList`. The gani replaces idle.gani, the
// nickname Q has a two-byte length, and x 0x40 0x00 0x00 sets 64. The whole list is used, so the
// result is COMPLETE.
TEST_F(PlayerPropertiesTest, ARemotePlayersListReplacesItsIdleGani)
{
    player->getAniInstance()->setAni(HashedString("idle.gani"));
    Bytes list = {NETPROP_GANI};
    const Bytes gani = textBytes(1, "walk.gani");
    list.insert(list.end(), gani.begin(), gani.end());
    list.insert(list.end(), {NETPROP_NICKNAME, 0x01, 0x00, 'Q', NETPROP_X, 0x40, 0x00, 0x00});
    ByteBuffer buffer = bufferOf(list);
    EXPECT_EQ(readPropertyList(*player, buffer), PropertyListResult::COMPLETE);
    EXPECT_EQ(player->getAniInstance()->spec().text(), "walk.gani");
    EXPECT_EQ(player->getNickname(), "Q");
    EXPECT_EQ(player->getX(), 64);
}

// --- Changed properties and the two messages ---

TEST_F(PlayerPropertiesTest, ChangedPropertiesGoOutOnceAsPairs)
{
    // The head image setter marks its own property, while the sync byte is marked by hand. The
    // pairs come out head image first even though sync was marked last. Writing them empties the
    // pending set, so a second write has nothing.
    player->clearChangedProperties();
    EXPECT_EQ(player->writeChangedProperties().size(), 0u);

    player->setSyncByte(5);
    player->setHeadImage(HashedString("h.png"));
    player->markChanged(NETPROP_SYNC, false);
    Bytes expected = {NETPROP_HEAD_IMAGE};
    const Bytes head = textBytes(1, "h.png");
    expected.insert(expected.end(), head.begin(), head.end());
    expected.insert(expected.end(), {NETPROP_SYNC, 5});
    EXPECT_EQ(bytesOf(player->writeChangedProperties()), expected);
    EXPECT_TRUE(player->changedProperties().empty());
    EXPECT_EQ(player->writeChangedProperties().size(), 0u) << "the pairs are sent once";
}

TEST_F(PlayerPropertiesTest, AChangedIdThePlayerCannotWriteIsLeftOutWhole)
{
    player->clearChangedProperties();
    // Image is marked, but the player has no writer for it, so neither its id nor a value appears.
    // Only the direction pair is written, and both marks are cleared.
    player->markChanged(NETPROP_IMAGE);  // a scripted object's id
    player->markChanged(NETPROP_DIR);
    player->setDir(1);
    EXPECT_EQ(bytesOf(player->writeChangedProperties()), (Bytes{NETPROP_DIR, 1}));
    EXPECT_TRUE(player->changedProperties().empty());
}

// The movement message is 13 bytes: type 4, sync, x and y in three bytes each cut toward zero,
// hspeed and vspeed as signed hundredths in two little-endian bytes, then the direction. Some
// worked values: 2.555 gives 255 (0xFF 0x00), -1.5 gives -150 (0x6A 0xFF) and 0.01 gives 1. -3
// gives -300 (0xD4 0xFE), x -1.5 gives -1 (FF FF FF), and 70000 gives 0x70 0x11 0x01.
TEST_F(PlayerPropertiesTest, MovementMessageBytes)
{
    struct Case {
        double x, y, hspeed, vspeed;
        int32_t dir;
        uint8_t sync;
        Bytes expected;
    };
    const Case cases[] = {
        {1000.7, 20.2, 2.555, -1.5, 3, 9, {4, 9, 0xE8, 0x03, 0x00, 0x14, 0x00, 0x00, 0xFF, 0x00, 0x6A, 0xFF, 3}},
        {-1.5, 0, 0, 0.01, 0, 0, {4, 0, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0}},
        {70000, 300, -3, 3, 2, 255, {4, 255, 0x70, 0x11, 0x01, 0x2C, 0x01, 0x00, 0xD4, 0xFE, 0x2C, 0x01, 2}},
    };
    for (const Case &c : cases) {
        player->setX(c.x);
        player->setY(c.y);
        player->setHSpeed(c.hspeed);
        player->setVSpeed(c.vspeed);
        player->setDir(c.dir);
        player->setSyncByte(c.sync);
        player->setStatusFlags(PLAYER_STATUS_MOVED | PLAYER_STATUS_LOCAL);
        // A pending chat shows that building the movement message leaves pending properties alone
        // while it clears the moved bit.
        player->markChanged(NETPROP_CHAT);
        const Bytes message = bytesOf(*makePlayerMoveMessage(*player));
        EXPECT_EQ(message.size(), 13u);
        EXPECT_EQ(message, c.expected) << c.x << ", " << c.y;
        EXPECT_FALSE(player->statusFlags() & PLAYER_STATUS_MOVED) << "building it clears the bit";
        EXPECT_TRUE(player->statusFlags() & PLAYER_STATUS_LOCAL);
        EXPECT_EQ(player->changedProperties().count(NETPROP_CHAT), 1u) << "pending properties stay";
    }
}

// The message is the type, then the sync byte, then each pending pair as the writer encodes it.
// Building it empties the pending set.
TEST_F(PlayerPropertiesTest, PropertyMessageStartsWithTheSyncByteAndEmptiesTheChanges)
{
    player->clearChangedProperties();
    player->setSyncByte(0x42);
    EXPECT_EQ(bytesOf(*makePlayerPropsMessage(*player)), (Bytes{CLIENT_PACKET_PROPS, 0x42}))
        << "no object id, no pairs";

    player->setNickname("Al");
    player->markChanged(NETPROP_NICKNAME, false);
    player->setAction(ACTION_WALK);
    player->markChanged(NETPROP_ACTION, false);
    EXPECT_EQ(bytesOf(*makePlayerPropsMessage(*player)),
              (Bytes{CLIENT_PACKET_PROPS, 0x42, NETPROP_NICKNAME, 0x02, 0x00, 'A', 'l', NETPROP_ACTION, ACTION_WALK}));
    EXPECT_TRUE(player->changedProperties().empty());
}

// A text longer than its length field is cut to what the field can say,
// never in the middle of a UTF-8 character.
TEST_F(PlayerPropertiesTest, LongTextsAreCutToTheirLengthField)
{
    // The cut goes to the most the field can hold, 65535 for two bytes and 255 for one, then back
    // to a character's start if needed. 65534 'c' plus the two-byte é is 65536 bytes, and cutting
    // at 65535 would halve the é, so 65534 go out. 254 'h' plus the three-byte euro sign keeps
    // 254, while 65532 'n' plus the euro fits exactly. A text made only of 0x80 bytes is cut at
    // 65535.
    struct Case {
        const char *what;
        int32_t id;
        std::string text;
        size_t lengthBytes;
        size_t sentBytes;
    };
    const std::string euro = "\xE2\x82\xAC";
    const std::string eAcute = "\xC3\xA9";
    const Case cases[] = {
        {"nickname", NETPROP_NICKNAME, std::string(70000, 'n'), 2, 65535},
        {"chat", NETPROP_CHAT, std::string(65536, 'c'), 2, 65535},
        {"head image", NETPROP_HEAD_IMAGE, std::string(300, 'h'), 1, 255},
        {"chat that would end in half a character", NETPROP_CHAT, std::string(65534, 'c') + eAcute, 2, 65534},
        {"head that would end in a third of a character", NETPROP_HEAD_IMAGE, std::string(254, 'h') + euro, 1, 254},
        {"nickname just fitting", NETPROP_NICKNAME, std::string(65532, 'n') + euro, 2, 65535},
        {"bytes that are not UTF-8", NETPROP_CHAT, std::string(65540, '\x80'), 2, 65535},
    };
    for (const Case &c : cases) {
        if (c.id == NETPROP_NICKNAME)
            player->setNickname(c.text);
        else if (c.id == NETPROP_CHAT)
            player->setChat(c.text);
        else
            player->getAniInstance()->setAttribute(HS_HEAD, HashedString(c.text));
        const Bytes wire = written(c.id);
        ASSERT_EQ(wire.size(), c.lengthBytes + c.sentBytes) << c.what;
        // The length field is little-endian: low byte first, then the high byte for two-byte
        // fields.
        size_t length = wire[0];
        if (c.lengthBytes == 2)
            length |= size_t(wire[1]) << 8;
        EXPECT_EQ(length, c.sentBytes) << c.what;
        EXPECT_EQ(std::string(wire.begin() + long(c.lengthBytes), wire.end()), c.text.substr(0, c.sentBytes)) << c.what;
    }
}

// A 70000-byte chat produces the type and sync byte, the chat id, the length 65535 as FF FF, and
// 65535 text bytes, 65540 bytes in all.
TEST_F(PlayerPropertiesTest, AnOverlongChatGoesOutCutInThePropertyMessage)
{
    player->clearChangedProperties();
    player->setChat(std::string(70000, 'x'));
    player->markChanged(NETPROP_CHAT, false);
    const Bytes message = bytesOf(*makePlayerPropsMessage(*player));
    ASSERT_EQ(message.size(), 2u + 1u + 2u + 65535u);
    EXPECT_EQ(message[2], NETPROP_CHAT);
    EXPECT_EQ(message[3], 0xFF);
    EXPECT_EQ(message[4], 0xFF);
}

}  // namespace
