// The local player: its ganis per action, its per-tick movement and level
// links, its level requests and the messages it sends.
#include "engine/player/player_client.h"

#include "core/util/key_constants.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/level/level_world.h"
#include "engine/netprops/client_message_type.h"
#include "engine/netprops/property_codec.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player_messages.h"
#include "engine/world/link_following.h"
#include "vezudozu/types/vez_array.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace OrvikOnline {

namespace {

OrvikEngine &engine()
{
    // Assumes a current engine exists; every helper below reaches the engine through this
    // dereference.
    return *OrvikEngine::current();
}

vez_Context *scripts()
{
    return engine().scriptEngine();
}

double sign(double v)
{
    // Gives -1, 0 or 1. NaN compares false both ways, so it gives 0.
    return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0;
}

// Coordinates the wire and the grids can take.
double heldCoordinate(double v)
{
    return std::clamp(v, -AdvancedLevelObject::kMaxCoordinate, AdvancedLevelObject::kMaxCoordinate);
}

}  // namespace

PlayerClient::PlayerClient(Connection *connection, double x, double y) : PlayerClientServer(connection, x, y)
{
    // The starting hearts are a real-valued stat and the full hearts an integer one.
    setStatReal(STAT_HASH_HEARTS, kStartHearts);
    setStatInt(STAT_HASH_FULLHEARTS, kStartFullHearts);
    vez_Context *C = scripts();
    // The default gani names are pushed first, and the array is then created with their count, so
    // the order of `defaultActionAnis` is the order of the actions.
    for (const char *gani : defaultActionAnis)
        vez_PushCString(C, gani);
    vez_Variable anis = vez_MakeNull();
    vez_CreateArray(C, &anis, int32_t(std::size(defaultActionAnis)));
    m_anis = ScriptValue::adopt(C, anis);
}

PlayerClient::~PlayerClient()
{
    // The destructor body runs before the base destructors, so the script array is released while
    // the player is still whole.
    m_anis.reset();
    m_requestedLevels.clear();
}

void PlayerClient::setAnis(const vez_Variable &array)
{
    // Both sides must be arrays. Any other value, or a lost `anis`, leaves the ganis unchanged.
    if (!vez_IsArrayVar(array) || !vez_IsArrayVar(m_anis.get()))
        return;
    vez_Context *C = scripts();
    // The items are held first: the new array may be `anis` itself.
    const vez_ArrayData *source = vez_GetArrayData(array.u.o);
    std::vector<ScriptValue> items;
    items.reserve(size_t(source->size));
    for (int32_t i = 0; i < source->size; ++i)
        items.emplace_back(C, source->items[i]);
    // The items are cleared and then appended at the current size one by one, so the new order
    // matches `array`.
    vez_ArrayData *target = vez_GetArrayData(m_anis.get().u.o);
    vez_ArrayClear(C, target);
    for (const ScriptValue &item : items)
        vez_ArrayInsertValue(C, target, target->size, &item.get());
}

bool PlayerClient::applyActionAni(int32_t action)
{
    if (!vez_IsArrayVar(m_anis.get()))
        return false;
    const vez_ArrayData *anis = vez_GetArrayData(m_anis.get().u.o);
    // A negative or too-large action is refused. For example, action 5 with four ganis gives
    // false.
    if (action < 0 || action >= anis->size)
        return false;
    const vez_Variable &item = anis->items[action];
    // A non-string item keeps the current gani.
    if (item.type != VT_STRING)
        return false;
    // The string is built from its byte length rather than by scanning for a terminator.
    setAni(HashedString(std::string(vez_StringBytes(item.u.s), item.u.s->length)));
    return true;
}

bool PlayerClient::changeAction(int32_t action, bool markAction)
{
    // Repeating the current action marks nothing, so neither the gani nor the action is sent
    // again.
    if (action == getAction())
        return false;
    // The gani is applied before the action is stored, and it is marked only when a string gani
    // was found.
    if (applyActionAni(action))
        markChanged(NETPROP_GANI, false);
    storeAction(action);
    if (markAction)
        markChanged(NETPROP_ACTION, false);
    // These go through the overrides below, which mark the player moved only if a speed was
    // non-zero.
    if (action == ACTION_DIE) {
        setHSpeed(0);
        setVSpeed(0);
    }
    return true;
}

bool PlayerClient::setAction(int32_t action)
{
    return changeAction(action, true);
}

bool PlayerClient::readProperty(int32_t id, ByteBuffer &buffer)
{
    if (id != NETPROP_ACTION)
        return PlayerClientServer::readProperty(id, buffer);
    // The byte is read as signed, so 255 becomes -1. The received action is not marked, so it is
    // not sent back as a change.
    changeAction(int8_t(takeU8(buffer)), false);
    return true;
}

bool PlayerClient::setHSpeed(double v)
{
    // Setting the speed it already has returns false without marking the player moved.
    if (!std::isfinite(v) || v == hspeed())
        return false;
    setStatusFlags(PLAYER_STATUS_MOVED);
    return PlayerClientServer::setHSpeed(v);
}

bool PlayerClient::setVSpeed(double v)
{
    if (!std::isfinite(v) || v == vspeed())
        return false;
    setStatusFlags(PLAYER_STATUS_MOVED);
    return PlayerClientServer::setVSpeed(v);
}

bool PlayerClient::update(double dt)
{
    Level *level = getLevel();
    // Without a level, the tick does nothing and reports false.
    if (!level)
        return false;
    // The start position catches movement from any source: the tween, collision, touch or tick
    // handlers.
    const double x0 = getX(), y0 = getY();
    const bool tweened = updateTween(dt);
    const bool unblocked = (movementFlags() & MOVEMENT_FLAG_NO_BLOCKING) != 0;
    // A running tween replaces gravity and movement for this tick.
    if (!tweened) {
        // For example, vspeed 2, gravity 10 and dt 0.1 give 3, unless the terminal velocity is
        // lower.
        if (gravity() != 0)
            setVSpeed(std::min(vspeed() + gravity() * dt, terminalVelocity()));
        if (unblocked)
            moveWithoutBlocking(dt);
        else
            moveWithCollision(dt, hspeed(), vspeed(), (movementFlags() & MOVEMENT_FLAG_SLIDING) != 0);
    }
    touchObjects(dt);
    runTickHandlers(dt);
    // Knock-back runs only for untweened, blocking movement.
    if (!tweened && !unblocked)
        updateHurt(dt, true);
    if (getX() != x0 || getY() != y0)
        setStatusFlags(PLAYER_STATUS_MOVED);
    // The flag is cleared first. Crossing into a neighbouring level skips both the grid update and
    // the link following.
    if (hasFlags(ENTITY_MOVED)) {
        clearFlags(ENTITY_MOVED);
        if (!crossIntoNeighbour()) {
            updateGridPlace();
            followLinks();
        }
    }
    updateTimers(dt);
    updateCarriedPlacement(dt);
    // The tile is sampled at x+16 and at y+18 rounded down to the 16-pixel grid. For example, y=30
    // gives floor(48/16)*16 = 48.
    setUnderTile(getTileCellAt(layer(), getX() + 16, std::floor((getY() + 18) / 16) * 16));
    // This sends reliably (`false` means not unreliable), on every tick that has pending
    // properties.
    if (!changedProperties().empty())
        sendPacket(*makePlayerPropsMessage(*this), false);
    return true;
}

void PlayerClient::moveWithoutBlocking(double dt)
{
    if (hspeed() == 0 && vspeed() == 0)
        return;
    const Rectangle bounds = getLevel()->getBounds();
    // A player wider than the bounds keeps to their left (top) side.
    const double right = std::max(bounds.getX(), bounds.getX() + bounds.getWidth() - getWidth());
    const double bottom = std::max(bounds.getY(), bounds.getY() + bounds.getHeight() - getHeight());
    // Example: bounds x=0, width 64 and player width 32 give right=32, so x stays within [0, 32].
    const double x = std::clamp(getX() + hspeed() * dt, bounds.getX(), right);
    const double y = std::clamp(getY() + vspeed() * dt, bounds.getY(), bottom);
    // A non-finite result leaves that axis where it was.
    if (std::isfinite(x))
        setX(heldCoordinate(x));
    if (std::isfinite(y))
        setY(heldCoordinate(y));
}

void PlayerClient::followLinks()
{
    // Online the server moves the player across links.
    if (!engine().hasLocalAuthority() || hasFlags(ENTITY_REMOVED))
        return;
    // The signs of the speeds give the direction the link check looks in.
    followLevelLink(engine(), *this, sign(hspeed()), sign(vspeed()));
}

bool PlayerClient::updateHurt(double dt, bool)
{
    // The `collide` argument is ignored. A frozen player's knock-back runs without collision
    // pushing.
    if (!PlayerClientServer::updateHurt(dt, !isFrozen()))
        return false;
    setStatusFlags(PLAYER_STATUS_MOVED);
    return true;
}

void PlayerClient::onEnterLevel()
{
    PlayerClientServer::onEnterLevel();
    Level *level = getLevel();
    LevelWorld *world = level ? level->overworld() : nullptr;
    if (!world)
        return;
    std::unordered_set<Level *> inRange;
    // Collecting into a set asks for each level in range once, even when it covers several grid
    // cells.
    world->levelGrid().queryIntoSet(getRangeRect(), true, inRange, nullptr, 0);
    for (Level *near : inRange)
        requestLevel(near);
}

void PlayerClient::requestLevel(Level *level)
{
    // Duplicate entries are refused because `insert` reports no insertion, so each level gets at
    // most one message.
    if (!level || !m_requestedLevels.insert(level).second)
        return;
    std::unique_ptr<ByteBuffer> message = makePacket(CLIENT_PACKET_REQUEST_LEVEL);
    writeStr8(*message, level->name().text());
    sendPacket(*message, false);
}

void PlayerClient::sendCycleReport()
{
    if (!connection())
        return;
    // Movement goes unreliably, since a newer position supersedes a lost one.
    if (statusFlags() & PLAYER_STATUS_MOVED)
        sendPacket(*makePlayerMoveMessage(*this), true);
    // Properties go reliably: a chat line, an action or a changed look
    // sent once and lost would never reach the other players.
    if (!changedProperties().empty())
        sendPacket(*makePlayerPropsMessage(*this), false);
}

bool PlayerClient::throwCarriedFrom(double x, double y, int32_t dir)
{
    // Only a throw that the base carried out is reported.
    if (!PlayerClientServer::throwCarriedFrom(x, y, dir))
        return false;
    std::unique_ptr<ByteBuffer> message = makePacket(CLIENT_PACKET_THROW);
    // Each coordinate is clamped, converted at scale 1 and written as 24-bit little-endian. The
    // direction takes one byte.
    writeU24LE(*message, uint32_t(toWireInteger(heldCoordinate(x), 1)));
    writeU24LE(*message, uint32_t(toWireInteger(heldCoordinate(y), 1)));
    writeU8(*message, uint32_t(dir));
    sendPacket(*message, true);
    return true;
}

void PlayerClient::setChat(const std::string &text)
{
    PlayerClientServer::setChat(text);
    markChanged(NETPROP_CHAT, false);
}

void PlayerClient::fireWeapon(int32_t index)
{
    // The message is sent for any index before the local fire, which does nothing outside the
    // list.
    std::unique_ptr<ByteBuffer> message = makePacket(CLIENT_PACKET_FIRE_WEAPON);
    writeU8(*message, uint32_t(getDir()));
    writeU16LE(*message, uint32_t(index));
    sendPacket(*message, false);
    PlayerClientServer::fireWeapon(index);
}

bool PlayerClient::onWasHit(const IRectangle &hit, AbstractLevelEntity *, double)
{
    // Online, the hit neither pushes nor hurts here.
    if (!engine().hasLocalAuthority())
        return false;
    // The push comes from the hit's centre. For example, a hit at (10, 20) of size 8x4 pushes from
    // (14, 22).
    hurtFrom(hit.getX() + hit.getWidth() * 0.5, hit.getY() + hit.getHeight() * 0.5, 1);
    return true;
}

void PlayerClient::updateAni(double dt)
{
    PlayerClientServer::updateAni(dt);
    // Empty weapon slots are skipped.
    for (int32_t i = 0; i < getWeaponCount(); ++i)
        if (ScriptableLevelObject *weapon = getWeapon(i))
            weapon->updateAni(dt);
}

}  // namespace OrvikOnline
