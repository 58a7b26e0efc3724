// Movement with collision: the level's bounds, tiles of the object's mask
// and blocking entities stop a move; a mover slides around corners. Also
// the tile under a point, crossing into a neighbouring level and the
// object's place in its entity grid.
#include "engine/movable/advanced_level_object.h"

#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/level/level_world.h"
#include "engine/tiles/tilemap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace OrvikOnline {

namespace {

// The engine's level change, keeping the position (it is in the new level
// already) unless it is far off.
bool moveIntoLevel(AbstractLevelEntity &entity, Level &level)
{
    OrvikEngine *engine = OrvikEngine::current();
    return engine && engine->changeEntityLevel(&entity, level.name(), &level, entity.getX(), entity.getY(), true);
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// The search of a move's target box alone: an entity there counts when it
// is one the whole search around the mover would have gathered (it
// overlaps the reach and blocks the mover).
struct TargetProbe {
    Rectangle target;
    Rectangle reach;
    uint64_t mover;
};

bool blocksTarget(AbstractLevelEntity *candidate, uint64_t data)
{
    const auto *probe = reinterpret_cast<const TargetProbe *>(data);
    return rectanglesOverlap(*candidate, probe->target) && rectanglesOverlap(*candidate, probe->reach) &&
           blocksMoverFilter(candidate, probe->mover);
}

}  // namespace

bool (*moveEntityToNeighbour)(AbstractLevelEntity &entity, Level &level) = moveIntoLevel;

bool AdvancedLevelObject::probeFree(const std::vector<AbstractLevelEntity *> &candidates, const Rectangle &box,
                                    Rectangle &obstacle) const
{
    CollisionQuery query;
    query.layer = m_layer;
    query.area = box;
    if (getLevel()->testTileCollision(query, m_tileMask)) {
        obstacle = query.hit;
        return false;
    }
    for (AbstractLevelEntity *candidate : candidates) {
        if (rectanglesOverlap(*candidate, box)) {
            obstacle = Rectangle(candidate->getX(), candidate->getY(), candidate->getWidth(), candidate->getHeight());
            return false;
        }
    }
    return true;
}

bool AdvancedLevelObject::moveWithCollision(double dt, double vx, double vy, bool slide)
{
    if (vx == 0 && vy == 0)
        return true;
    Level *level = getLevel();
    if (!level)
        return false;
    const double x = getX(), y = getY();
    const int32_t w = m_width, h = m_height;

    double dx = finiteOrZero(vx * dt), dy = finiteOrZero(vy * dt);
    double nx = x + dx, ny = y + dy;
    const Rectangle bounds = level->getBounds();
    if (nx < bounds.getX()) {
        nx = bounds.getX();
        dx = 0;
    } else if (nx + w >= bounds.getX() + bounds.getWidth()) {
        nx = bounds.getX() + bounds.getWidth() - w;
        dx = 0;
    }
    if (ny < bounds.getY()) {
        ny = bounds.getY();
        dy = 0;
    } else if (ny + h >= bounds.getY() + bounds.getHeight()) {
        ny = bounds.getY() + bounds.getHeight() - h;
        dy = 0;
    }

    // Most moves are free: the target box alone is searched first, and the
    // blockers around the mover are gathered only when something is there.
    // A free target means what the first probe below would find.
    const Rectangle reach(x - 32, y - 32, w + 64, h + 64);
    EntitySpatialGrid<AbstractLevelEntity> *grid = level->entityGrid();
    CollisionQuery tiles;
    tiles.layer = m_layer;
    tiles.area = Rectangle(nx, ny, w, h);
    if (!level->testTileCollision(tiles, m_tileMask)) {
        const TargetProbe probe{tiles.area, reach, reinterpret_cast<uint64_t>(this)};
        if (!grid || !grid->findFirst(tiles.area, true, blocksTarget, reinterpret_cast<uint64_t>(&probe))) {
            setX(nx);
            setY(ny);
            return true;
        }
    }

    std::vector<AbstractLevelEntity *> candidates;
    if (grid)
        grid->queryIntoList(reach, true, candidates, blocksMoverFilter, reinterpret_cast<uint64_t>(this));

    Rectangle obstacle;
    if (probeFree(candidates, Rectangle(nx, ny, w, h), obstacle)) {
        setX(nx);
        setY(ny);
        return true;
    }

    // The strips just ahead of the leading edges.
    const double ex = dx <= 0 ? x + std::floor(dx) : x + w;
    const double ey = dy <= 0 ? y + std::floor(dy) : y + h;
    const int32_t sx = int32_t(std::ceil(std::fabs(dx)));
    const int32_t sy = int32_t(std::ceil(std::fabs(dy)));

    // Blocked head-on (s is the direction of the blocked move): slide
    // around the obstacle's corner, 2.5 px per step unit towards the next
    // tile row (across, for a move along x) or column below, or else the
    // one above, when the object would be free there.
    auto slideAround = [&](bool acrossIsY, double s) {
        const double across = acrossIsY ? getY() : getX();
        auto probeAt = [&](double lane) {
            return acrossIsY ? Rectangle(getX() + s, lane, w, h) : Rectangle(lane, getY() + s, w, h);
        };
        auto place = [&](double value) { acrossIsY ? setY(value) : setX(value); };
        double lane = std::floor(across / 16) * 16 + 16;
        if (probeFree(candidates, probeAt(lane), obstacle)) {
            place(std::min(across + 2.5 * dt, lane));
            return;
        }
        lane = std::ceil(across / 16) * 16 - 16;
        if (probeFree(candidates, probeAt(lane), obstacle))
            place(std::max(across - 2.5 * dt, lane));
    };

    if (dx != 0 && dy != 0) {
        // Diagonal: up to the obstacle's near side in one axis, on in the other.
        const double tx = dx > 0 ? obstacle.getX() - w : obstacle.getX() + obstacle.getWidth();
        if ((dx > 0 && tx > x) || (dx < 0 && tx < x)) {
            if (probeFree(candidates, Rectangle(tx, ey, w, sy), obstacle)) {
                setX(tx);
                setY(ny);
                return true;
            }
        }
        const double ty = dy > 0 ? obstacle.getY() - h : obstacle.getY() + obstacle.getHeight();
        if ((dy > 0 && ty > y) || (dy < 0 && ty < y)) {
            if (probeFree(candidates, Rectangle(ex, ty, sx, h), obstacle)) {
                setX(nx);
                setY(ty);
                return true;
            }
        }
    }

    if (dx != 0) {
        if (probeFree(candidates, Rectangle(ex, y, sx, h), obstacle)) {
            setX(nx);
        } else {
            if (dx < 0 && getX() > obstacle.getX() + obstacle.getWidth())
                setX(obstacle.getX() + obstacle.getWidth());
            else if (obstacle.getX() > getX() + w)
                setX(obstacle.getX() - w);
            if (slide && dy == 0)
                slideAround(true, dx > 0 ? 1 : -1);
        }
        if (dy == 0)
            return false;
    }

    if (dy != 0) {
        if (probeFree(candidates, Rectangle(getX(), ey, w, sy), obstacle)) {
            setY(ny);
            return false;
        }
        if (dy < 0 && getY() > obstacle.getY() + obstacle.getHeight())
            setY(obstacle.getY() + obstacle.getHeight());
        else if (obstacle.getY() > getY() + h)
            setY(obstacle.getY() - h);
        if (slide && dx == 0)
            slideAround(false, dy > 0 ? 1 : -1);
    }
    return false;
}

uint32_t AdvancedLevelObject::getTileCellAt(int32_t layer, double x, double y) const
{
    const Level *source = getLevel();
    if (!source)
        return 0;
    if (LevelWorld *world = source->overworld(); world && !rectangleContains(*source, Rectangle(x, y, 16, 16))) {
        source = world->levelGrid().findAt(x, y);
        if (!source || source->loadState() != LEVEL_ACTIVE)
            return 0;
    }
    const Tilemap *tiles = source->getTileLayer(layer);
    if (!tiles)
        return 0;
    const double column = std::floor((x - tiles->getX()) * 0.0625);
    const double row = std::floor((y - tiles->getY()) * 0.0625);
    if (!(column >= 0 && column < tiles->widthTiles() && row >= 0 && row < tiles->heightTiles()))
        return 0;
    TileCell cell = 0;
    return tiles->getCell(int32_t(column), int32_t(row), cell) ? cell : 0;
}

bool AdvancedLevelObject::crossIntoNeighbour()
{
    Level *level = getLevel();
    if (!level)
        return false;
    Level *next = level->neighbourFor(*this);
    return next && moveEntityToNeighbour(*this, *next);
}

void AdvancedLevelObject::updateGridPlace()
{
    if (hasFlags(ENTITY_REMOVED) || !getLevel())
        return;
    if (EntitySpatialGrid<AbstractLevelEntity> *grid = getLevel()->entityGrid())
        grid->update(this);
}

}  // namespace OrvikOnline
