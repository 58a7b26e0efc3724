// The movable object's network properties: every id round trips through
// writer and reader, the readers' effects, hostile property lists, change
// recording and the property message.
#include "movable_fixture.h"

#include "core/util/key_constants.h"
#include "engine/movable/property_list.h"
#include "engine/netprops/property_codec.h"
#include "engine/player/player.h"
#include "vezudozu/types/vez_dict.h"

#include <cstring>

using namespace MovableTestSupport;

namespace {

// Copies the buffer's whole contents, from data() for size() bytes, into a vector so that
// encodings can be compared with ==.
std::vector<uint8_t> bytesOf(const ByteBuffer &buffer)
{
    return {buffer.data(), buffer.data() + buffer.size()};
}

// Encodes one property of object into a fresh buffer. If the object has no writer for the id, the
// EXPECT fails and prints the id, but the bytes are still returned so the caller's comparison
// still runs.
std::vector<uint8_t> written(AdvancedLevelObject &object, int32_t id)
{
    ByteBuffer buffer;
    EXPECT_TRUE(object.writeProperty(id, buffer)) << id;
    return bytesOf(buffer);
}

// Builds a readable buffer holding exactly these bytes, so a reader's leftover can be checked with
// remaining().
ByteBuffer bufferOf(const std::vector<uint8_t> &bytes)
{
    ByteBuffer buffer;
    buffer.write(bytes.data(), uint32_t(bytes.size()));
    return buffer;
}

// A player that keeps what it is sent.
class Listener : public Player {
public:
    using Player::Player;
    // Keeps every packet in arrival order but remembers the reliability flag of only the latest
    // one.
    void sendPacket(const ByteBuffer &buffer, bool unreliable) override
    {
        received.push_back(bytesOf(buffer));
        lastUnreliable = unreliable;
    }
    std::vector<std::vector<uint8_t>> received;
    bool lastUnreliable = false;
};

class PropertiesTest : public MovableTest {
protected:
    // Every test places its objects in this level, whose name shows up in the level-name encoding.
    void SetUp() override { room = level("room.nw"); }

    // An object registered with the network id the server gave it.
    Mover *addWithId(int32_t networkId, double x, double y)
    {
        auto object = std::make_unique<Mover>(room, x, y);
        object->setNetworkId(networkId);
        Mover *raw = object.get();
        // The engine takes ownership of the object; if registration is refused the test fails, but
        // the raw pointer is still returned.
        EXPECT_TRUE(engine.addEntity(std::move(object), false));
        return raw;
    }

    // A source with a distinct value in every property the base encodes;
    // it carries the object of network id 77.
    Mover *richSource()
    {
        // The load is registered with id 77, so the source's carried-object property encodes 77.
        Mover *load = addWithId(77, 50, 50);
        // An x of 1000.7 tests truncation, and a y of -1.5 tests a negative value in the
        // three-byte position fields.
        Mover *source = addWithId(4321, 1000.7, -1.5);
        source->startTween(1.5, -2.25, 3.5);
        source->setHSpeed(2.555);
        source->setVSpeed(-1.25);
        source->setCarriedObject(load);
        // Each integer stat gets the length of its own key name, so every value is nonzero and
        // tied to its key.
        for (const char *stat : {Stats::RUPEES, Stats::BOMBS, Stats::ARROWS, Stats::FULL_HEARTS, Stats::GLOVE_POWER,
                                 Stats::SWORD_POWER, Stats::SHIELD_POWER})
            source->setStatInt(hashString(stat), std::strlen(stat));
        source->setStatReal(hashString(Stats::HEARTS), 2.5);
        source->setDir(3);
        source->setChat("hello");
        // hurt sets the hurt timer and the push vector that the hurt property encodes.
        source->hurt(0.6, -0.8, 1);
        source->setGravity(0.5);
        source->setTerminalVelocity(9.75);
        source->ani.setAttribute(HS_HEAD, "head3.png");
        source->ani.setAttribute(HS_BODY, "body2.png");
        source->ani.setAttribute(HS_SWORD, "sword1.png");
        source->ani.setAttribute(HS_SHIELD, "shield1.png");
        // The one-entry table is what ClientTableTakesOnlyADict copies across and then looks up as
        // k equal to 1.
        vez_Variable one = vez_MakeInt(1);
        source->table.setByName(engine.scriptEngine(), "k", one, true);
        return source;
    }

    Level *room = nullptr;
};

TEST_F(PropertiesTest, EveryBaseIdRoundTripsThroughWriterAndReader)
{
    Mover *source = richSource();
    AdvancedLevelObject *load = source->carried();

    // Because the loop walks the whole base table, a new entry is covered without changing the
    // test.
    for (int i = 0; i < kBasePropertyCount; ++i) {
        const PropertyEncoding &encoding = kBasePropertyEncodings[i];
        SCOPED_TRACE(encoding.name);
        // A fresh target for each id keeps one property's read from leaking into another's write.
        Mover target(room, 0, 0);
        const std::vector<uint8_t> bytes = written(*source, encoding.id);
        ByteBuffer buffer = bufferOf(bytes);
        EXPECT_TRUE(target.readProperty(encoding.id, buffer));
        // A reader that took fewer or more bytes than were written would misalign every later
        // property in a list.
        EXPECT_EQ(buffer.remaining(), 0u) << "the reader takes exactly what the writer wrote";
        // The network id and level name are consumed but not applied, so writing them back from
        // target could not match the source.
        if (encoding.id == NETPROP_NETWORK_ID || encoding.id == NETPROP_LEVEL_NAME)
            continue;  // read and dropped
        if (encoding.id == NETPROP_CARRIED) {
            // The carried id 77 resolves to the registered load object itself.
            EXPECT_EQ(target.carried(), load);
            target.setCarriedObject(nullptr);
            continue;
        }
        // Writing back from the target must reproduce the source's bytes, which shows the reader
        // kept all the precision the writer sent.
        EXPECT_EQ(written(target, encoding.id), bytes);
    }
}

TEST_F(PropertiesTest, BytesOfSomeIds)
{
    Mover *source = richSource();
    // Positions are three little-endian bytes of the value truncated toward zero: 1000.7 gives
    // 1000, which is 0x03E8.
    EXPECT_EQ(written(*source, NETPROP_X), (std::vector<uint8_t>{0xE8, 0x03, 0x00}));
    // -1.5 truncates to -1, whose low three two's-complement bytes are all 0xFF.
    EXPECT_EQ(written(*source, NETPROP_Y), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    // Horizontal speed is two bytes of the value times 100, truncated: 2.555 gives 255, which is
    // 0x00FF.
    EXPECT_EQ(written(*source, NETPROP_HSPEED), (std::vector<uint8_t>{0xFF, 0x00}));
    // Hearts are three bytes of the value times 10: 2.5 gives 25.
    EXPECT_EQ(written(*source, NETPROP_HEARTS), (std::vector<uint8_t>{25, 0, 0}));
    // The source's network id 4321 is 0x10E1, written low byte first.
    EXPECT_EQ(written(*source, NETPROP_NETWORK_ID), (std::vector<uint8_t>{0xE1, 0x10, 0x00}));
    EXPECT_EQ(written(*source, NETPROP_CARRIED), (std::vector<uint8_t>{77, 0, 0}));
    // A level name is a one-byte length, 7 here, followed by its characters with no terminator.
    EXPECT_EQ(written(*source, NETPROP_LEVEL_NAME), (std::vector<uint8_t>{7, 'r', 'o', 'o', 'm', '.', 'n', 'w'}));
    // Chat uses a two-byte length, 5 then 0, before its characters.
    EXPECT_EQ(written(*source, NETPROP_CHAT), (std::vector<uint8_t>{5, 0, 'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(written(*source, NETPROP_HURT), (std::vector<uint8_t>{0xC0, 0x12, 0x58, 0x02, 0x00, 0xE0, 0xFC, 0xFF}))
        << "4800, 600 and -800";

    // With a null level there is no name to write and no tween, so both writers emit one zero
    // byte.
    Mover levelless(nullptr, 0, 0);
    EXPECT_EQ(written(levelless, NETPROP_LEVEL_NAME), std::vector<uint8_t>{0}) << "a single 0 byte";
    EXPECT_EQ(written(levelless, NETPROP_TWEEN), std::vector<uint8_t>{0}) << "no tween";
    ByteBuffer other;
    // An id outside the base table makes writeProperty return false.
    EXPECT_FALSE(levelless.writeProperty(NETPROP_STATUS, other));
    EXPECT_EQ(other.size(), 0u) << "another class's id appends nothing";
}

TEST_F(PropertiesTest, ReadersApplyTheirValues)
{
    Mover *object = add(room, 10.0, 10.0);
    // Reads one value into object, fails the test if the id is refused, and returns how many bytes
    // the reader left unread.
    auto read = [&](int32_t id, const std::vector<uint8_t> &bytes) {
        ByteBuffer buffer = bufferOf(bytes);
        EXPECT_TRUE(object->readProperty(id, buffer)) << id;
        return buffer.remaining();
    };
    auto woken = [&] { return object->hasFlags(ENTITY_QUEUED); };

    // Three 0xFF bytes sign-extend to -1, so x moves from 10 to -1 and the object is queued.
    read(NETPROP_X, {0xFF, 0xFF, 0xFF});
    EXPECT_EQ(object->getX(), -1.0);
    EXPECT_TRUE(woken());

    // 25 divided by 10 gives 2.5, which is stored as a real stat.
    read(NETPROP_HEARTS, {25, 0, 0});
    ASSERT_NE(object->findStat(hashString("hearts")), nullptr);
    EXPECT_EQ(object->findStat(hashString("hearts"))->type, VT_REAL);
    EXPECT_EQ(object->getStatReal(hashString("hearts"), 0), 2.5);
    // 0x2710 is 10000, and rupees stay an integer stat.
    read(NETPROP_RUPEES, {0x10, 0x27, 0});
    EXPECT_EQ(object->findStat(hashString("rupees"))->type, VT_INT);
    EXPECT_EQ(object->getStatInt(hashString("rupees")), 10000);

    // Length 3 takes 'a', 'b' and 'c', leaving the trailing 0x42 for whatever follows.
    EXPECT_EQ(read(NETPROP_LEVEL_NAME, {3, 'a', 'b', 'c', 0x42}), 1u);
    EXPECT_EQ(object->getLevel(), room) << "the level name is only consumed";

    read(NETPROP_CHAT, {2, 0, 'h', 'i'});
    EXPECT_EQ(object->chat(), "hi");
    EXPECT_FALSE(object->hasTimers()) << "no chat-clearing timer";

    engine.tick(1);  // empties the wake queue
    object->clearFlags(ENTITY_MOVED);
    // The timer 0x2710 = 10000 over 100 gives 100; the pushes 0x03E8 = 1000 and 0xFFFC18 = -1000
    // over 1000 give 1 and -1.
    read(NETPROP_HURT, {0x10, 0x27, 0xE8, 0x03, 0x00, 0x18, 0xFC, 0xFF});
    EXPECT_EQ(object->hurtTimer(), 100);
    EXPECT_EQ(object->pushX(), 1);
    EXPECT_EQ(object->pushY(), -1);
    EXPECT_TRUE(object->hasFlags(ENTITY_MOVED));
    EXPECT_FALSE(woken()) << "knock-back does not wake";

    // Flag 1, duration 10 (1 after dividing by 10), elapsed 0, start x 100, start y 50, then
    // two-byte velocities: 0xC8 = 200 gives vx 2, and vy is 0.
    read(NETPROP_TWEEN, {1, 10, 0, 0, 0, 0, 0, 100, 0, 0, 50, 0, 0, 0xC8, 0x00, 0, 0});
    ASSERT_NE(object->tween(), nullptr);
    EXPECT_EQ(object->tween()->duration, 1);
    EXPECT_EQ(object->tween()->startX, 100);
    EXPECT_EQ(object->tween()->vx, 2);
    EXPECT_TRUE(woken());
    // Emptying the queue again lets the check after the removal see its effect on ENTITY_QUEUED
    // alone.
    engine.tick(1);
    read(NETPROP_TWEEN, {0});
    EXPECT_EQ(object->tween(), nullptr);
    EXPECT_FALSE(woken()) << "removing a tween does not wake";
}

TEST_F(PropertiesTest, ClientTableTakesOnlyADict)
{
    Mover *source = richSource();
    Mover *object = add(room, 0.0, 0.0);
    // Pointer identity of the dict object shows whether the reader replaced the table.
    const vez_Variable before = object->table.dict();

    // A length-prefixed text is read in full but is not a dict, so the old table stays.
    ByteBuffer garbage = bufferOf({3, 0, 'x', 'y', 'z'});
    EXPECT_TRUE(object->readProperty(NETPROP_CLIENT_TABLE, garbage));
    EXPECT_EQ(object->table.dict().u.o, before.u.o) << "not a dict: dropped";
    ByteBuffer empty = bufferOf({0, 0});
    EXPECT_TRUE(object->readProperty(NETPROP_CLIENT_TABLE, empty));
    EXPECT_EQ(object->table.dict().u.o, before.u.o);

    // The source's encoded one-entry table replaces the dict with a new object.
    ByteBuffer table = bufferOf(written(*source, NETPROP_CLIENT_TABLE));
    EXPECT_TRUE(object->readProperty(NETPROP_CLIENT_TABLE, table));
    EXPECT_NE(object->table.dict().u.o, before.u.o);
    vez_Context *C = engine.scriptEngine();
    vez_Variable key = vez_MakeNull();
    vez_MakeCString(C, &key, "k");
    vez_Variable value = object->table.get(C, key);
    vez_ReleaseValue(C, &key);
    EXPECT_EQ(value.type, VT_INT);
    EXPECT_EQ(value.u.i, 1);
}

TEST_F(PropertiesTest, HostilePropertyListsAreReadSafely)
{
    Mover *object = add(room, 10.0, 10.0);
    {
        // Id 9 has no base encoding, so the list stops there, with dir 1 applied and the later 2
        // never read.
        ByteBuffer list = bufferOf({NETPROP_DIR, 1, 9, 0x05, NETPROP_DIR, 2});
        EXPECT_EQ(readPropertyList(*object, list), PropertyListResult::UNKNOWN_ID);
        EXPECT_EQ(object->getDir(), 1) << "nothing after the unknown id is applied";
        // The reader still consumes the rest of the list.
        EXPECT_EQ(list.remaining(), 0u);
    }
    {
        // A chat length of 0xFFFF is far more than the two bytes that follow.
        ByteBuffer list = bufferOf({NETPROP_CHAT, 0xFF, 0xFF, 'a', 'b'});
        int32_t stoppedAt = -1;
        EXPECT_EQ(readPropertyList(*object, list, &stoppedAt), PropertyListResult::TRUNCATED);
        EXPECT_EQ(stoppedAt, NETPROP_CHAT);
        EXPECT_EQ(object->chat(), "") << "a length past the end drops the text";
        EXPECT_EQ(list.remaining(), 0u);
    }
    {
        // Only two of the three bytes of x arrived.
        ByteBuffer list = bufferOf({NETPROP_X, 0x10, 0x27});
        EXPECT_EQ(readPropertyList(*object, list), PropertyListResult::TRUNCATED);
        EXPECT_EQ(object->getX(), 10) << "a number cut short is not applied";
    }
    {
        // Y's 0x7FFFFF is whole and applied, but the tween's flag 1 needs sixteen more bytes and
        // only three follow.
        ByteBuffer list = bufferOf({NETPROP_Y, 0xFF, 0xFF, 0x7F, NETPROP_TWEEN, 1, 0xFF, 0xFF, 0x7F});
        EXPECT_EQ(readPropertyList(*object, list), PropertyListResult::TRUNCATED);
        EXPECT_EQ(object->getY(), 8388607) << "the whole values before it are applied";
        EXPECT_EQ(object->tween(), nullptr) << "a record cut short is dropped";
    }
    {
        // A tween flag of 0 is a complete one-byte record, so the dir after it is read normally.
        ByteBuffer list = bufferOf({NETPROP_TWEEN, 0, NETPROP_DIR, 2});
        EXPECT_EQ(readPropertyList(*object, list), PropertyListResult::COMPLETE);
        EXPECT_EQ(object->getDir(), 2) << "a record without its fields is whole";
    }
    {
        // 0xFFFFFF names no registered object, yet the list still counts as complete.
        ByteBuffer list = bufferOf({NETPROP_CARRIED, 0xFF, 0xFF, 0xFF});
        EXPECT_EQ(readPropertyList(*object, list), PropertyListResult::COMPLETE);
        EXPECT_EQ(object->carried(), nullptr) << "an unknown network id changes nothing";
    }
}

TEST_F(PropertiesTest, CarryingThatWouldCloseACycleIsRefusedFromTheWire)
{
    engine.setOffline();  // network ids are handed out
    Mover *a = add(room, 0.0, 0.0);
    Mover *b = add(room, 0.0, 0.0);
    a->setCarriedObject(b);
    // The network id goes low byte first with a zero third byte, which assumes the id fits in 16
    // bits.
    ByteBuffer carryA = bufferOf({uint8_t(a->getNetworkId()), uint8_t(a->getNetworkId() >> 8), 0});
    // The reader consumes the value and returns true even though it refuses the link.
    EXPECT_TRUE(b->readProperty(NETPROP_CARRIED, carryA));
    EXPECT_EQ(b->carried(), nullptr) << "b may not carry its own carrier";
    EXPECT_EQ(a->carried(), b);
    ByteBuffer carrySelf = bufferOf({uint8_t(a->getNetworkId()), uint8_t(a->getNetworkId() >> 8), 0});
    // a is offered its own id and keeps carrying b.
    EXPECT_TRUE(a->readProperty(NETPROP_CARRIED, carrySelf));
    EXPECT_EQ(a->carried(), b) << "nor itself";
}

TEST_F(PropertiesTest, ChangesAreRecordedStampedAndSentToThePlayersInRange)
{
    engine.setOffline();  // network ids are handed out
    // The listener is a player in the same level, so it is within range of object.
    Listener *listener = add<Listener>(room, 0.0, 0.0);
    Mover *object = add(room, 10.0, 20.0);
    object->updateLevelsInRange(true);
    // Advancing the clock to 2.5 supplies the time that changes are stamped with.
    engine.tick(2.5);

    object->markChanged(NETPROP_X);
    // Passing false records the change without stamping its time.
    object->markChanged(NETPROP_DIR, false);
    object->markChanged(NETPROP_STATUS);  // no base encoding: left out whole
    EXPECT_TRUE(object->hasFlags(ENTITY_QUEUED));
    object->sendChangedProperties();

    const int32_t id = object->getNetworkId();
    ASSERT_EQ(listener->received.size(), 1u);
    EXPECT_EQ(listener->received[0],
              (std::vector<uint8_t>{7, uint8_t(id), uint8_t(id >> 8), 0, NETPROP_X, 10, 0, 0, NETPROP_DIR, 0}));
    EXPECT_FALSE(listener->lastUnreliable);
    EXPECT_TRUE(object->changedProperties().empty());
    EXPECT_EQ(object->changeTimes().count(NETPROP_X), 1u);
    EXPECT_EQ(object->changeTimes().at(NETPROP_X), 2.5);
    EXPECT_EQ(object->changeTimes().count(NETPROP_DIR), 0u) << "not stamped";
    EXPECT_EQ(object->lastChangeTime(), 2.5);

    // Nothing has changed since the last send.
    object->sendChangedProperties();
    EXPECT_EQ(listener->received[1], (std::vector<uint8_t>{7, uint8_t(id), uint8_t(id >> 8), 0}))
        << "an empty change set still sends the bare message";
}

}  // namespace
