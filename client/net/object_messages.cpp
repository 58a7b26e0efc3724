/*
 * Handles the game server's messages that change objects already in the world. Each handler reads
 * its fixed fields through MessageFields and, if complete() fails, prints one warning and returns,
 * so a cut message changes nothing. Only then does it look the object up by network id, returning
 * without a word when the object is missing or of the wrong kind. Property lists are read from the
 * same reader right after the fixed fields, and serialized values are rebuilt from whatever bytes
 * the message has left. Script events and table values pass through the client's script engine.
 */
#include "client/net/object_messages.h"

#include "client/app/orvik_client.h"
#include "client/net/message_fields.h"
#include "client/net/world_support.h"
#include "core/resource/safe_file_name.h"
#include "engine/netprops/client_message_type.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"
#include "engine/tables/user_table.h"

#include <cstdio>
#include <vector>

namespace OrvikOnline {

namespace {

// The values of a player-move message, in order, without id bytes.
constexpr NetPropertyId kPlayerMoveProperties[] = {NETPROP_X, NETPROP_Y, NETPROP_HSPEED, NETPROP_VSPEED, NETPROP_DIR};

// One stderr line naming the message type; the caller returns straight after, so nothing of the
// message is applied.
void warnCut(const char *message)
{
    std::fprintf(stderr, "Warning: %s message: cut short (a field runs past its end); ignored\n", message);
}

// Sent only when the server has set the local player's position: a property update that touched x
// or y, or a warp that does not keep the player in place.
void sendPositionAck(Player &localPlayer)
{
    localPlayer.sendPacket(*makePacket(CLIENT_PACKET_POSITION_ACK), true);
}

// Whether the values of `ids`, in this order, are all whole at the read
// position.
template <size_t N>
bool valuesAreWhole(const AdvancedLevelObject &object, const NetPropertyId (&ids)[N], const ByteBuffer &reader)
{
    // Walks a private pointer and byte count, so the reader itself does not move; the object tells
    // each value's length from the bytes at that point.
    const uint8_t *at = reader.readPointer();
    uint32_t available = reader.remaining();
    for (NetPropertyId id : ids) {
        const std::optional<uint32_t> length = object.propertyValueLength(id, at, available);
        // An empty result (no length can be told) or a length past the bytes left ends the check.
        // Say the five values take 2, 2, 1, 1 and 1 bytes and 6 remain: dir finds 0 bytes left and
        // the check fails.
        if (!length || *length > available)
            return false;
        at += *length;
        available -= *length;
    }
    return true;
}

// Reads the list; true when it set the object's x or y.
bool readPropertiesNotingPosition(AdvancedLevelObject &object, ByteBuffer &reader, const char *message, int32_t id)
{
    bool moved = false;
    // Each entry is an id byte followed by its value, up to the end of the message.
    while (reader.remaining() > 0) {
        // Cannot run short: the loop only enters while at least one byte remains.
        const uint8_t property = takeU8(reader);
        const PropertyListResult read = readPropertyValue(object, property, reader);
        // Values read before the failing entry stay applied; the rest of the list is dropped.
        if (read != PropertyListResult::COMPLETE) {
            warnPropertyList(message, id, read, property);
            break;
        }
        // Once true it stays true, so an x early in the list still counts after later properties.
        moved = moved || property == NETPROP_X || property == NETPROP_Y;
    }
    return moved;
}

// The serialized value making up the rest of the message, rebuilt; false
// when the rest is empty (nothing is stored then) or is no value (a
// warning line).
bool restValue(OrvikClient &client, MessageFields &in, ScriptValue &value, const char *message)
{
    // All bytes left form the value; because length equals remaining(), in.bytes(length) always
    // finds them.
    const uint32_t length = in.remaining();
    if (length == 0)
        return false;
    if (unserializeValue(client, in.bytes(length), length, value))
        return true;
    std::fprintf(stderr, "Warning: %s message: its value is not a serialized value; ignored\n", message);
    return false;
}

ScriptValue makeString(vez_Context *root, const std::string &text)
{
    // Starts as null so the string call fills a defined variable; adopt hands the new value to the
    // ScriptValue that is returned.
    vez_Variable value = vez_MakeNull();
    vez_MakeStringBuf(root, &value, text.data(), int(text.size()));
    return ScriptValue::adopt(root, value);
}

}  // namespace

void handlePlayerMoveMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    // The player id is the only fixed field; the property values follow without id bytes.
    const int32_t id = int32_t(in.u24());
    if (!in.complete())
        return warnCut("PLAYER_MOVE");
    Player *player = findNetworked<Player>(client, id);
    if (!player)
        return;
    // Checked before any value is read, so a cut move never leaves the player half updated.
    if (!valuesAreWhole(*player, kPlayerMoveProperties, reader))
        return warnCut("PLAYER_MOVE");

    // Kept only for BEHIND, which needs to glide from the old spot.
    const double oldX = player->getX();
    const double oldY = player->getY();
    for (NetPropertyId property : kPlayerMoveProperties)
        player->readProperty(property, reader);

    // Example for BEHIND: old (10, 10), new (12, 10); the player is put back at (10, 10) and
    // glides to (12, 10) over 1.0.
    switch (client.config().movementTween) {
    case MOVEMENT_TWEEN_BEHIND: {
        const double newX = player->getX();
        const double newY = player->getY();
        // No change of place leaves nothing to smooth; the speeds and direction still took effect.
        if (newX == oldX && newY == oldY)
            break;
        player->setX(oldX);
        player->setY(oldY);
        player->startMoveTo(1.0, newX, newY);
        client.wakeEntity(player);
        break;
    }
    case MOVEMENT_TWEEN_AHEAD: {
        // AHEAD keeps the player at the new place and lets it move on at the received hspeed and
        // vspeed for 1.0.
        TimedMove &move = player->timedMove();
        move.mode = TIMED_MOVE_SYNCED;
        move.time = 1.0;
        move.deltaX = player->hspeed();
        move.deltaY = player->vspeed();
        client.wakeEntity(player);
        break;
    }
    default:
        break;  // the player stands where the message put it
    }
}

void handlePlayerPropsMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const int32_t id = int32_t(in.u24());
    if (!in.complete())
        return warnCut("PLAYER_PROPS");
    // Any networked object may take a property list here, not only players.
    AdvancedLevelObject *object = findNetworked<AdvancedLevelObject>(client, id);
    if (!object)
        return;
    const bool moved = readPropertiesNotingPosition(*object, reader, "PLAYER_PROPS", id);
    // The kind check comes first; the cast then guards against an NPC kind that is not a
    // ScriptableLevelObject.
    if (object->getKind() == ENTITY_KIND_NPC) {
        if (auto *npc = dynamic_cast<ScriptableLevelObject *>(object)) {
            // The NPC glides on at the received speeds until the next update.
            TimedMove &move = npc->timedMove();
            move.mode = TIMED_MOVE_SYNCED;
            move.time = float(npc->propertySyncTime());
            client.wakeEntity(npc);
        }
    }
    // Acknowledged only when the list set x or y and the object is the local player.
    if (moved && object == client.localPlayer)
        sendPositionAck(*client.localPlayer);
}

void handleObjectPropsMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const int32_t id = int32_t(in.u24());
    if (!in.complete())
        return warnCut("OBJECT_PROPS");
    AdvancedLevelObject *object = findNetworked<AdvancedLevelObject>(client, id);
    // Only NPCs and players take this list; other kinds are ignored without a warning.
    if (!object || (object->getKind() != ENTITY_KIND_NPC && object->getKind() != ENTITY_KIND_PLAYER))
        return;
    int32_t stoppedAt = 0;
    // readPropertyList writes the id it stopped at into stoppedAt; both go to warnPropertyList.
    const PropertyListResult read = readPropertyList(*object, reader, &stoppedAt);
    warnPropertyList("OBJECT_PROPS", id, read, stoppedAt);
}

void handleLiftMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const int32_t playerId = int32_t(in.u24());
    // Both ids are read before the completeness check, so a message cut in the second id changes
    // nothing.
    const int32_t objectId = int32_t(in.u24());
    if (!in.complete())
        return warnCut("LIFT");
    Player *player = findNetworked<Player>(client, playerId);
    AdvancedLevelObject *object = findNetworked<AdvancedLevelObject>(client, objectId);
    if (player && object)
        player->lift(object);
}

// The message carries no fields; only the local player can be made to throw.
void handleThrowMessage(OrvikClient &client, ByteBuffer &)
{
    if (client.localPlayer)
        client.localPlayer->throwCarried();
}

void handleNpcMoveMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const int32_t id = int32_t(in.u24());
    // Positions are signed 24-bit values; dir is one byte.
    const int32_t x = in.s24();
    const int32_t y = in.s24();
    const int32_t dir = in.u8();
    if (!in.complete())
        return warnCut("NPC_MOVE");
    auto *npc = findNetworked<ScriptableLevelObject>(client, id);
    if (!npc)
        return;
    // A player carrying the NPC throws it from the given spot itself; nothing else is done.
    if (auto *carrier = dynamic_cast<Player *>(npc->carrier())) {
        carrier->throwCarriedFrom(x, y, dir);
        return;
    }
    // Any other carrier just lets go before the NPC is placed and thrown without a thrower.
    if (AdvancedLevelObject *carrier = npc->carrier())
        carrier->setCarriedObject(nullptr);
    npc->setSafeX(x);
    npc->setSafeY(y);
    npc->startThrow(nullptr, npc->getX(), npc->getY(), dir);
}

void handleWarpMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const int32_t id = int32_t(in.u24());
    const std::string levelName = in.str8();
    // Any nonzero byte counts as true.
    const bool keepIfClose = in.u8() != 0;
    const int32_t x = in.s24();
    const int32_t y = in.s24();
    if (!in.complete())
        return warnCut("WARP");
    // Any entity can be warped, not only players and NPCs.
    AbstractLevelEntity *entity = client.findEntityByNetworkId(id);
    if (!entity)
        return;
    if (entity == client.localPlayer && !keepIfClose) {
        // Acknowledged before the warp; the game screen then waits for the
        // loader before it shows the new place.
        sendPositionAck(*client.localPlayer);
        client.setLevelChangePending(true);
    }
    client.warpEntity(entity, HashedString(levelName), x, y, keepIfClose);
}

// The first byte picks the target: a weapon of the local player by u16 index, or an entity by u24
// id; only one of the two is read. Then come the event name, an argument count and, for each
// argument, a u24 length and its bytes.
void handleScriptEventMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const bool toWeapon = in.u8() != 0;
    const int32_t weaponIndex = toWeapon ? int32_t(in.u16()) : 0;
    const int32_t id = toWeapon ? 0 : int32_t(in.u24());
    const std::string event = in.str8();
    const uint32_t argumentCount = in.u8();
    struct Argument {
        const uint8_t *bytes;
        uint32_t length;
    };
    std::vector<Argument> arguments;
    // Stops once the message is cut; the entry pushed for a cut argument holds null but is never
    // used, since the next check returns.
    for (uint32_t i = 0; i < argumentCount && in.complete(); ++i) {
        const uint32_t length = in.u24();
        // Pointers into the message itself: they stay valid only while the reader's buffer does.
        arguments.push_back({in.bytes(length), length});
    }
    if (!in.complete())
        return warnCut("SCRIPT_EVENT");

    AbstractLevelEntity *target = nullptr;
    if (!toWeapon)
        target = client.findEntityByNetworkId(id);
    else if (client.localPlayer)
        target = client.localPlayer->getWeapon(weaponIndex);
    // A null target casts to null, so a missing entity or weapon ends here too.
    auto *npc = dynamic_cast<ScriptableLevelObject *>(target);
    if (!npc || !npc->npcClass())
        return;

    // Every argument is rebuilt before any script runs, so one bad argument drops the whole event.
    std::vector<ScriptValue> values;
    for (const Argument &argument : arguments) {
        ScriptValue value;
        if (!unserializeValue(client, argument.bytes, argument.length, value)) {
            std::fprintf(stderr,
                         "Warning: SCRIPT_EVENT message: argument %zu of %s is not a serialized value; ignored\n",
                         values.size() + 1, printableName(event).c_str());
            return;
        }
        values.push_back(std::move(value));
    }
    // Raw variables borrowed from values, which outlive both calls.
    std::vector<vez_Variable> args;
    for (const ScriptValue &value : values)
        args.push_back(value.get());
    const ScriptValue name = makeString(client.scriptEngine(), event);
    npc->callFunctionByValue(ClassSide::Client, name.get(), args);
    // With local authority the server side of the class hears the event too, after the client
    // side.
    if (client.hasLocalAuthority())
        npc->callFunctionByValue(ClassSide::Server, name.get(), args);
}

void handlePlaySoundMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const int32_t id = int32_t(in.u24());
    const std::string sound = in.str8();
    if (!in.complete())
        return warnCut("PLAY_SOUND");
    // The sound plays at the entity's level and position at the time of the message.
    if (AbstractLevelEntity *entity = client.findEntityByNetworkId(id))
        client.playSoundByName(HashedString(sound), entity->getLevel(), entity->getX(), entity->getY());
}

// Unlike the other handlers, this one keeps what arrived whole: with a count of 3 and the third
// name cut, the warning says 2 of 3 and the first two flags are set.
void handleFlagListMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const uint32_t count = in.u16();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = in.str16();
        if (!in.complete())
            break;
        names.push_back(std::move(name));
    }
    if (!in.complete())
        std::fprintf(stderr, "Warning: FLAG_LIST message: cut short after %zu of %u flags; the rest are dropped\n",
                     names.size(), count);
    // Without a local player the names are read but dropped.
    Player *player = client.localPlayer;
    if (!player)
        return;
    for (const std::string &name : names)
        player->setFlag(hashBytes(name.data(), name.size()), name);
}

void handleFlagMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const bool set = in.u8() != 0;
    const std::string name = in.str16();
    if (!in.complete())
        return warnCut("FLAG");
    Player *player = client.localPlayer;
    if (!player)
        return;
    if (set)
        player->setFlag(hashBytes(name.data(), name.size()), name);
    else
        player->unsetFlag(hashBytes(name.data(), name.size()));
}

void handleObjectTableValueMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const int32_t id = int32_t(in.u24());
    const std::string key = in.str8();
    if (!in.complete())
        return warnCut("OBJECT_TABLE_VALUE");
    AdvancedLevelObject *object = findNetworked<AdvancedLevelObject>(client, id);
    // A missing object and an object without a client table both end here.
    UserTable *table = object ? object->getClientTable() : nullptr;
    ScriptValue value;
    // restValue comes last, so no value is rebuilt for a missing table.
    if (!table || !restValue(client, in, value, "OBJECT_TABLE_VALUE"))
        return;
    // Not silent: the table's callback hears of the change.
    table->setByName(client.scriptEngine(), key, value.get(), false);
}

void handleNpcVariableMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const int32_t id = int32_t(in.u24());
    const std::string name = in.str8();
    if (!in.complete())
        return warnCut("NPC_VARIABLE");
    // NPCs are looked up through their own id lookup, not the general entity lookup.
    auto *npc = dynamic_cast<ScriptableLevelObject *>(client.findNpcByNetworkId(id));
    ScriptValue value;
    // The NPC's variables must already be a script object to take a named property.
    if (!npc || npc->clientVars().type != VT_OBJECT || !restValue(client, in, value, "NPC_VARIABLE"))
        return;
    vez_SetPropertyByName(client.scriptEngine(), &npc->clientVars(), name.c_str(), &value.get());
}

void handleServerTableValueMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const std::string key = in.str8();
    if (!in.complete())
        return warnCut("SERVER_TABLE_VALUE");
    ScriptValue value;
    // The server table always exists, so only the value can make this fail.
    if (restValue(client, in, value, "SERVER_TABLE_VALUE"))
        client.serverTable().setByName(client.scriptEngine(), key, value.get(), false);
}

}  // namespace OrvikOnline
