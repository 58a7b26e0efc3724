/*
 * Implements the base entity's constructor, its timer table, its position and state setters and
 * the default event hooks. Timers live in a map keyed by the hash of their name; updateTimers
 * counts them down and calls onTimer only after erasing the one that ran out. The position setters
 * report whether anything changed and mark the entity moved. removeFromWorld hands the entity to
 * the current engine instead of deleting it. Every default hook returns false, meaning no handler
 * took the event.
 */
#include "engine/entity/abstract_level_entity.h"

#include "engine/core/orvik_engine.h"

namespace OrvikOnline {

AbstractLevelEntity::AbstractLevelEntity(Level *level, double x, double y) : m_x(x), m_y(y)
{
    // setLevel is virtual, but during construction this call always reaches this class's own
    // version, never a subclass override.
    setLevel(level);
    setFlags(ENTITY_SOLID);
    setFlags(ENTITY_VISIBLE);
}

void AbstractLevelEntity::setTimer(const HashedString &name, int32_t ms)
{
    // try_emplace builds a Timer only when the hash is new. For an existing one only the remaining
    // time is reset and the stored name stays, so setTimer("a", 300) then setTimer("a", 100)
    // leaves one timer with 100 ms.
    auto [it, inserted] = m_timers.try_emplace(name.hash(), Timer{name.text(), static_cast<double>(ms)});
    if (!inserted)
        it->second.remaining = ms;
}

bool AbstractLevelEntity::hasTimer(const HashedString &name) const
{
    return m_timers.count(name.hash()) != 0;
}

int AbstractLevelEntity::removeTimer(const HashedString &name)
{
    return static_cast<int>(m_timers.erase(name.hash()));
}

double AbstractLevelEntity::getTimer(const HashedString &name) const
{
    auto it = m_timers.find(name.hash());
    return it == m_timers.end() ? 0.0 : it->second.remaining;
}

void AbstractLevelEntity::updateTimers(double step)
{
    // Each visit looks the next key up afresh instead of keeping an
    // iterator, so a handler may erase or insert any timer: an erased one is
    // simply not found, one set again under the current key lies behind the
    // pass, and a new larger key is visited in this pass.
    auto it = m_timers.begin();
    while (it != m_timers.end()) {
        const uint32_t key = it->first;
        // With step 1 a 120 ms timer goes 120, 70, 20, -30 and runs out on the third pass.
        it->second.remaining -= 50.0 * step;
        if (it->second.remaining <= 0) {
            // The name is copied first because erase destroys the Timer that holds the string.
            const HashedString name(it->second.name);
            m_timers.erase(it);
            onTimer(name);
        }
        // upper_bound finds the first key larger than the one just visited, whether or not that
        // entry still exists.
        it = m_timers.upper_bound(key);
    }
}

bool AbstractLevelEntity::onTimer(const HashedString &)
{
    return false;
}

void AbstractLevelEntity::updateAni(double) {}

void AbstractLevelEntity::drawLabels(DrawQueue &, const IRectangle &, double, double) {}

bool AbstractLevelEntity::onWasExploded(KelvoExplosion *, const IRectangle &)
{
    return false;
}

bool AbstractLevelEntity::onPlayerEnters(AbstractLevelEntity *)
{
    return false;
}

bool AbstractLevelEntity::onPlayerLeaves(AbstractLevelEntity *)
{
    return false;
}

bool AbstractLevelEntity::onPlayerTouchesMe(AbstractLevelEntity *)
{
    return false;
}

bool AbstractLevelEntity::onWasHit(const IRectangle &, AbstractLevelEntity *, double)
{
    return false;
}

bool AbstractLevelEntity::onWasGrabbed(AbstractLevelEntity *)
{
    return false;
}

bool AbstractLevelEntity::onWasPelt(AbstractLevelEntity *, AbstractLevelEntity *)
{
    return false;
}

bool AbstractLevelEntity::setX(double x)
{
    if (x == m_x)
        return false;
    setFlags(ENTITY_MOVED);
    m_x = x;
    return true;
}

bool AbstractLevelEntity::setY(double y)
{
    if (y == m_y)
        return false;
    setFlags(ENTITY_MOVED);
    m_y = y;
    return true;
}

void AbstractLevelEntity::setSolid(bool solid)
{
    if (solid)
        setFlags(ENTITY_SOLID);
    else
        clearFlags(ENTITY_SOLID);
}

void AbstractLevelEntity::setVisible(bool visible)
{
    if (visible)
        setFlags(ENTITY_VISIBLE);
    else
        clearFlags(ENTITY_VISIBLE);
}

void AbstractLevelEntity::removeFromWorld()
{
    // With no current engine nothing happens and the entity stays in place.
    if (OrvikEngine *engine = OrvikEngine::current())
        engine->removeEntity(this);
}

void AbstractLevelEntity::render(DrawQueue &queue, const IRectangle &view)
{
    const double depth = getDrawDepth();
    draw(queue, view, getX(), getY(), depth);
}

} // namespace OrvikOnline
