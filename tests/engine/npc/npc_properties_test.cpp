/*
 * Checks how a scripted NPC writes and reads its numbered network properties. The tests cover the
 * byte layout each writer produces, what each reader changes on the object, how the per-player
 * table property merges into clientVars, and that cut or malformed input never moves the read
 * cursor past the end. They also check what stamped property lists and spawn data contain. Each
 * test makes a classless NPC through the NpcTest fixture and calls writeProperty and readProperty
 * directly with hand-built buffers.
 */
#include "engine/npc/npc_fixture.h"

#include "core/util/byte_buffer.h"
#include "engine/tables/user_table.h"

#include <vector>

namespace {

using namespace NpcTestSupport;

// Appends the listed bytes one write at a time, so a test can hand readProperty exact wire input.
ByteBuffer bytes(std::initializer_list<uint8_t> list)
{
    ByteBuffer buffer;
    for (uint8_t b : list)
        buffer.write(&b, 1);
    return buffer;
}

// Serializes one property into a fresh buffer and copies it out for direct comparison. The test
// fails if the writer reports that it wrote nothing.
std::vector<uint8_t> written(ScriptableLevelObject *npc, int32_t id)
{
    ByteBuffer buffer;
    EXPECT_TRUE(npc->writeProperty(id, buffer));
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

using Bytes = std::vector<uint8_t>;

TEST_F(NpcTest, PropertyWriterEncodings)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "");
    // -5.7 is written as the same three bytes that the reader test turns back into -5, so the
    // fraction is not kept on the wire.
    made->setZ(-5.7);
    EXPECT_EQ(written(made, NETPROP_Z), (Bytes{0xFB, 0xFF, 0xFF}));
    made->setDepthOffset(0.9);
    EXPECT_EQ(written(made, NETPROP_DEPTH_OFFSET), (Bytes{0x84, 0x03}));
    // The thrown flag overrides the stored offset: 0.1 is stored, yet the written bytes equal
    // those written for 0.9.
    made->setDepthOffset(0.1);
    made->setFlags(ENTITY_THROWN);
    EXPECT_EQ(written(made, NETPROP_DEPTH_OFFSET), (Bytes{0x84, 0x03}));
    made->clearFlags(ENTITY_THROWN);
    // A carry power of -1 fits in a single byte.
    made->setStatInt(hashString("carryPower"), -1);
    EXPECT_EQ(written(made, NETPROP_CARRY_POWER), (Bytes{0xFF}));
    // A sync time of 1.0 is written as 100, and the reader test turns 50 into 0.5, so this field
    // counts hundredths.
    made->setPropertySyncTime(1.0);
    EXPECT_EQ(written(made, NETPROP_SYNC), (Bytes{100, 0}));
    // Solidity, light and movement flags share one two-byte status value. The reader test feeds
    // these same two bytes back and gets visible, not solid, lit and no-blocking.
    made->setSolid(false);
    made->setLightEnabled(true);
    made->setMovementFlags(MOVEMENT_FLAG_NO_BLOCKING);
    EXPECT_EQ(written(made, NETPROP_STATUS), (Bytes{0x15, 0}));
    // With no image part set, a single leading 0 is written. Once a part is set, a leading 1 is
    // followed by the four values, with 300 taking both bytes of its field.
    EXPECT_EQ(written(made, NETPROP_IMAGE_PART), (Bytes{0}));
    made->setImagePart(1, 2, 300, 4);
    EXPECT_EQ(written(made, NETPROP_IMAGE_PART), (Bytes{1, 1, 0, 2, 0, 0x2C, 0x01, 4, 0}));
    // Without a player (or its table) id 58 writes nothing.
    ByteBuffer none;
    EXPECT_FALSE(made->writeProperty(NETPROP_PLAYER_TABLE, none, nullptr));
    EXPECT_EQ(none.size(), 0u);
}

TEST_F(NpcTest, PropertyReaderEffects)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "");
    ByteBuffer status = bytes({0x15, 0x00});
    // One status read sets four separate states at once, and true means the id was handled.
    EXPECT_TRUE(made->readProperty(NETPROP_STATUS, status));
    EXPECT_TRUE(made->isVisible());
    EXPECT_FALSE(made->isSolid());
    EXPECT_TRUE(made->lightEnabled());
    EXPECT_EQ(made->movementFlags(), MOVEMENT_FLAG_NO_BLOCKING);

    ByteBuffer z = bytes({0xFB, 0xFF, 0xFF});
    made->readProperty(NETPROP_Z, z);
    EXPECT_DOUBLE_EQ(made->z(), -5);

    ByteBuffer power = bytes({0xFF});
    made->readProperty(NETPROP_CARRY_POWER, power);
    EXPECT_EQ(made->getCarryPower(), -1);

    ByteBuffer sync = bytes({50, 0});
    made->readProperty(NETPROP_SYNC, sync);
    EXPECT_DOUBLE_EQ(made->propertySyncTime(), 0.5);

    // An incoming horizontal speed is stored in the timed move as a displacement of 3 (300
    // hundredths), while hspeed itself stays 0.
    ByteBuffer speed = bytes({0x2C, 0x01});
    made->readProperty(NETPROP_HSPEED, speed);
    EXPECT_DOUBLE_EQ(made->timedMove().deltaX, 3.0);
    EXPECT_DOUBLE_EQ(made->hspeed(), 0);

    made->setImagePart(1, 2, 3, 4);
    ByteBuffer partOff = bytes({0});
    // setImagePart has just enabled the part, and a single zero byte turns it off again.
    made->readProperty(NETPROP_IMAGE_PART, partOff, true, nullptr);
    EXPECT_FALSE(made->imagePartEnabled());

    ByteBuffer size = bytes({40, 0, 24, 0});
    // ENTITY_MOVED is cleared first, so the check below proves that the size read itself marks the
    // object moved.
    made->clearFlags(ENTITY_MOVED);
    made->readProperty(NETPROP_SIZE, size);
    EXPECT_EQ(made->getWidth(), 40);
    EXPECT_EQ(made->getHeight(), 24);
    EXPECT_TRUE(made->hasFlags(ENTITY_MOVED));

    // A length byte comes before the gani name's characters.
    ByteBuffer gani = bytes({4, 'w', 'a', 'l', 'k'});
    made->readProperty(NETPROP_GANI, gani);
    EXPECT_EQ(made->aniInstance()->spec().text(), "walk");

    // Ids of the base go to the base.
    ByteBuffer x = bytes({0xE8, 0x03, 0x00});
    // X is read through the base class, and readProperty still reports it as handled.
    EXPECT_TRUE(made->readProperty(NETPROP_X, x));
    EXPECT_DOUBLE_EQ(made->getX(), 1000);
}

TEST_F(NpcTest, PlayerTablePropertyMergesOnlyADict)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "");
    runScript("global keep = 1;");
    vez_Context *root = engine.scriptEngine();
    const vez_Variable two = vez_MakeInt(2);
    // b is put into clientVars before any read, so the later check shows that a merge keeps
    // existing keys instead of replacing the table.
    vez_SetPropertyByName(root, &made->clientVars(), "b", &two);

    // Evaluates a script expression and serializes it with vez_SerializeExt, checking that exactly
    // one value was pushed. The serialized string is then popped and written with writeStr16,
    // giving the bytes a client would send for the table property. Both ScriptValues adopt their
    // values, so they are released when the lambda returns.
    auto table = [&](const char *script) {
        runScript(std::string("global sent = ") + script + ";");
        vez_Variable value = vez_MakeNull();
        vez_GetGlobalByName(root, "sent", &value);
        ScriptValue held = ScriptValue::adopt(root, value);
        const int before = vez_AbsTop(root);
        vez_SerializeExt(root, &held.get(), 2);
        EXPECT_EQ(vez_AbsTop(root), before + 1);
        vez_Variable serialized = vez_MakeNull();
        vez_PopVariable(root, &serialized);
        ScriptValue heldText = ScriptValue::adopt(root, serialized);
        ByteBuffer buffer;
        writeStr16(buffer, std::string(vez_StringBytes(serialized.u.s), serialized.u.s->length));
        return buffer;
    };

    // An empty payload still counts as handled.
    ByteBuffer empty = bytes({0, 0});
    EXPECT_TRUE(made->readProperty(NETPROP_PLAYER_TABLE, empty));
    ByteBuffer dict = table("{a = 1}");
    made->readProperty(NETPROP_PLAYER_TABLE, dict);
    // After the dict merge, a is present and the earlier b is still there.
    EXPECT_EQ(member(engine, made->clientVars(), "a").get().type, VT_INT);
    EXPECT_EQ(member(engine, made->clientVars(), "b").get().type, VT_INT);

    // An array is no dict: nothing is merged.
    ByteBuffer array = table("[7, 8]");
    made->readProperty(NETPROP_PLAYER_TABLE, array);
    EXPECT_TRUE(member(engine, made->clientVars(), "0").isNull());
}

TEST_F(NpcTest, HostilePropertyListsReadShortWithoutHarm)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "");
    // The loop tries ids 0 to 63 with four bodies: none, one 0xFF, a length claiming more than
    // follows, and bytes that do not deserialize. Each buffer is a fresh copy, so every read
    // starts at the front. The only demand is that the cursor never passes the end.
    for (int32_t id = 0; id < 64; ++id) {
        // Every id with a cut value, a length that promises too much, and
        // bytes that are no serialized value.
        for (ByteBuffer buffer : {bytes({}), bytes({0xFF}), bytes({0xFF, 0xFF, 0x01}), bytes({5, 0, 1, 2})}) {
            made->readProperty(id, buffer);
            EXPECT_LE(buffer.readCursor(), buffer.size()) << id;
        }
    }
    // A last check that the garbage reads did not leave a negative width.
    EXPECT_GE(made->getWidth(), 0);
}

TEST_F(NpcTest, SpawnDataAndPropertiesSince)
{
    Level *here = level("here");
    ScriptableLevelObject *made = npc(here, "");
    Player *visitor = player(here);
    made->setImageName("chest.png");
    made->sendChangedProperties();
    ByteBuffer since;
    // With -1 as the time, the image change stamped by sendChangedProperties is the first entry
    // written.
    made->writePropertiesSince(visitor, since, -1);
    // The image name was stamped when sent.
    ASSERT_GE(since.size(), 1u);
    EXPECT_EQ(since.data()[0], NETPROP_IMAGE);

    // A key in the visitor's own table makes the next list longer, so per-player table data is
    // part of what writePropertiesSince emits.
    made->getPlayerTableOf(visitor)->setByName(engine.scriptEngine(), "k", vez_MakeInt(1), true);
    ByteBuffer withTable;
    made->writePropertiesSince(visitor, withTable, -1);
    EXPECT_GT(withTable.size(), since.size());

    ByteBuffer spawn;
    made->writeSpawnData(visitor, spawn);
    // Spawn data opens with the entity kind.
    EXPECT_EQ(spawn.data()[0], ENTITY_KIND_NPC);
}

} // namespace
