// The common base of every level object that moves, fights, talks and is
// synchronised over the network: scripted NPCs and players.
//
// It adds to the entity base a network id with the recording of changed
// properties and their wire reader and writer; a box size, direction,
// layer and depth offset; speeds, gravity and movement flags; tweens and
// timed moves; knock-back after a hit; a chat text; named stats; and the
// links to other objects: carrier and carried, throw flights, the objects
// it knows and the levels in its range.
//
// Invariants:
// - a.carried() == b exactly when b.carrier() == a; an object carries at
//   most one object and is carried by at most one, and no object is on its
//   own carrier chain (carrying that would close a cycle is refused).
// - Knowing is kept in both directions (known objects and the objects
//   that know this one), so that an object that goes is forgotten by
//   every object that knew it; a known object is known whatever its time.
// - Positions and sizes that reach a grid are finite and within
//   kMaxCoordinate / kMaxSize: the setters for outside input clamp them.
// The object owns its tween, throw record and levels-in-range set; carrier,
// carried and known objects are plain pointers to registered entities, cut
// by onRemoved before an object goes.
// Main thread only.
#pragma once

#include "core/util/hashed_string.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/netprops/net_property_id.h"
#include "vezudozu/vezudozu.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace OrvikOnline {

class AniInstance;
class ByteBuffer;
class Player;
class UserTable;
struct PropertyEncoding;
struct PropertyValue;

// Marker base of the objects that take part in network ids.
class NetworkEntity {};

enum MovementFlags : int8_t {
    MOVEMENT_FLAG_NO_BLOCKING = 1,
    MOVEMENT_FLAG_SLIDING = 2,
};

// A straight move by (vx, vy) pixels per step unit for `duration` units.
struct TweenRecord {
    double startX = 0;
    double startY = 0;
    double elapsed = 0;
    double vx = 0;
    double vy = 0;
    double duration = 0;
};

enum TimedMoveMode : int32_t {
    TIMED_MOVE_NONE = 0,
    TIMED_MOVE_LINEAR = 1,  // the delta is the whole way to the target
    TIMED_MOVE_SYNCED = 2,  // the delta is a velocity (pixels per step unit)
};

struct TimedMove {
    int32_t mode = TIMED_MOVE_NONE;
    double time = 0;  // step units left
    double targetX = 0;
    double targetY = 0;
    double deltaX = 0;
    double deltaY = 0;
};

// A throw in flight: it rises to height 90 and comes down to 0.
struct ThrownRecord {
    int32_t throwerLocalId = -1;  // -1: no thrower
    double height = 0;
    double dir = 0;  // 0 up, 1 left, 2 down, 3 right
    double startX = 0;
    double startY = 0;
};

// The stat names in use.
namespace Stats {
inline constexpr const char *RUPEES = "rupees";
inline constexpr const char *BOMBS = "bombs";
inline constexpr const char *ARROWS = "arrows";
inline constexpr const char *HEARTS = "hearts";
inline constexpr const char *FULL_HEARTS = "fullHearts";
inline constexpr const char *GLOVE_POWER = "glovePower";
inline constexpr const char *SWORD_POWER = "swordPower";
inline constexpr const char *SHIELD_POWER = "shieldPower";
inline constexpr const char *CARRY_POWER = "carryPower";
inline constexpr const char *PULL_POWER = "pullPower";
inline constexpr const char *PUSH_POWER = "pushPower";
}  // namespace Stats

class AdvancedLevelObject : public AbstractLevelEntity, public NetworkEntity {
public:
    using LevelSet = std::unordered_set<Level *>;

    // Tile types that block a mover until a script changes its mask.
    static constexpr uint32_t kDefaultTileMask = 0x826;
    // Thrown objects are stopped by walls, ledges and bed heads, not by
    // throw-through tiles.
    static constexpr uint32_t kThrowTileMask = 0x822;
    // Positions from outside stay within what the wire's 24 bits can say;
    // sizes within what its 16 bits can.
    static constexpr double kMaxCoordinate = 8388607.0;
    static constexpr int32_t kMaxSize = 65535;
    // Knock-back: 15 px per step unit while the hurt timer runs down from
    // 48 by 7.5 per step unit (6.4 units); no second hurt for 500 ms.
    static constexpr double kHurtTime = 48.0;
    static constexpr double kHurtDecay = 7.5;
    static constexpr double kHurtPushSpeed = 15.0;
    static constexpr int32_t kInvulnerableMs = 500;

    AdvancedLevelObject(Level *level, double x, double y, int32_t width, int32_t height);
    ~AdvancedLevelObject() override;

    // --- Entity base operations ---
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    // Not while carried or in flight; else when solid.
    bool isBlocking() const override;
    bool isAdvancedObject() const override { return true; }
    // Forgotten by every object that knew it, both carrying links cut,
    // every level in range told that it left.
    void onRemoved() override;
    // "_clearChat" empties the chat; any other timer is not handled here.
    bool onTimer(const HashedString &name) override;
    bool isNetworked() const override { return true; }
    void drawLabels(DrawQueue &queue, const IRectangle &view, double x, double y) override;
    // layer + 0.9 + y / 1e6 while carried, else depth offset + layer + y / 1e6.
    double getDrawDepth() const override;
    int32_t getNetworkId() const override { return m_networkId; }
    void setNetworkId(int32_t id) override { m_networkId = id; }

    // --- The object's own virtual operations ---
    // The server-side writers of a scripted object; nothing here.
    virtual void writeSpawnData(AbstractLevelEntity *, ByteBuffer &) {}
    virtual void writeSyncedProperties(AbstractLevelEntity *, ByteBuffer &, double) {}
    virtual void writePropertiesSince(AbstractLevelEntity *, ByteBuffer &, double) {}
    // Replaces any running tween and wakes the object.
    virtual void startTween(double vx, double vy, double duration);
    virtual bool isOwnedByPlayer() const { return false; }
    virtual AniInstance *getAniInstance() = 0;
    virtual void setColour(int32_t, uint32_t) {}
    virtual void applyColours() {}
    // Sends the recorded changes to the players in the levels in range
    // and forgets them.
    virtual void sendChangedProperties();
    // Appends the value of property `id` (no id byte); false, appending
    // nothing, for an id this class does not encode.
    virtual bool writeProperty(int32_t id, ByteBuffer &buffer);
    // Reads and applies the value of property `id` at the read position;
    // false, consuming nothing, for an id this class does not encode.
    virtual bool readProperty(int32_t id, ByteBuffer &buffer);
    // The bytes readProperty takes for the value of `id` that starts at
    // `bytes` (`available` bytes there), read without applying anything:
    // above `available` exactly when the value is cut short (a text's or
    // record's length is told by its length or flag field; such a field
    // that is cut itself counts whole). None for an id this class does not
    // encode. Each class that reads an id answers for it here too.
    virtual std::optional<uint32_t> propertyValueLength(int32_t id, const uint8_t *bytes, uint32_t available) const;
    virtual int32_t getDir() const { return m_dir; }
    virtual void setDir(int32_t dir) { m_dir = dir; }
    // False here: the classes with animations set them.
    virtual bool setAni(const HashedString &) { return false; }
    virtual UserTable *getClientTable() = 0;
    // Carries `object` (null drops what is carried); an object carried by
    // another is taken from it first. False, changing nothing, when the
    // object would end up on its own carrier chain (itself, or one of the
    // objects carrying this one).
    virtual bool setCarriedObject(AdvancedLevelObject *object);
    // Advances the tween; false without level or tween.
    virtual bool updateTween(double dt);
    // Runs the knock-back down (pushing the object when `collide`); false
    // when not hurt.
    virtual bool updateHurt(double dt, bool collide);
    // False when unchanged; else stores the speed and sets ENTITY_MOVED.
    virtual bool setHSpeed(double v);
    virtual bool setVSpeed(double v);
    // Starts a knock-back in the direction (dx, dy); refused while hurt or
    // invulnerable.
    virtual bool hurt(double dx, double dy, double power);
    virtual void setChat(const std::string &text) { m_chat = text; }
    virtual UserTable *getPlayerTable() { return nullptr; }
    // The levels in range, made anew when `recompute` (the levels that come
    // into range and those that leave it are told).
    virtual const LevelSet &updateLevelsInRange(bool recompute);
    // The message to every known player.
    virtual void sendToKnownPlayers(const ByteBuffer &buffer, bool unreliable);
    // Marks the object known now; the previous time of contact, or none on
    // a first contact.
    virtual std::optional<double> markKnown(AdvancedLevelObject *object);
    // A known object's time of contact becomes now; an unknown one stays
    // unknown.
    virtual void touchKnown(AdvancedLevelObject *object);
    // True when the object was known.
    virtual bool forgetKnown(AdvancedLevelObject *object);
    // Its time of contact; 0 when unknown.
    virtual double getKnownTime(AdvancedLevelObject *object) const;
    // A throw landed; nothing here (scripted objects fire their event).
    virtual void onThrowLanded(AbstractLevelEntity *) {}
    virtual void setDepthOffset(double d) { m_depthOffset = d; }
    virtual double getDepthOffset() const { return m_depthOffset; }

    // --- Stats (bool, int or real script values by name hash) ---
    // An int; a real truncated toward zero; a bool as 0 or 1; else 0.
    int64_t getStatInt(uint32_t hash) const;
    // An int or bool converted, a real as it is; else the default.
    double getStatReal(uint32_t hash, double defaultValue) const;
    void setStatInt(uint32_t hash, int64_t value);
    void setStatReal(uint32_t hash, double value);
    const vez_Variable *findStat(uint32_t hash) const;

    // --- Movement ---
    // Moves by (vx, vy) x dt within the level's bounds, stopping at tiles
    // of the mask and blocking entities, sliding around corners when
    // `slide`. True when the full target or a corner was reached.
    bool moveWithCollision(double dt, double vx, double vy, bool slide);
    // Knock-back away from the point (x, y).
    bool hurtFrom(double x, double y, double power);
    void startMoveTo(double time, double targetX, double targetY);
    // Advances the timed move by at most the time it has left; a step of 0
    // moves nothing. A linear move that runs out ends on its target.
    void updateTimedMove(double dt);
    // The tile cell under the point on `layer`, across the levels of a
    // world map; 0 where there is none.
    uint32_t getTileCellAt(int32_t layer, double x, double y) const;
    // Moves the object into the world-map neighbour it now stands on; true
    // when it changed level.
    bool crossIntoNeighbour();
    // Re-buckets the object in the entity grid it belongs to (not when
    // removed).
    void updateGridPlace();
    // Positions and sizes from outside (the wire, scripts): NaN keeps the
    // current value, the rest is held within kMaxCoordinate / kMaxSize.
    bool setSafeX(double x);
    bool setSafeY(double y);
    void setSize(int32_t width, int32_t height);

    // --- Carrying, throwing, range ---
    // Flies from (x, y) in direction `dir`; thrower may be null.
    void startThrow(AbstractLevelEntity *thrower, double x, double y, double dir);
    void updateThrown(double dt);
    // The level grown by 1500 px left and right and 1000 px up and down;
    // without a level, the object's own box.
    Rectangle getRangeRect() const;

    // --- Change recording ---
    // The property goes into the next property message (`stamp`: its
    // change time is stamped when sent); wakes the object.
    void markChanged(int32_t id, bool stamp = true);
    // Stamps the change time without sending.
    void stampChange(int32_t id);

    // --- State ---
    AdvancedLevelObject *carrier() const { return m_carrier; }
    AdvancedLevelObject *carried() const { return m_carried; }
    const ThrownRecord *thrown() const { return m_thrown.get(); }
    const TweenRecord *tween() const { return m_tween.get(); }
    TimedMove &timedMove() { return m_timedMove; }
    const LevelSet *levelsInRange() const { return m_levelsInRange.get(); }
    const std::unordered_map<AdvancedLevelObject *, double> &knownObjects() const { return m_knownObjects; }
    const std::map<int32_t, bool> &changedProperties() const { return m_changedProperties; }
    void clearChangedProperties() { m_changedProperties.clear(); }
    const std::map<int32_t, double> &changeTimes() const { return m_changeTimes; }
    double lastChangeTime() const { return m_lastChangeTime; }
    const std::string &chat() const { return m_chat; }
    double hspeed() const { return m_hspeed; }
    double vspeed() const { return m_vspeed; }
    double hurtTimer() const { return m_hurtTimer; }
    double pushX() const { return m_pushX; }
    double pushY() const { return m_pushY; }
    double gravity() const { return m_gravity; }
    void setGravity(double g) { m_gravity = g; }
    double terminalVelocity() const { return m_terminalVelocity; }
    void setTerminalVelocity(double v) { m_terminalVelocity = v; }
    int8_t movementFlags() const { return m_movementFlags; }
    void setMovementFlags(int8_t flags) { m_movementFlags = flags; }
    int32_t layer() const { return m_layer; }
    void setLayer(int32_t layer) { m_layer = layer; }
    uint32_t tileMask() const { return m_tileMask; }
    void setTileMask(uint32_t mask) { m_tileMask = mask; }

private:
    void wake();
    double gameCycles() const;
    // The property's value as the base holds it, and applying a read one.
    void getBaseProperty(const PropertyEncoding &encoding, PropertyValue &value);
    void applyBaseProperty(const PropertyEncoding &encoding, const PropertyValue &value);
    void readClientTable(const std::string &serialized);
    bool isOnCarrierChainOf(const AdvancedLevelObject *object) const;
    void setCarrier(AdvancedLevelObject *carrier);
    void setLevelsInRange(LevelSet levels);
    // Blocking test of one probe box: tiles of the mask first, then the
    // candidates; the obstacle's rectangle when it is not free.
    bool probeFree(const std::vector<AbstractLevelEntity *> &candidates, const Rectangle &box,
                   Rectangle &obstacle) const;
    void land(AbstractLevelEntity *thrower);

    int32_t m_networkId = 0;
    double m_lastChangeTime = 0;
    std::map<int32_t, bool> m_changedProperties;
    std::map<int32_t, double> m_changeTimes;
    std::unordered_map<uint32_t, vez_Variable> m_stats;  // bool, int or real values only
    std::unique_ptr<TweenRecord> m_tween;
    double m_hurtTimer = 0;
    double m_pushX = 0;
    double m_pushY = 0;
    TimedMove m_timedMove;
    int8_t m_movementFlags = 0;
    double m_hspeed = 0;
    double m_vspeed = 0;
    double m_gravity = 0;
    double m_terminalVelocity = 0;
    int32_t m_width;
    int32_t m_height;
    int32_t m_dir = 0;
    int32_t m_layer = 0;
    double m_depthOffset = 0;
    uint32_t m_tileMask = kDefaultTileMask;
    std::string m_chat;
    std::unique_ptr<ThrownRecord> m_thrown;
    AdvancedLevelObject *m_carrier = nullptr;
    AdvancedLevelObject *m_carried = nullptr;
    std::unique_ptr<LevelSet> m_levelsInRange;
    std::unordered_map<AdvancedLevelObject *, double> m_knownObjects;
    std::unordered_set<AdvancedLevelObject *> m_knownBy;
};

// Moves an entity that crossed into a neighbouring level of a world map
// into that level: OrvikEngine::changeEntityLevel with keep-if-close (false
// without an engine). Tests may put their own in place.
extern bool (*moveEntityToNeighbour)(AbstractLevelEntity &entity, Level &level);

}  // namespace OrvikOnline
