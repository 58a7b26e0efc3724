// Carrying and throwing: the carrier/carried pair, and the flight of a
// thrown object with its hits on the way and its landing.
#include "engine/movable/advanced_level_object.h"

#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"

#include <algorithm>
#include <vector>

namespace OrvikOnline {

namespace {

const HashedString kBlockPeltTimer("__blockPelt");
constexpr int32_t kBlockPeltMs = 500;
// A flight starts 90 high, comes down 15 per step unit and covers 120 px;
// below 74 it is low enough to be stopped by a wall.
constexpr double kThrowHeight = 90.0;
constexpr double kThrowFall = 15.0;
constexpr double kThrowDistance = 120.0;
constexpr double kThrowSideDrop = 32.0;
constexpr double kThrowClearsWalls = 74.0;

// Accepts what a flight can hit: another entity that takes pelts and is
// not shielded by a recent hit.
bool peltable(AbstractLevelEntity *candidate, uint64_t thrown)
{
    return candidate != reinterpret_cast<AbstractLevelEntity *>(thrown) &&
           candidate->hasEventMask(SCRIPT_EVENT_ON_WAS_PELT) && !candidate->hasTimer(kBlockPeltTimer);
}

}  // namespace

bool AdvancedLevelObject::isOnCarrierChainOf(const AdvancedLevelObject *object) const
{
    for (const AdvancedLevelObject *link = object; link; link = link->m_carrier)
        if (link == this)
            return true;
    return false;
}

void AdvancedLevelObject::setCarrier(AdvancedLevelObject *carrier)
{
    m_carrier = carrier;
    stampChange(NETPROP_CARRIER);
}

bool AdvancedLevelObject::setCarriedObject(AdvancedLevelObject *object)
{
    if (object == m_carried)
        return true;
    if (object && object->isOnCarrierChainOf(this))
        return false;
    if (object && object->m_carrier)
        object->m_carrier->setCarriedObject(nullptr);
    stampChange(NETPROP_CARRIED);
    if (m_carried)
        m_carried->setCarrier(nullptr);
    m_carried = object;
    if (object)
        object->setCarrier(this);
    return true;
}

void AdvancedLevelObject::startThrow(AbstractLevelEntity *thrower, double x, double y, double dir)
{
    setFlags(ENTITY_THROWN);
    m_thrown = std::make_unique<ThrownRecord>(ThrownRecord{thrower ? thrower->localId() : -1, kThrowHeight, dir, x, y});
    m_changedProperties.erase(NETPROP_X);
    m_changedProperties.erase(NETPROP_Y);
    wake();
}

void AdvancedLevelObject::updateThrown(double dt)
{
    Level *level = getLevel();
    ThrownRecord *flight = m_thrown.get();
    if (!level || !flight)
        return;

    flight->height = std::max(0.0, flight->height - kThrowFall * dt);
    const double p = (kThrowHeight - flight->height) / kThrowHeight;
    double ox = 0, oy = 0;
    switch (int32_t(flight->dir)) {
    case 0:
        oy = -kThrowDistance * p;
        break;
    case 1:
        ox = -kThrowDistance * p;
        oy = kThrowSideDrop * p;
        break;
    case 2:
        oy = kThrowDistance * p;
        break;
    case 3:
        ox = kThrowDistance * p;
        oy = kThrowSideDrop * p;
        break;
    default:
        break;
    }
    const double nx = flight->startX + ox, ny = flight->startY + oy;

    OrvikEngine *engine = OrvikEngine::current();
    AbstractLevelEntity *thrower = engine ? engine->findEntityById(flight->throwerLocalId) : nullptr;
    if (thrower && thrower->hasFlags(ENTITY_REMOVED))
        thrower = nullptr;

    // Hits on the way. Their handlers run scripts, which may end or replace
    // this flight or move the object to another level.
    if (EntitySpatialGrid<AbstractLevelEntity> *grid = level->entityGrid()) {
        std::vector<AbstractLevelEntity *> hit;
        grid->queryIntoList(Rectangle(nx, ny, getWidth(), getHeight()), true, hit, peltable,
                            reinterpret_cast<uint64_t>(this));
        for (AbstractLevelEntity *target : hit)
            if (!target->hasFlags(ENTITY_REMOVED) && target->onWasPelt(this, thrower))
                target->setTimer(kBlockPeltTimer, kBlockPeltMs);
        if (m_thrown.get() != flight || getLevel() != level)
            return;
    }

    CollisionQuery query;
    query.layer = 0;
    query.area.set(nx, ny, getWidth(), getHeight());
    if (flight->height > kThrowClearsWalls || !level->testTileCollision(query, kThrowTileMask)) {
        setSafeX(nx);
        setSafeY(ny);
    } else {
        // Low and against a wall: stop, flush against the wall when the
        // object is still clear of it.
        const Rectangle wall = query.hit;
        CollisionQuery here;
        here.layer = 0;
        here.area.set(getX(), getY(), getWidth(), getHeight());
        if (!level->testTileCollision(here, kThrowTileMask)) {
            switch (int32_t(flight->dir)) {
            case 0:
                setSafeY(wall.getY() + wall.getHeight());
                break;
            case 1:
                setSafeX(wall.getX() + wall.getWidth());
                break;
            case 2:
                setSafeY(wall.getY() - getHeight());
                break;
            case 3:
                setSafeX(wall.getX() - getWidth());
                break;
            default:
                break;
            }
        }
        flight->height = 0;
    }
    updateGridPlace();
    if (flight->height == 0)
        land(thrower);
}

void AdvancedLevelObject::land(AbstractLevelEntity *thrower)
{
    // The record goes before the handler runs, so that a new throw started
    // by it stays.
    std::unique_ptr<ThrownRecord> landed = std::move(m_thrown);
    clearFlags(ENTITY_THROWN);
    crossIntoNeighbour();
    markChanged(NETPROP_X);
    markChanged(NETPROP_Y);
    onThrowLanded(thrower);
}

Rectangle AdvancedLevelObject::getRangeRect() const
{
    if (const Level *level = getLevel())
        return Rectangle(level->getX() - 1500, level->getY() - 1000, level->getWidth() + 3000,
                         level->getHeight() + 2000);
    return Rectangle(getX(), getY(), getWidth(), getHeight());
}

}  // namespace OrvikOnline
