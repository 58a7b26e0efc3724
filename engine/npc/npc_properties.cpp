// The property codec of scripted NPCs: the ids they encode themselves;
// every other id goes to the movable-object codec.
#include "engine/npc/scriptable_level_object.h"

#include "core/util/byte_buffer.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/netprops/client_message_type.h"
#include "engine/netprops/property_codec.h"
#include "engine/player/player.h"
#include "engine/tables/user_table.h"

namespace OrvikOnline {

namespace {

// Status bits of id 9.
constexpr uint32_t NPC_STATUS_VISIBLE = 1;
constexpr uint32_t NPC_STATUS_SOLID = 2;
constexpr uint32_t NPC_STATUS_LIGHT = 4;

// The power stat hashes are computed once, at static initialisation.
const uint32_t kCarryPowerHash = hashString(Stats::CARRY_POWER);
const uint32_t kPushPowerHash = hashString(Stats::PUSH_POWER);
const uint32_t kPullPowerHash = hashString(Stats::PULL_POWER);

uint32_t powerStatHash(int32_t id)
{
    // Any id other than carry or push power maps to pull power. Only the three power cases call
    // this.
    return id == NETPROP_CARRY_POWER ? kCarryPowerHash : id == NETPROP_PUSH_POWER ? kPushPowerHash : kPullPowerHash;
}

} // namespace

// Writes only the value bytes, never the id byte. Returning false means nothing was written, and
// callers then skip the id. Every layout here must match readProperty and propertyValueLength.
bool ScriptableLevelObject::writeProperty(int32_t id, ByteBuffer &buffer, AbstractLevelEntity *player)
{
    switch (id) {
    case NETPROP_Z:
        writeU24LE(buffer, uint32_t(toWireInteger(m_z, 1)));
        return true;
    case NETPROP_DEPTH_OFFSET:
        // The depth offset is kept in thousandths in 16 bits and read back as signed: 0.9 becomes
        // 900, which reads back as 0.9. The range that round-trips is -32.768 to 32.767.
        writeU16LE(buffer, uint32_t(toWireInteger(getDepthOffset(), 1000)));
        return true;
    case NETPROP_STATUS: {
        // Bit 0 is visible, bit 1 solid, bit 2 light, and bits 4–5 hold the low two movement
        // flags. Visible and solid with flags 2 give 1|2|32 = 35. The read side unpacks these same
        // bits.
        uint32_t status = (isVisible() ? NPC_STATUS_VISIBLE : 0) | (isSolid() ? NPC_STATUS_SOLID : 0) |
                          (m_lightEnabled ? NPC_STATUS_LIGHT : 0) | uint32_t(movementFlags() & 3) << 4;
        writeU16LE(buffer, status);
        return true;
    }
    case NETPROP_CARRIER:
        // A carrier that is not networked is sent as 0, which readers treat as having no carrier.
        writeU24LE(buffer, carrier() && carrier()->isNetworked() ? uint32_t(carrier()->getNetworkId()) : 0);
        return true;
    case NETPROP_CARRY_POWER:
    case NETPROP_PUSH_POWER:
    case NETPROP_PULL_POWER:
        // One byte is written and read back as int8, so only values from -128 to 127 round-trip;
        // 200 reads back as -56.
        writeU8(buffer, uint32_t(getStatInt(powerStatHash(id))));
        return true;
    case NETPROP_GANI:
        writeStr8(buffer, m_aniInstance ? m_aniInstance->spec().text() : std::string());
        return true;
    case NETPROP_IMAGE:
        writeStr8(buffer, m_imageName);
        return true;
    // The flag byte comes first, followed by four u16 values only when the part is enabled: 9
    // bytes in all, or 1 byte.
    case NETPROP_IMAGE_PART:
        writeU8(buffer, m_imagePartEnabled ? 1 : 0);
        if (m_imagePartEnabled)
            for (int32_t value : m_imagePart)
                writeU16LE(buffer, uint32_t(value));
        return true;
    case NETPROP_SYNC:
        // The sync time is sent in hundredths, so 0.25 is sent as 25.
        writeU16LE(buffer, uint32_t(int32_t(float(m_propertySyncTime) * 100.0f)));
        return true;
    case NETPROP_SIZE:
        writeU16LE(buffer, uint32_t(getWidth()));
        writeU16LE(buffer, uint32_t(getHeight()));
        return true;
    case NETPROP_PLAYER_TABLE: {
        // Only an AdvancedLevelObject player that has a table here gets one. Everyone else gets
        // false, so the id is left out.
        auto *advanced = dynamic_cast<AdvancedLevelObject *>(player);
        auto it = advanced ? m_playerTables.find(advanced) : m_playerTables.end();
        if (it == m_playerTables.end())
            return false;
        writeStr16(buffer, it->second->serialize(engine().scriptEngine()));
        return true;
    }
    default:
        return AdvancedLevelObject::writeProperty(id, buffer);
    }
}

// Each case consumes its full value even when skip is set, which keeps the buffer aligned on the
// next id byte. Skip only stops the value from being applied.
bool ScriptableLevelObject::readProperty(int32_t id, ByteBuffer &buffer, bool skip, AbstractLevelEntity *)
{
    switch (id) {
    case NETPROP_Z: {
        const int32_t z = takeS24LE(buffer);
        if (!skip)
            m_z = z;
        return true;
    }
    case NETPROP_HSPEED:
    case NETPROP_VSPEED: {
        // Speeds come in signed hundredths: -150 becomes -1.5. The entity is woken so the new
        // speed is acted on.
        const double speed = takeS16LE(buffer) / 100.0;
        if (!skip) {
            (id == NETPROP_HSPEED ? timedMove().deltaX : timedMove().deltaY) = speed;
            engine().wakeEntity(this);
        }
        return true;
    }
    case NETPROP_DEPTH_OFFSET: {
        const double offset = takeS16LE(buffer) / 1000.0;
        if (!skip)
            setDepthOffset(offset);
        return true;
    }
    case NETPROP_STATUS: {
        const unsigned status = takeU16LE(buffer);
        if (!skip) {
            setVisible((status & NPC_STATUS_VISIBLE) != 0);
            setSolid((status & NPC_STATUS_SOLID) != 0);
            m_lightEnabled = (status & NPC_STATUS_LIGHT) != 0;
            setMovementFlags(int8_t((status >> 4) & 3));
        }
        return true;
    }
    case NETPROP_CARRIER: {
        const int32_t carrierId = int32_t(takeU24LE(buffer));
        if (skip)
            return true;
        // A nonzero id attaches this NPC to the carrier found, but only when that carrier is an
        // advanced object. Zero releases the current carrier, if there is one.
        if (carrierId != 0) {
            AbstractLevelEntity *found = engine().findEntityByNetworkId(carrierId);
            if (found && found->isAdvancedObject())
                static_cast<AdvancedLevelObject *>(found)->setCarriedObject(this);
        } else if (carrier()) {
            carrier()->setCarriedObject(nullptr);
        }
        return true;
    }
    case NETPROP_CARRY_POWER:
    case NETPROP_PUSH_POWER:
    case NETPROP_PULL_POWER: {
        const int8_t power = int8_t(takeU8(buffer));
        if (!skip)
            setStatInt(powerStatHash(id), power);
        return true;
    }
    case NETPROP_GANI: {
        const std::string spec = takeStr8(buffer);
        if (!skip)
            setAni(HashedString(spec));
        return true;
    }
    case NETPROP_IMAGE: {
        const std::string name = takeStr8(buffer);
        if (!skip)
            setImageName(name);
        return true;
    }
    case NETPROP_IMAGE_PART: {
        // A zero flag ends the value; no part coordinates follow.
        if (takeU8(buffer) == 0) {
            m_imagePartEnabled = false;
            return true;
        }
        int32_t part[4];
        for (int32_t &value : part)
            value = int32_t(takeU16LE(buffer));
        if (!skip)
            setImagePart(part[0], part[1], part[2], part[3]);
        return true;
    }
    case NETPROP_SYNC:
        m_propertySyncTime = float(takeS16LE(buffer)) / 100.0f;
        return true;
    case NETPROP_SIZE: {
        const int32_t width = int32_t(takeU16LE(buffer));
        const int32_t height = int32_t(takeU16LE(buffer));
        // The entity is marked as moved and woken so the new size is acted on.
        if (!skip) {
            setSize(width, height);
            setFlags(ENTITY_MOVED);
            engine().wakeEntity(this);
        }
        return true;
    }
    case NETPROP_PLAYER_TABLE: {
        const std::string serialized = takeStr16(buffer);
        if (!skip && !serialized.empty())
            mergeSerializedClientVars(serialized);
        return true;
    }
    default:
        return AdvancedLevelObject::readProperty(id, buffer);
    }
}

// Gives the byte widths readProperty consumes, so a caller can step over a value without reading
// it.
std::optional<uint32_t> ScriptableLevelObject::propertyValueLength(int32_t id, const uint8_t *bytes,
                                                                   uint32_t available) const
{
    // The widths readProperty above takes, case by case.
    switch (id) {
    case NETPROP_Z:
    case NETPROP_CARRIER:
        return 3;
    case NETPROP_DEPTH_OFFSET:
    case NETPROP_STATUS:
    case NETPROP_SYNC:
        return 2;
    case NETPROP_CARRY_POWER:
    case NETPROP_PUSH_POWER:
    case NETPROP_PULL_POWER:
        return 1;
    case NETPROP_GANI:
    case NETPROP_IMAGE:
        return wireValueLength(WireForm::STR8, bytes, available);
    case NETPROP_IMAGE_PART:
        // A flag; four u16 values follow when it is not 0.
        return available >= 1 && bytes[0] != 0 ? 1 + 4 * 2 : 1;
    case NETPROP_SIZE:
        return 2 * 2;
    case NETPROP_PLAYER_TABLE:
        return wireValueLength(WireForm::STR16, bytes, available);
    default:
        return AdvancedLevelObject::propertyValueLength(id, bytes, available);
    }
}

void ScriptableLevelObject::mergeSerializedClientVars(const std::string &serialized)
{
    vez_Context *root = engine().scriptEngine();
    vez_Variable data = vez_MakeNull();
    vez_MakeStringBuf(root, &data, serialized.data(), int(serialized.size()));
    ScriptValue heldData = ScriptValue::adopt(root, data);
    // Unserializing leaves its result on the root stack. An unchanged stack height means nothing
    // was produced.
    const int before = vez_AbsTop(root);
    vez_UnserializeExt(root, &heldData.get(), 0);
    if (vez_AbsTop(root) == before)
        return;
    vez_Variable result = vez_MakeNull();
    // The result is popped into a held value so that it is released on return.
    vez_PopVariable(root, &result);
    ScriptValue held = ScriptValue::adopt(root, result);
    // Only a dict is merged, as the client table takes only a dict.
    if (vez_IsDictVar(held.get()))
        mergeClientVars(held.get());
}

// Each value is written into a scratch buffer first, so an id byte goes out only together with a
// value writeProperty accepted. Only ids 0–255 fit the one-byte id.
void ScriptableLevelObject::writePropertiesSince(AbstractLevelEntity *player, ByteBuffer &buffer, double since)
{
    for (const auto &[id, time] : changeTimes()) {
        ByteBuffer value;
        if (time <= since || id < 0 || id > 255 || !writeProperty(id, value, player))
            continue;
        writeU8(buffer, uint32_t(id));
        buffer.append(value);
    }
    auto *advanced = dynamic_cast<AdvancedLevelObject *>(player);
    auto it = advanced ? m_playerTables.find(advanced) : m_playerTables.end();
    // The player table has its own write time, so it is checked on its own rather than through
    // changeTimes.
    if (it != m_playerTables.end() && it->second->lastWrite() > since) {
        writeU8(buffer, NETPROP_PLAYER_TABLE);
        writeStr16(buffer, it->second->serialize(engine().scriptEngine()));
    }
}

void ScriptableLevelObject::writeSyncedProperties(AbstractLevelEntity *player, ByteBuffer &buffer, double since)
{
    writePropertiesSince(player, buffer, since);
}

// The layout is: kind u8, network id u24, then level name, x, y and size with no id bytes in that
// fixed order, then the class name as str8 and a zero byte. After that come id-tagged properties
// changed after time 0, then image, image part and status, each id-tagged.
void ScriptableLevelObject::writeSpawnData(AbstractLevelEntity *player, ByteBuffer &buffer)
{
    writeU8(buffer, uint32_t(getKind()));
    writeU24LE(buffer, uint32_t(getNetworkId()));
    for (int32_t id : {int32_t(NETPROP_LEVEL_NAME), int32_t(NETPROP_X), int32_t(NETPROP_Y), int32_t(NETPROP_SIZE)})
        writeProperty(id, buffer, player);
    writeStr8(buffer, m_npcClass ? m_npcClass->name().text() : std::string());
    writeU8(buffer, 0);
    writeSyncedProperties(player, buffer, 0);
    for (int32_t id : {int32_t(NETPROP_IMAGE), int32_t(NETPROP_IMAGE_PART), int32_t(NETPROP_STATUS)}) {
        writeU8(buffer, uint32_t(id));
        writeProperty(id, buffer, player);
    }
}

void ScriptableLevelObject::sendChangedProperties()
{
    // An NPC without an owner falls back to the movable-object path.
    if (!m_owner) {
        AdvancedLevelObject::sendChangedProperties();
        return;
    }
    // The packet carries the network id, then an id byte and value for each changed property this
    // codec can write.
    std::unique_ptr<ByteBuffer> message = makePacket(CLIENT_PACKET_PROPS);
    writeU24LE(*message, uint32_t(getNetworkId()));
    for (const auto &[id, stamp] : changedProperties()) {
        ByteBuffer value;
        if (id < 0 || id > 255 || !writeProperty(id, value, nullptr))
            continue;
        writeU8(*message, uint32_t(id));
        message->append(value);
        // Only entries flagged in the changed list get their change time stamped.
        if (stamp)
            stampChange(id);
    }
    m_owner->sendPacket(*message, false);
    // The changed list is cleared after sending, so each change goes out once.
    clearChangedProperties();
}

} // namespace OrvikOnline
