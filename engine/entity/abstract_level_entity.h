// The base of every dynamic thing in a level: tile layers, explosions,
// scripted NPCs and players.
//
// An entity is its own bounding rectangle (x, y here; width and height from
// the class) and an item of the spatial grids. It carries the flags the
// engine's lifecycle uses (entity_flags.h), the mask of script events its
// classes define, and named timers that count down in game time.
//
// Contract:
// - Made with new by its class, given to OrvikEngine::addEntity, and from
//   then on owned by the engine: only the engine's removal pass deletes it
//   (after removeEntity). An entity never deletes itself.
// - Flags are set by the engine (removed, active, queued, activated), by
//   the entity's own setters (visible, solid, moved) and by the movement,
//   throw and level-change code (thrown, suspended, warped, outside levels).
// - Timers are keyed by the hash of their name alone: two names with one
//   hash are one timer. Counting down visits them in ascending hash order;
//   a timer that runs out is erased before onTimer is called, so a handler
//   may set it again (it then waits for the next pass) or set or remove any
//   other timer (a removed one is not visited, a new one with a larger hash
//   is visited in the same pass).
// - The level is not owned; level may be null while levelName still names
//   the level the entity waits for. Taking a level also takes its name
//   (level_membership.cpp: the one place where entities meet Level).
// Main thread only.
#pragma once

#include "core/util/hashed_string.h"
#include "core/util/rectangle.h"
#include "engine/entity/entity_flags.h"
#include "engine/entity/ref_counter.h"
#include "engine/entity/spatial_map_item.h"

#include <cstdint>
#include <map>
#include <string>

namespace OrvikOnline {

class DrawQueue;
class KelvoExplosion;
class Level;

class AbstractLevelEntity : public ISpatialMapItem, public RefCounter {
public:
    // Solid and visible, with no local id, no timers and no event mask.
    AbstractLevelEntity(Level *level, double x, double y);
    ~AbstractLevelEntity() override = default;
    AbstractLevelEntity(const AbstractLevelEntity &) = delete;
    AbstractLevelEntity &operator=(const AbstractLevelEntity &) = delete;

    // --- The rectangle ---
    double getX() const override { return m_x; }
    double getY() const override { return m_y; }
    // getWidth and getHeight: each class's own size.
    // Setting all four is not how an entity moves: this does nothing.
    void set(double, double, int32_t, int32_t) override {}

    // --- Timers (milliseconds of game time; one step unit is 50 ms) ---
    virtual void setTimer(const HashedString &name, int32_t ms);
    virtual bool hasTimer(const HashedString &name) const;
    // 1 when a timer was erased, else 0.
    virtual int removeTimer(const HashedString &name);
    // Remaining time; 0 for a missing timer.
    virtual double getTimer(const HashedString &name) const;
    virtual bool hasTimers() const { return !m_timers.empty(); }
    // Counts every timer down by 50 x step ms and calls onTimer for each one
    // that reaches 0 or less (see the contract above).
    virtual void updateTimers(double step);

    virtual bool isBlocking() const { return isSolid(); }

    // --- Event mask and flags ---
    virtual void addEventMask(uint32_t bits) { m_eventMask |= bits; }
    virtual bool hasEventMask(uint32_t bits) const { return (m_eventMask & bits) != 0; }
    virtual void setFlags(uint32_t bits) { m_flags |= bits; }
    virtual void clearFlags(uint32_t bits) { m_flags &= ~bits; }
    // True when any of the bits is set.
    virtual bool hasFlags(uint32_t bits) const { return (m_flags & bits) != 0; }

    virtual bool isAdvancedObject() const { return false; }

    // --- Lifecycle notifications from the engine ---
    // Called by OrvikEngine::removeEntity.
    virtual void onRemoved() {}
    // Called once, by the engine's activation.
    virtual void onActivated() {}
    // A timer ran out; the timer is already erased.
    virtual bool onTimer(const HashedString &name);

    virtual void draw(DrawQueue &queue, const IRectangle &view, double x, double y, double depth) = 0;
    // Takes part in network ids (found by OrvikEngine::findEntityByNetworkId).
    virtual bool isNetworked() const { return false; }
    // One tick; false when there is nothing more to do until woken.
    virtual bool update(double step) = 0;
    virtual void updateAni(double step);
    virtual void drawLabels(DrawQueue &queue, const IRectangle &view, double x, double y);
    virtual void releaseResources() {}
    virtual void onLeaveLevel() {}
    virtual void onEnterLevel() {}

    // --- Script events (true when a handler took the event) ---
    virtual bool onWasExploded(KelvoExplosion *explosion, const IRectangle &area);
    virtual bool onCreated() { return false; }
    virtual bool onDestroyed() { return false; }
    virtual bool onPlayerEnters(AbstractLevelEntity *player);
    virtual bool onPlayerLeaves(AbstractLevelEntity *player);
    virtual bool onPlayerTouchesMe(AbstractLevelEntity *player);
    virtual bool onTimeout() { return false; }
    // A throw landed.
    virtual bool onWasThrown() { return false; }
    virtual bool onWasHit(const IRectangle &hit, AbstractLevelEntity *attacker, double power);
    virtual bool onWasGrabbed(AbstractLevelEntity *player);
    // Hit by a thrown object; the thrower may be null.
    virtual bool onWasPelt(AbstractLevelEntity *thrown, AbstractLevelEntity *thrower);

    virtual int32_t getKind() const = 0;

    // --- Position, state, level ---
    // False, changing nothing, when the value equals the current one;
    // otherwise stores it and sets ENTITY_MOVED. NaN never equals.
    virtual bool setX(double x);
    virtual bool setY(double y);
    virtual void setSolid(bool solid);
    virtual bool isSolid() const { return hasFlags(ENTITY_SOLID); }
    virtual void setLevelName(const HashedString &name) { m_levelName = name; }
    virtual const HashedString &getLevelName() const { return m_levelName; }
    // Null leaves the level name as it was.
    virtual void setLevel(Level *level);
    virtual Level *getLevel() const { return m_level; }
    virtual void setVisible(bool visible);
    virtual int32_t getPushPower() const { return 0; }
    virtual int32_t getPullPower() const { return 0; }
    virtual int32_t getCarryPower() const { return 0; }
    virtual bool isVisible() const { return hasFlags(ENTITY_VISIBLE); }
    virtual double getDrawDepth() const { return 0.0; }

    // The id networked classes carry (the engine reads and assigns it in
    // addEntity and removeEntity); -1 here, and nothing is stored.
    virtual int32_t getNetworkId() const { return -1; }
    virtual void setNetworkId(int32_t) {}

    // --- Not virtual ---
    // OrvikEngine::removeEntity of this entity on the one engine.
    void removeFromWorld();
    // Draws the entity at its own place and depth.
    void render(DrawQueue &queue, const IRectangle &view);

    int32_t localId() const { return m_localId; }
    void setLocalId(int32_t id) { m_localId = id; }
    uint32_t flags() const { return m_flags; }
    uint32_t eventMask() const { return m_eventMask; }

protected:
    // Stores the position without the moved flag (for classes that keep
    // their own bookkeeping of moves).
    void placeAt(double x, double y)
    {
        m_x = x;
        m_y = y;
    }

private:
    struct Timer {
        std::string name;
        double remaining;
    };

    Level *m_level = nullptr;
    HashedString m_levelName;
    uint32_t m_flags = 0;
    uint32_t m_eventMask = 0;
    int32_t m_localId = -1;
    double m_x;
    double m_y;
    std::map<uint32_t, Timer> m_timers;
};

} // namespace OrvikOnline
