// The player's actions: jump over a ledge, grab, lift and carry, throw, the
// sword slash with its hits, pull, push an object one tile, touching what
// the player walks into, and the player's reaction to a hit. They run for
// every player; those the server must learn about send a client message
// when the player is the local one (through sendPacket, which only the
// local player's class fills in).
#include "engine/player/player.h"

#include "core/util/byte_buffer.h"
#include "core/util/key_constants.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/netprops/client_message_type.h"
#include "engine/netprops/property_codec.h"
#include "engine/tiles/tile_cell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace OrvikOnline {

namespace {

// Timer names shared by every player. __blockPelt and _hitTarget are set on the player;
// _blockSlays is set on a slashed target.
const HashedString kBlockPeltTimer("__blockPelt");
const HashedString kBlockSlaysTimer("_blockSlays");
const HashedString kHitTargetTimer("_hitTarget");

// These constants fix the timings: a jump lasts 90 / 15 = 6 units of dt, and the lift arc turns 90
// degrees at 20 per unit, 4.5 units.
constexpr double kJumpHeight = 90.0;
constexpr double kJumpFall = 15.0;
constexpr double kLiftAngle = 90.0;
constexpr double kLiftTurn = 20.0;
constexpr uint32_t kLiftFreezeMs = 200;
constexpr uint32_t kSlashFreezeMs = 275;
constexpr uint32_t kThrowFreezeMs = 50;
constexpr int32_t kBlockPeltMs = 500;
constexpr int32_t kBlockSlaysMs = 100;
constexpr int32_t kHitTargetMs = 300;
constexpr int32_t kTouchMs = 100;
// The push distance in pixels, one 16 px tile.
constexpr double kPushTiles = 16.0;

// Tile-type masks: the jump tile; what blocks an entity (walls, throw-
// through tiles, ledges, bed heads); every type but the empty one (a pushed
// object needs bare floor).
constexpr uint32_t kJumpTileMask = 1u << TILE_TYPE_JUMP;
constexpr uint32_t kLandingTileMask = AdvancedLevelObject::kDefaultTileMask;
constexpr uint32_t kPushTileMask = 0xFFFFFFFE;

struct Offset {
    double dx;
    double dy;
};

// Where a jump ends, relative to where it started.
Offset jumpDisplacement(int32_t dir)
{
    // Up and sideways jumps cover 80 px. The down jump covers 112 px, and the sideways jumps also
    // drop 32 px. Any other direction gives no movement.
    switch (dir) {
    case 0:
        return {0, -80};
    case 1:
        return {-80, 32};
    case 2:
        return {0, 112};
    case 3:
        return {80, 32};
    default:
        return {0, 0};
    }
}

// The unit step of the facing direction, used by pushing. Other directions give zero, so the push
// then tests the object's own place.
Offset directionVector(int32_t dir)
{
    switch (dir) {
    case 0:
        return {0, -1};
    case 1:
        return {-1, 0};
    case 2:
        return {0, 1};
    case 3:
        return {1, 0};
    default:
        return {0, 0};
    }
}

// Undoes the cast in entitiesIn: the spatial queries carry the player pointer as a uint64 user
// value.
Player *asPlayer(uint64_t userData)
{
    return reinterpret_cast<Player *>(userData);
}

AdvancedLevelObject *asAdvanced(AbstractLevelEntity *entity)
{
    return entity->isAdvancedObject() ? static_cast<AdvancedLevelObject *>(entity) : nullptr;
}

// A power of 0 never allows; -1 always; any other up to the glove power.
bool powerAllows(int32_t power, const Player &player)
{
    // With glove power 2, a power of 1 or 2 allows, 3 refuses, 0 refuses and -1 allows.
    return power != 0 && (power == -1 || power <= player.getStatInt(STAT_HASH_GLOVEPOWER));
}

bool grabTargetFilter(AbstractLevelEntity *candidate, uint64_t userData)
{
    Player *player = asPlayer(userData);
    AdvancedLevelObject *object = asAdvanced(candidate);
    // A grab target must be another advanced object that blocks, is not already carried and is
    // light enough for the gloves.
    return candidate != player && object && candidate->isBlocking() && !object->carrier() &&
           powerAllows(candidate->getCarryPower(), *player);
}

bool pushTargetFilter(AbstractLevelEntity *candidate, uint64_t userData)
{
    Player *player = asPlayer(userData);
    // Like the grab filter, but it uses the push power and ignores whether the candidate is
    // carried.
    return candidate != player && candidate->isAdvancedObject() && candidate->isBlocking() &&
           powerAllows(candidate->getPushPower(), *player);
}

bool slashTargetFilter(AbstractLevelEntity *candidate, uint64_t userData)
{
    // Any visible advanced object other than the player can be slashed.
    return candidate != asPlayer(userData) && candidate->isAdvancedObject() && candidate->isVisible();
}

bool touchTargetFilter(AbstractLevelEntity *candidate, uint64_t userData)
{
    // Only entities that listen for the PLAYER_TOUCHES_ME event are touched.
    return candidate != asPlayer(userData) && candidate->hasEventMask(SCRIPT_EVENT_ON_PLAYER_TOUCHES_ME);
}

std::vector<AbstractLevelEntity *> entitiesIn(Level &level, const Rectangle &area,
                                              IEntitySpatialMap<AbstractLevelEntity>::Filter filter,
                                              const Player *player)
{
    // A level without an entity grid gives an empty list, which every caller treats as nothing
    // there.
    std::vector<AbstractLevelEntity *> found;
    if (EntitySpatialGrid<AbstractLevelEntity> *grid = level.entityGrid())
        grid->queryIntoList(area, true, found, filter, reinterpret_cast<uint64_t>(player));
    return found;
}

bool tileBlocks(const Level &level, int32_t layer, const Rectangle &area, uint32_t mask)
{
    CollisionQuery query;
    query.layer = layer;
    query.area = area;
    return level.testTileCollision(query, mask);
}

bool entityBlocks(Level &level, int32_t layer, const Rectangle &area, const AbstractLevelEntity *mover)
{
    CollisionQuery query;
    query.layer = layer;
    query.area = area;
    // The mover is passed as the filter's user value: jump passes the player, and pushObjectAhead
    // passes the pushed object.
    return level.findEntityInRect(query, blocksMoverFilter, reinterpret_cast<uint64_t>(mover));
}

}  // namespace

Rectangle Player::getFrontEdge() const
{
    const double x = getX(), y = getY();
    const int32_t w = getWidth(), h = getHeight();
    // A one-pixel strip just outside the box. For a 32 px player at (100, 100) facing right, it is
    // at x 132, y 100, 1 by 32.
    switch (getDir()) {
    case 0:
        return Rectangle(x, y - 1, w, 1);
    case 1:
        return Rectangle(x - 1, y, 1, h);
    case 2:
        return Rectangle(x, y + h, w, 1);
    case 3:
        return Rectangle(x + w, y, 1, h);
    default:
        return Rectangle(0, 0, 0, 0);
    }
}

bool Player::jump()
{
    Level *level = getLevel();
    if (!level)
        return false;
    // Jump tiles and landings are always those of the ground layer.
    if (!tileBlocks(*level, 0, getFrontEdge(), kJumpTileMask))
        return false;
    // The front edge must touch a jump tile. The landing box is the player's box moved by
    // jumpDisplacement, and it must be free of blocking entities and blocking ground tiles.
    const int32_t dir = getDir();
    const Offset jump = jumpDisplacement(dir);
    const Rectangle landing(getX() + jump.dx, getY() + jump.dy, getWidth(), getHeight());
    if (entityBlocks(*level, 0, landing, this) || tileBlocks(*level, 0, landing, kLandingTileMask))
        return false;
    // Speeds are zeroed, so the flight is driven only by updateJump from the recorded start point.
    setHSpeed(0);
    setVSpeed(0);
    setAction(ACTION_JUMP);
    startJumpState(kJumpHeight, dir, getX(), getY());
    addTickHandler(&Player::updateJump);
    return true;
}

void Player::updateJump(double dt)
{
    // The handler takes itself off once the height is zero, one tick after landing; onLeaveLevel
    // ends a jump the same way by zeroing the height.
    if (!(m_jumpHeight > 0)) {
        removeTickHandler(&Player::updateJump);
        return;
    }
    // The position is interpolated from the start, not stepped. With dt 1 the height goes 90, 75,
    // and so on down to 0, and progress goes 1/6, 2/6 up to 1, so a down jump ends exactly 112 px
    // lower.
    m_jumpHeight = std::max(0.0, m_jumpHeight - kJumpFall * dt);
    const double progress = (kJumpHeight - m_jumpHeight) / kJumpHeight;
    const Offset jump = jumpDisplacement(m_jumpDir);
    setX(m_jumpStartX + progress * jump.dx);
    setY(m_jumpStartY + progress * jump.dy);
    // Only the local player flags its movement to be sent.
    if (m_statusFlags & PLAYER_STATUS_LOCAL)
        m_statusFlags |= PLAYER_STATUS_MOVED;
}

bool Player::grab()
{
    Level *level = getLevel();
    // A swimming player cannot grab. Otherwise a carried object is thrown first, even if the grab
    // then finds nothing.
    if (!level || m_action == ACTION_SWIM)
        return false;
    if (carried())
        throwCarried();
    const Rectangle edge = getFrontEdge();
    // An entity or a blocking tile must be on the front edge; otherwise there is nothing to hold
    // on to.
    if (!entityBlocks(*level, layer(), edge, this) && !tileBlocks(*level, layer(), edge, kLandingTileMask))
        return false;

    // A strip 16 px wide in the middle of the facing side. Facing up it is
    // a square reaching 15 px into the player's own box.
    const double x = getX(), y = getY();
    const int32_t w = getWidth(), h = getHeight();
    Rectangle strip(0, 0, 0, 0);
    switch (getDir()) {
    case 0:
        strip = Rectangle(x + 8, y - 1, 16, 16);
        break;
    case 1:
        strip = Rectangle(x - 1, y + 8, 1, 16);
        break;
    case 2:
        strip = Rectangle(x + 8, y + h, 16, 1);
        break;
    case 3:
        strip = Rectangle(x + w, y + 8, 1, 16);
        break;
    default:
        break;
    }
    // Only the first grabbable object found is lifted. Against a wall or an object it cannot lift,
    // the player takes the grab pose and stops.
    const std::vector<AbstractLevelEntity *> found = entitiesIn(*level, strip, grabTargetFilter, this);
    if (!found.empty()) {
        lift(static_cast<AdvancedLevelObject *>(found.front()));
    } else {
        setAction(ACTION_GRAB);
        setHSpeed(0);
        setVSpeed(0);
    }
    return true;
}

void Player::lift(AdvancedLevelObject *object)
{
    // A removed object has had its links cut and is deleted after the tick:
    // carrying it would leave the carrier holding a deleted object.
    if (!object || object->hasFlags(ENTITY_REMOVED))
        return;
    // Nor is the player itself, or an object that carries it (directly or
    // further up): that would close a carrying cycle.
    for (const AdvancedLevelObject *up = this; up; up = up->carrier())
        if (up == object)
            return;
    // Lifting a new object throws the old one from where it is.
    if (carried())
        throwCarried();
    setHSpeed(0);
    setVSpeed(0);
    setAction(ACTION_LIFT);
    // The 200 ms freeze and the 90 degree angle start the arc that updateCarriedPlacement turns
    // down to 0.
    freeze(kLiftFreezeMs);
    m_liftAngle = kLiftAngle;
    setCarriedObject(object);
    if (object->getKind() == ENTITY_KIND_NPC)
        object->onWasGrabbed(this);
    // Only the local player reports a lift, and only for networked objects, as a 24-bit
    // little-endian network id.
    if ((m_statusFlags & PLAYER_STATUS_LOCAL) && object->isNetworked()) {
        std::unique_ptr<ByteBuffer> message = makePacket(CLIENT_PACKET_LIFT);
        writeU24LE(*message, uint32_t(object->getNetworkId()));
        sendPacket(*message, false);
    }
}

void Player::updateCarriedPlacement(double dt)
{
    AdvancedLevelObject *object = carried();
    if (!object)
        return;
    Rectangle head;
    // Without a head placement from the gani the object is not moved, but its grid place is still
    // refreshed.
    const bool hasHead = m_ani.getHeadPlacement(getDir(), head);
    const double x = getX(), y = getY();
    const double halfWidth = object->getWidth() / 2;
    if (m_liftAngle > 0) {
        // The arc ends where the resting placement starts. Facing right at angle 90 the object is
        // 32 px ahead and 16 px lower; at 0, across is 0 and up is -16, which the +16 cancels,
        // giving the resting y below.
        m_liftAngle = std::max(0.0, m_liftAngle - kLiftTurn * dt);
        if (hasHead) {
            constexpr float kRadians = 3.14159265358979f / 180.0f;
            const float a = float(m_liftAngle);
            const float e = (90.0f - a) * kRadians;
            double across = 0, up = 0;
            switch (getDir()) {
            case 3:
                across = std::cos(e) * 32.0f;
                up = 16.0f - std::sin(e) * 32.0f;
                break;
            case 1:
                // Facing left mirrors the right arc: at angle 90, cos(180) puts the object 32 px
                // behind x, and at 0, cos(270) gives 0.
                across = std::cos((270.0f - a) * kRadians) * 32.0f;
                up = 16.0f - std::sin(e) * 32.0f;
                break;
            case 2:
                up = 32.0f - std::sin(e) * 48.0f;
                break;
            case 0:
                up = -std::sin(a * kRadians) * 4.0f - 16.0f;
                break;
            default:
                // No arc for other directions: the object goes straight
                // onto the head.
                up = -16.0;
                break;
            }
            object->setX(x + across + 16 - halfWidth);
            object->setY(y + up + head.getY() - object->getHeight() + 16);
        }
    } else if (hasHead) {
        // At rest the object is centred on the 32 px player, with its bottom on the head's y.
        object->setX(x + 16 - halfWidth);
        object->setY(y + head.getY() - object->getHeight());
    }
    object->updateGridPlace();
}

bool Player::throwCarriedFrom(double x, double y, int32_t dir)
{
    AdvancedLevelObject *object = carried();
    // Without a carried object or a level, nothing changes and false is returned.
    if (!object || !getLevel())
        return false;
    // Releasing stamps the change of the carried object (not sent).
    setCarriedObject(nullptr);
    m_liftAngle = 0;
    // Script coordinates: NaN keeps the object where it is, the rest stays
    // within what the wire carries.
    object->setSafeX(x);
    object->setSafeY(y);
    object->updateGridPlace();
    // The thrower starts __blockPelt for 500 ms. Only an NPC is given a throw flight, from its new
    // position; any other object stays where it was set.
    setTimer(kBlockPeltTimer, kBlockPeltMs);
    if (object->getKind() == ENTITY_KIND_NPC)
        object->startThrow(this, object->getX(), object->getY(), dir);
    setHSpeed(0);
    setVSpeed(0);
    freeze(kThrowFreezeMs);
    return true;
}

void Player::throwCarried()
{
    // Throws in place, from the object's own position in the player's direction.
    if (AdvancedLevelObject *object = carried())
        throwCarriedFrom(object->getX(), object->getY(), getDir());
}

void Player::slay()
{
    // A frozen player cannot start a slash, and that includes one still in the 275 ms freeze of
    // the last slash.
    if (isFrozen() || m_action == ACTION_SWIM)
        return;
    if (carried())
        throwCarried();
    setHSpeed(0);
    setVSpeed(0);
    // Clearing _hitTarget lets the new slash hit at once, even if the last one hit within 300 ms.
    removeTimer(kHitTargetTimer);
    setAction(ACTION_SLICE);
    addTickHandler(&Player::updateSlash);
    freeze(kSlashFreezeMs);
    // Only the local player sends the sword message.
    if (m_statusFlags & PLAYER_STATUS_LOCAL)
        sendPacket(*makePacket(CLIENT_PACKET_SWORD), true);
}

bool Player::getSlashRect(Rectangle &out) const
{
    const double x = getX(), y = getY();
    double left, top;
    int32_t width, height;
    switch (getDir()) {
    case 0:
        left = x + 8, top = y - 24, width = 20, height = 40;
        break;
    case 1:
        left = x - 24, top = y + 8, width = 40, height = 20;
        break;
    case 2:
        left = x + 8, top = y + 16, width = 20, height = 40;
        break;
    case 3:
        left = x + 16, top = y + 8, width = 40, height = 20;
        break;
    default:
        return false;
    }
    // Left and top snap down to the 16 px grid, and floor also snaps negatives down (-5 becomes
    // -16). Facing right at (37, 50), left 53 becomes 48 and top 58 becomes 48, giving 40 by 20.
    out.set(std::floor(left / 16) * 16, std::floor(top / 16) * 16, width, height);
    return true;
}

void Player::updateSlash(double)
{
    Level *level = getLevel();
    if (!level)
        return;
    // The handler lives as long as the slice action; any other action removes it on its next tick.
    if (m_action != ACTION_SLICE) {
        removeTickHandler(&Player::updateSlash);
        return;
    }
    // After a hit, _hitTarget pauses further hits for 300 ms.
    if (hasTimer(kHitTargetTimer))
        return;
    Rectangle slash;
    if (!getSlashRect(slash))
        return;
    // The stat falls back to 0 here.
    const double power = getStatReal(STAT_HASH_SWORDPOWER, 0);
    for (AbstractLevelEntity *target : entitiesIn(*level, slash, slashTargetFilter, this)) {
        // An earlier target's script may have removed this one.
        if (target->hasFlags(ENTITY_REMOVED) || target->hasTimer(kBlockSlaysTimer))
            continue;
        // Each candidate is marked for 100 ms, so this slash and others skip it in that time. The
        // loop stops at the first target whose onWasHit accepts, so a tick lands at most one
        // accepted hit.
        target->setTimer(kBlockSlaysTimer, kBlockSlaysMs);
        Rectangle hit;
        intersectRectangles(*target, slash, hit);
        if (target->onWasHit(hit, this, power)) {
            setTimer(kHitTargetTimer, kHitTargetMs);
            break;
        }
    }
}

void Player::pull()
{
    // Only a grab becomes a pull; any other action is left as it is.
    if (m_action == ACTION_GRAB)
        setAction(ACTION_PULL);
}

bool Player::pushObjectAhead()
{
    Level *level = getLevel();
    if (!level)
        return false;
    // Only the first pushable object on the front edge is considered.
    const std::vector<AbstractLevelEntity *> found = entitiesIn(*level, getFrontEdge(), pushTargetFilter, this);
    if (found.empty())
        return false;
    auto *object = static_cast<AdvancedLevelObject *>(found.front());
    const Offset step = directionVector(getDir());
    const Rectangle target(object->getX() + kPushTiles * step.dx, object->getY() + kPushTiles * step.dy,
                           object->getWidth(), object->getHeight());
    // The object's box, moved one tile, must be free of entities that block the object and of any
    // non-empty tile.
    if (entityBlocks(*level, layer(), target, object) || tileBlocks(*level, layer(), target, kPushTileMask))
        return false;

    // The message is built for every player, but only the local player's class sends it. It holds
    // a u8 0, the u24 network id, a u8 direction and the u24 x and y.
    std::unique_ptr<ByteBuffer> message = makePacket(CLIENT_PACKET_PUSH);
    writeU8(*message, 0);
    writeU24LE(*message, uint32_t(object->getNetworkId()));
    writeU8(*message, uint32_t(getDir()));
    writeU24LE(*message, uint32_t(toWireInteger(getX(), 1)));
    writeU24LE(*message, uint32_t(toWireInteger(getY(), 1)));
    sendPacket(*message, false);

    // The player and the object tween the same 16 px step, and the object goes onto the engine's
    // wake queue.
    object->startTween(step.dx, step.dy, kPushTiles);
    startTween(step.dx, step.dy, kPushTiles);
    OrvikEngine::current()->wakeEntity(object);
    return true;
}

void Player::touchObjects(double dt)
{
    const double vx = hspeed(), vy = vspeed();
    Level *level = getLevel();
    // A player that is not moving touches nothing.
    if ((vx == 0 && vy == 0) || !level)
        return;
    char name[32];
    // The timer is named after the toucher's local id, so each player has its own 100 ms cooldown
    // per target.
    std::snprintf(name, sizeof name, "__ptouched%i", int(localId()));
    const HashedString timer(name);
    // The area is the box one tick ahead: at speed (2, 0) with dt 1 it is shifted 2 px right.
    const Rectangle ahead(getX() + dt * vx, getY() + dt * vy, getWidth(), getHeight());
    for (AbstractLevelEntity *target : entitiesIn(*level, ahead, touchTargetFilter, this)) {
        if (target->hasFlags(ENTITY_REMOVED))
            continue;
        // An NPC counts only when it is visible or blocking; other kinds always count. The
        // cooldown starts only when the target's handler returns true.
        const bool reachable = target->getKind() != ENTITY_KIND_NPC || target->isVisible() || target->isBlocking();
        if (reachable && !target->hasTimer(timer) && target->onPlayerTouchesMe(this))
            target->setTimer(timer, kTouchMs);
    }
}

bool Player::hurt(double dx, double dy, double power)
{
    // A hit the base class rejects changes nothing; an accepted one also throws what the player
    // carries.
    if (!AdvancedLevelObject::hurt(dx, dy, power))
        return false;
    if (carried())
        throwCarried();
    return true;
}

}  // namespace OrvikOnline
