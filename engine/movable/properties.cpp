// The movable object's network properties: the base's ids written and
// read through the codec (engine/netprops), change recording and the
// property message.
#include "engine/movable/advanced_level_object.h"

#include "core/ani/ani_instance.h"
#include "core/util/byte_buffer.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/netprops/client_message_type.h"
#include "engine/netprops/property_codec.h"
#include "engine/player/player.h"
#include "engine/tables/user_table.h"
#include "vezudozu/serial/vez_serialize.h"

#include <cmath>

namespace OrvikOnline {

// Writes one base property value into buffer, with no id byte before it. The encoding table gives
// the wire form, getBaseProperty fills a PropertyValue from the object, and encodeProperty lays
// that value out. For an id with no base encoding it returns false and writes nothing.
bool AdvancedLevelObject::writeProperty(int32_t id, ByteBuffer &buffer)
{
    const PropertyEncoding *encoding = findBaseEncoding(id);
    if (!encoding)
        return false;
    PropertyValue value;
    getBaseProperty(*encoding, value);
    encodeProperty(*encoding, value, buffer);
    return true;
}

// Reverses writeProperty: it decodes one value at the read position and applies it to the object.
// It does not check that the whole value is in the buffer; readPropertyValue measures the value
// with propertyValueLength before calling this.
bool AdvancedLevelObject::readProperty(int32_t id, ByteBuffer &buffer)
{
    const PropertyEncoding *encoding = findBaseEncoding(id);
    if (!encoding)
        return false;
    PropertyValue value;
    decodeProperty(*encoding, buffer, value);
    applyBaseProperty(*encoding, value);
    return true;
}

// Gives the number of bytes the value of id takes. For texts and tweens this depends on the
// value's own first bytes. It returns nullopt for an id with no base encoding. The result may be
// larger than available, and the caller treats that as a truncated value.
std::optional<uint32_t> AdvancedLevelObject::propertyValueLength(int32_t id, const uint8_t *bytes,
                                                                 uint32_t available) const
{
    const PropertyEncoding *encoding = findBaseEncoding(id);
    if (!encoding)
        return std::nullopt;
    return wireValueLength(encoding->form, bytes, available);
}

// There are two dispatch steps. Stat and gani-attribute bindings read the name in the encoding's
// argument and return at once. Only OWN ids reach the second switch, which reads the object's own
// fields. Ids the switch does not list leave value as it came.
void AdvancedLevelObject::getBaseProperty(const PropertyEncoding &encoding, PropertyValue &value)
{
    double *numbers = value.numbers;
    switch (encoding.binding) {
    case PropertyBinding::STAT_INT:
        numbers[0] = double(getStatInt(hashString(encoding.argument)));
        return;
    case PropertyBinding::STAT_REAL:
        numbers[0] = getStatReal(hashString(encoding.argument), 0.0);
        return;
    case PropertyBinding::ANI_ATTRIBUTE:
        if (AniInstance *ani = getAniInstance())
            value.text = ani->getAttribute(HashedString(encoding.argument)).text();
        return;
    case PropertyBinding::OWN:
        break;
    }
    switch (encoding.id) {
    case NETPROP_NETWORK_ID:
        numbers[0] = m_networkId;
        break;
    case NETPROP_X:
        numbers[0] = getX();
        break;
    case NETPROP_Y:
        numbers[0] = getY();
        break;
    case NETPROP_TWEEN:
        if (m_tween) {
            numbers[TWEEN_PRESENT] = 1;
            numbers[TWEEN_DURATION] = m_tween->duration;
            numbers[TWEEN_ELAPSED] = m_tween->elapsed;
            numbers[TWEEN_START_X] = m_tween->startX;
            numbers[TWEEN_START_Y] = m_tween->startY;
            numbers[TWEEN_VX] = m_tween->vx;
            numbers[TWEEN_VY] = m_tween->vy;
        }
        break;
    case NETPROP_HSPEED:
        numbers[0] = m_hspeed;
        break;
    case NETPROP_VSPEED:
        numbers[0] = m_vspeed;
        break;
    case NETPROP_CARRIED:
        // An empty carry slot is sent as network id 0, which applyBaseProperty turns back into
        // setCarriedObject(nullptr).
        numbers[0] = m_carried ? m_carried->getNetworkId() : 0;
        break;
    case NETPROP_DIR:
        numbers[0] = getDir();
        break;
    case NETPROP_LEVEL_NAME:
        if (getLevel())
            value.text = getLevel()->name().text();
        break;
    case NETPROP_CHAT:
        value.text = m_chat;
        break;
    case NETPROP_HURT:
        numbers[HURT_TIMER] = m_hurtTimer;
        numbers[HURT_PUSH_X] = m_pushX;
        numbers[HURT_PUSH_Y] = m_pushY;
        break;
    case NETPROP_CLIENT_TABLE:
        if (UserTable *table = getClientTable()) {
            OrvikEngine *engine = OrvikEngine::current();
            // The table is serialised with the running engine's script context. With no engine, an
            // empty text is sent instead.
            value.text = engine ? table->serialize(engine->scriptEngine()) : std::string();
            // A table too long for its length would arrive cut and unreadable:
            // it is not sent at all.
            if (value.text.size() > UINT16_MAX)
                value.text.clear();
        }
        break;
    case NETPROP_GRAVITY:
        numbers[0] = m_gravity;
        break;
    case NETPROP_TERMINAL_VELOCITY:
        numbers[0] = m_terminalVelocity;
        break;
    default:
        break;
    }
}

// This uses the same two-step dispatch as getBaseProperty. The OWN setters for position, speed,
// tween and gravity call wake() after the change. The network id and the level name are accepted
// but ignored, so the server cannot rename or move the object between levels through this path.
void AdvancedLevelObject::applyBaseProperty(const PropertyEncoding &encoding, const PropertyValue &value)
{
    const double *numbers = value.numbers;
    switch (encoding.binding) {
    case PropertyBinding::STAT_INT:
        setStatInt(hashString(encoding.argument), int64_t(numbers[0]));
        return;
    case PropertyBinding::STAT_REAL:
        setStatReal(hashString(encoding.argument), numbers[0]);
        return;
    case PropertyBinding::ANI_ATTRIBUTE:
        if (AniInstance *ani = getAniInstance())
            ani->setAttribute(HashedString(encoding.argument), HashedString(value.text));
        return;
    case PropertyBinding::OWN:
        break;
    }
    switch (encoding.id) {
    case NETPROP_NETWORK_ID:
        break;
    case NETPROP_X:
        setSafeX(numbers[0]);
        wake();
        break;
    case NETPROP_Y:
        setSafeY(numbers[0]);
        wake();
        break;
    case NETPROP_TWEEN:
        // The old tween is dropped first, so a value whose present flag is 0 clears any tween that
        // is running.
        m_tween.reset();
        if (numbers[TWEEN_PRESENT] != 0) {
            m_tween = std::make_unique<TweenRecord>(TweenRecord{numbers[TWEEN_START_X], numbers[TWEEN_START_Y],
                                                                numbers[TWEEN_ELAPSED], numbers[TWEEN_VX],
                                                                numbers[TWEEN_VY], numbers[TWEEN_DURATION]});
            wake();
        }
        break;
    case NETPROP_HSPEED:
        setHSpeed(numbers[0]);
        wake();
        break;
    case NETPROP_VSPEED:
        setVSpeed(numbers[0]);
        wake();
        break;
    case NETPROP_CARRIED: {
        // The number arrives as a double and is cut to an int. Id 0 clears the carry slot. An id
        // that no entity in the engine has, or one held by an entity that is not an advanced
        // object, leaves the carried object unchanged.
        const int32_t networkId = int32_t(numbers[0]);
        if (networkId == 0) {
            setCarriedObject(nullptr);
            break;
        }
        OrvikEngine *engine = OrvikEngine::current();
        AbstractLevelEntity *entity = engine ? engine->findEntityByNetworkId(networkId) : nullptr;
        if (entity && entity->isAdvancedObject())
            setCarriedObject(static_cast<AdvancedLevelObject *>(entity));
        break;
    }
    case NETPROP_DIR:
        setDir(int32_t(numbers[0]));
        break;
    case NETPROP_LEVEL_NAME:
        break;
    case NETPROP_CHAT:
        m_chat = value.text;
        break;
    case NETPROP_HURT:
        m_hurtTimer = numbers[HURT_TIMER];
        m_pushX = numbers[HURT_PUSH_X];
        m_pushY = numbers[HURT_PUSH_Y];
        // A hurt update sets ENTITY_MOVED instead of calling wake().
        setFlags(ENTITY_MOVED);
        break;
    case NETPROP_CLIENT_TABLE:
        readClientTable(value.text);
        break;
    case NETPROP_GRAVITY:
        m_gravity = numbers[0];
        wake();
        break;
    case NETPROP_TERMINAL_VELOCITY:
        m_terminalVelocity = numbers[0];
        break;
    default:
        break;
    }
}

// Turns the serialised text back into the client table. Empty text, no engine or no client table
// leave the table untouched. Each raw script variable is wrapped in a ScriptValue straight after
// it is made.
void AdvancedLevelObject::readClientTable(const std::string &serialized)
{
    OrvikEngine *engine = OrvikEngine::current();
    UserTable *table = getClientTable();
    if (serialized.empty() || !engine || !table)
        return;
    vez_Context *C = engine->scriptEngine();
    vez_Variable data = vez_MakeNull();
    vez_MakeStringBuf(C, &data, serialized.data(), int(serialized.size()));
    ScriptValue heldData = ScriptValue::adopt(C, data);
    // The result of the unserialise call is taken off the script stack by the pop just below, so
    // these two calls must stay in this order.
    vez_UnserializeExt(C, &heldData.get(), 0);
    vez_Variable result = vez_MakeNull();
    vez_PopVariable(C, &result);
    ScriptValue held = ScriptValue::adopt(C, result);
    table->replaceDict(C, held.get());  // anything but a dict is dropped
}

// --- Change recording ---

void AdvancedLevelObject::markChanged(int32_t id, bool stamp)
{
    // Queues id for the next sendChangedProperties. The map keeps one entry per id, so marking the
    // same id again before a send only replaces its stamp flag. The stamp flag decides whether the
    // id's change time is recorded when it is sent.
    m_changedProperties[id] = stamp;
    wake();
}

void AdvancedLevelObject::stampChange(int32_t id)
{
    m_lastChangeTime = gameCycles();
    // Every stamped send updates both the per-id time and the object-wide last change time, using
    // one gameCycles reading for both.
    m_changeTimes[id] = m_lastChangeTime;
}

// Builds one CLIENT_PACKET_PROPS message: a 24-bit network id, then [u8 id][value] pairs in the
// layout that readPropertyList reads. For example, pending X and DIR give id 1 with 3 bytes and id
// 19 with 1 byte. Each value is written into its own buffer first.
void AdvancedLevelObject::sendChangedProperties()
{
    std::unique_ptr<ByteBuffer> message = makePacket(CLIENT_PACKET_PROPS);
    writeU24LE(*message, uint32_t(m_networkId));
    for (const auto &[id, stamp] : m_changedProperties) {
        // An id this object cannot write is left out whole: its id byte
        // without a value would shift every later field.
        ByteBuffer value;
        if (id < 0 || id > 255 || !writeProperty(id, value))
            continue;
        writeU8(*message, uint32_t(id));
        message->append(value);
        if (stamp)
            stampChange(id);
    }
    // The pending set is emptied even for ids that were skipped, so those ids are not retried.
    m_changedProperties.clear();
    // updateLevelsInRange(false) reuses the cached set when there is one. Each level's players are
    // copied into a vector before sending, so the loop does not walk the level's own container
    // while packets go out. The message is sent reliably (unreliable is false).
    for (Level *level : updateLevelsInRange(false))
        for (AbstractLevelEntity *player :
             std::vector<AbstractLevelEntity *>(level->players().begin(), level->players().end()))
            if (auto *recipient = dynamic_cast<Player *>(player))
                recipient->sendPacket(*message, false);
}

}  // namespace OrvikOnline
