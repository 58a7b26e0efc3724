// Common methods: blocking and area tests, tiles, searches and line of
// sight.
#include "bindings/common/level_object_natives.h"

#include "bindings/common/script_input.h"
#include "bindings/framework/level_object_method.h"
#include "core/util/rectangle.h"
#include "engine/level/level.h"
#include "engine/level/level_world.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"
#include "engine/tiles/tilemap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace OrvikOnline {

namespace {

using Object = AdvancedLevelObject;

// The tile types that block the blocking tests: TILE_BLOCKING,
// TILE_THROW_THROUGH, TILE_JUMP and TILE_BED_HEAD.
constexpr uint32_t kBlockingTileMask = 0x826;

// An area a script names: a finite position within the world's bounds and
// a size of 0 to kMaxSize (-1 for the object's own width or height) is
// usable. Any other (a negative size, NaN, an infinity, a place or size
// past those bounds) holds nothing: the methods give their answer for an
// area with nothing in it (false, an empty array, no object), so a
// script's `if` and `foreach` keep working.
enum class Area { Usable, Empty };

Area resolveArea(const Object *self, double x, double y, int64_t w, int64_t h, Rectangle &area)
{
    if (w == -1)
        w = self->getWidth();
    if (h == -1)
        h = self->getHeight();
    if (!withinLimit(x, Object::kMaxCoordinate) || !withinLimit(y, Object::kMaxCoordinate) || w < 0 || h < 0 ||
        w > Object::kMaxSize || h > Object::kMaxSize)
        return Area::Empty;
    area = Rectangle(x, y, static_cast<int32_t>(w), static_cast<int32_t>(h));
    return Area::Usable;
}

// The prologue of the methods taking (x, y, optional w, optional h) with
// the object's own size as default: the object when it has a level (the
// methods give no result without one), and what its area is.
Object *beginAreaMethod(vez_Context *C, Rectangle &area, Area &kind)
{
    double x = 0, y = 0;
    int64_t w = -1, h = -1;
    Object *self = beginLevelObjectMethod(C, "@vrr|ii", &x, &y, &w, &h);
    if (!self || !self->getLevel())
        return nullptr;
    kind = resolveArea(self, x, y, w, h, area);
    return self;
}

bool blockedBy(Object *self, Level &level, const Rectangle &area)
{
    CollisionQuery query;
    query.layer = 0;
    query.area = area;
    if (level.findEntityInRect(query, blocksMoverFilter, reinterpret_cast<uint64_t>(self)))
        return true;
    return level.testTileCollision(query, kBlockingTileMask);
}

int pushBool(vez_Context *C, bool value)
{
    const vez_Variable v = vez_MakeBool(value);
    vez_PushVariable(C, &v);
    return 1;
}

bool otherPlayer(AbstractLevelEntity *candidate, uint64_t self)
{
    return candidate->getKind() == ENTITY_KIND_PLAYER && reinterpret_cast<uint64_t>(candidate) != self;
}

bool otherScriptedObject(AbstractLevelEntity *candidate, uint64_t self)
{
    return candidate->getKind() == ENTITY_KIND_NPC && reinterpret_cast<uint64_t>(candidate) != self &&
           !candidate->hasFlags(ENTITY_REMOVED);
}

// The script object of a player or scripted object (null when it has none).
vez_Variable scriptObjectOf(AbstractLevelEntity *entity)
{
    if (entity->getKind() == ENTITY_KIND_NPC)
        return static_cast<ScriptableLevelObject *>(entity)->scriptSelf();
    if (entity->getKind() == ENTITY_KIND_PLAYER)
        return static_cast<Player *>(entity)->scriptObject();
    return vez_MakeNull();
}

// testForPlayers and testForObjects: the script objects of every entity
// the filter accepts in the area, as an array (empty without a grid).
int pushEntitiesInArea(vez_Context *C, IEntitySpatialMap<AbstractLevelEntity>::Filter filter)
{
    Rectangle area;
    Area kind = Area::Empty;
    Object *self = beginAreaMethod(C, area, kind);
    if (!self)
        return 0;
    std::vector<AbstractLevelEntity *> found;
    EntitySpatialGrid<AbstractLevelEntity> *grid = self->getLevel()->entityGrid();
    if (grid && kind == Area::Usable)
        grid->queryIntoList(area, true, found, filter, reinterpret_cast<uint64_t>(self));
    vez_Variable array = vez_MakeNull();
    vez_CreateArray(C, &array, 0);
    for (AbstractLevelEntity *entity : found) {
        const vez_Variable object = scriptObjectOf(entity);
        if (object.type == VT_NULL)
            continue;
        vez_PushVariable(C, &object);
        vez_ArrayPush(C, &array, 1);
    }
    vez_PushVariable(C, &array);
    vez_ReleaseValue(C, &array);
    return 1;
}

// Where getTile and setTile find the tile at (tile x, tile y).
enum class TilePlace {
    None,     // no target level or no such layer: no result
    Outside,  // past every place a level can be: outside any layer
    Cell,     // layer, column and row set (the cell may lie outside it)
};

TilePlace locateTile(Object *self, int64_t tileX, int64_t tileY, int64_t layerIndex, Tilemap *&layer, int32_t &column,
                     int32_t &row)
{
    if (layerIndex < INT32_MIN || layerIndex > INT32_MAX)
        return TilePlace::None;  // names no layer
    constexpr int64_t kTileLimit = static_cast<int64_t>(Object::kMaxCoordinate) / 16;
    if (tileX < -kTileLimit || tileX > kTileLimit || tileY < -kTileLimit || tileY > kTileLimit)
        return self->getLevel() ? TilePlace::Outside : TilePlace::None;
    const double px = static_cast<double>(tileX) * 16, py = static_cast<double>(tileY) * 16;
    Level *level = targetLevel(self, px, py, TargetTest::Contain16);
    if (!level)
        return TilePlace::None;
    layer = level->getTileLayer(static_cast<int32_t>(layerIndex));
    if (!layer)
        return TilePlace::None;
    column = static_cast<int32_t>((px - level->getX()) * 0.0625);
    row = static_cast<int32_t>((py - level->getY()) * 0.0625);
    return TilePlace::Cell;
}

// Bounds (min x, min y, max x, max y) growing to cover rectangles.
struct Bounds {
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    void cover(const IRectangle &r)
    {
        minX = std::min(minX, r.getX());
        minY = std::min(minY, r.getY());
        maxX = std::max(maxX, r.getX() + r.getWidth());
        maxY = std::max(maxY, r.getY() + r.getHeight());
    }
};

// Where canSee's tile test can find a tile: the level, the tile layer it
// reads and the world map the level belongs to.
Bounds tileTestBounds(const Level &level, int32_t layerIndex)
{
    Bounds bounds;
    bounds.cover(level);
    if (const Tilemap *layer = level.getTileLayer(layerIndex))
        bounds.cover(*layer);
    if (const LevelWorld *world = level.overworld())
        bounds.cover(world->worldArea());
    return bounds;
}

// The steps k (probes at 16k along the walk, k from 0 to lastStep) whose
// 16 x 16 box at (x0, y0) + 16k (ux, uy) can overlap the bounds, widened by
// one step each way; false when none can. The walk is clipped to them so
// that a far target costs no more than the level is long.
bool stepsMeeting(const Bounds &b, double x0, double y0, double ux, double uy, int64_t lastStep, int64_t &first,
                  int64_t &last)
{
    double lo = 0, hi = static_cast<double>(lastStep) * 16;
    // The box [p, p + 16) meets [min, max) when min - 16 < p < max.
    auto clip = [&](double start, double u, double min, double max) {
        if (u == 0)
            return start > min - 16 && start < max;
        double a = (min - 16 - start) / u, c = (max - start) / u;
        if (a > c)
            std::swap(a, c);
        lo = std::max(lo, a);
        hi = std::min(hi, c);
        return lo <= hi;
    };
    if (!(b.minX <= b.maxX) || !clip(x0, ux, b.minX, b.maxX) || !clip(y0, uy, b.minY, b.maxY))
        return false;
    first = std::max<int64_t>(0, static_cast<int64_t>(std::floor(lo / 16)) - 1);
    last = std::min<int64_t>(lastStep, static_cast<int64_t>(std::ceil(hi / 16)) + 1);
    return first <= last;
}

}  // namespace

int levelObjectIsBlocked(vez_Context *C)
{
    Rectangle area;
    Area kind = Area::Empty;
    Object *self = beginAreaMethod(C, area, kind);
    if (!self)
        return 0;
    return pushBool(C, kind == Area::Usable && blockedBy(self, *self->getLevel(), area));
}

int levelObjectIsBlocked2(vez_Context *C)
{
    double dx = 0, dy = 0;
    Object *self = beginLevelObjectMethod(C, "@vrr", &dx, &dy);
    if (!self || !self->getLevel())
        return 0;
    // Strips of no usable size hold nothing.
    if (!withinLimit(dx, Object::kMaxSize) || !withinLimit(dy, Object::kMaxSize))
        return pushBool(C, false);
    Level &level = *self->getLevel();
    const double x = self->getX(), y = self->getY();
    const int32_t w = self->getWidth(), h = self->getHeight();
    if (dx != 0) {
        const auto strip = static_cast<int32_t>(std::fabs(dx));
        if (blockedBy(self, level, Rectangle(dx < 0 ? x + dx : x + w, y, strip, h)))
            return pushBool(C, true);
    }
    if (dy == 0)
        return pushBool(C, false);
    const auto strip = static_cast<int32_t>(std::fabs(dy));
    return pushBool(C, blockedBy(self, level, Rectangle(x, dy < 0 ? y + dy : y + h, w, strip)));
}

int levelObjectIsOnPlayer(vez_Context *C)
{
    Rectangle area;
    Area kind = Area::Empty;
    Object *self = beginAreaMethod(C, area, kind);
    if (!self)
        return 0;
    if (kind == Area::Empty)
        return pushBool(C, false);
    CollisionQuery query;
    query.area = area;
    return pushBool(C, self->getLevel()->findEntityInRect(query, otherPlayer, reinterpret_cast<uint64_t>(self)));
}

int levelObjectGetTile(vez_Context *C)
{
    int64_t tileX = 0, tileY = 0, layerIndex = 0;
    Object *self = beginLevelObjectMethod(C, "@vii|i", &tileX, &tileY, &layerIndex);
    Tilemap *layer = nullptr;
    int32_t column = 0, row = 0;
    const TilePlace place = self ? locateTile(self, tileX, tileY, layerIndex, layer, column, row) : TilePlace::None;
    if (place == TilePlace::None)
        return 0;
    TileCell cell = 0;
    if (place == TilePlace::Outside || !layer->getCell(column, row, cell))
        cell = 0;
    const vez_Variable v = vez_MakeInt(cell);
    vez_PushVariable(C, &v);
    return 1;
}

int levelObjectSetTile(vez_Context *C)
{
    int64_t tileX = 0, tileY = 0, value = 0, layerIndex = 0;
    Object *self = beginLevelObjectMethod(C, "@viii|i", &tileX, &tileY, &value, &layerIndex);
    Tilemap *layer = nullptr;
    int32_t column = 0, row = 0;
    if (!self || locateTile(self, tileX, tileY, layerIndex, layer, column, row) != TilePlace::Cell)
        return 0;
    // A cell holds 32 bits; setCell refuses a place outside the layer.
    layer->setCell(column, row, static_cast<TileCell>(value));
    return 0;
}

int levelObjectFindObjectByName(vez_Context *C)
{
    const char *name = "";
    Object *self = beginLevelObjectMethod(C, "@vs", &name);
    if (!self)
        return 0;
    const uint32_t hash = hashString(name);
    for (Level *level : self->updateLevelsInRange(false)) {
        for (AbstractLevelEntity *entity : level->entities()) {
            if (entity->getKind() != ENTITY_KIND_NPC || entity->hasFlags(ENTITY_REMOVED))
                continue;
            auto *npc = static_cast<ScriptableLevelObject *>(entity);
            if (npc->nameHash() == hash) {
                vez_PushVariable(C, &npc->scriptSelf());
                return 1;
            }
        }
    }
    return 0;
}

int levelObjectCanSee(vez_Context *C)
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Object *self = beginLevelObjectMethod(C, "@vrrrr", &x1, &y1, &x2, &y2);
    if (!self)
        return 0;
    Level *level = self->getLevel();
    if (!level)
        return pushBool(C, true);
    // Points no place can be at (NaN, an infinity, past the world's
    // bounds) give no direction: only the object's own place is tested, as
    // for a target where the line starts.
    constexpr double limit = Object::kMaxCoordinate;
    if (!withinLimit(x1, limit) || !withinLimit(y1, limit) || !withinLimit(x2, limit) || !withinLimit(y2, limit))
        x1 = y1 = x2 = y2 = 0;
    const double dx = x2 - x1, dy = y2 - y1;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double ux = d > 0 ? dx / d : 0, uy = d > 0 ? dy / d : 0;
    // Probes walk from the object's own place in steps of 16 pixels. The
    // first is always tested (a level still loading blocks every probe);
    // of the rest only those that can meet a tile.
    const double x0 = self->getX(), y0 = self->getY();
    auto blockedAt = [&](int64_t step) {
        const double s = static_cast<double>(step) * 16;
        CollisionQuery query;
        query.layer = self->layer();
        query.area = Rectangle(x0 + s * ux, y0 + s * uy, 16, 16);
        return level->testTileCollision(query, self->tileMask());
    };
    if (blockedAt(0))
        return pushBool(C, false);
    const auto lastStep = static_cast<int64_t>(std::floor(d / 16));
    int64_t first = 0, last = -1;
    if (stepsMeeting(tileTestBounds(*level, self->layer()), x0, y0, ux, uy, lastStep, first, last))
        for (int64_t step = std::max<int64_t>(first, 1); step <= last; ++step)
            if (blockedAt(step))
                return pushBool(C, false);
    return pushBool(C, true);
}

int levelObjectTestForPlayers(vez_Context *C)
{
    return pushEntitiesInArea(C, otherPlayer);
}

int levelObjectSameArea(vez_Context *C)
{
    vez_Variable otherValue = vez_MakeNull();
    Object *self = beginLevelObjectMethod(C, "@vv", &otherValue);
    Object *other = levelObjectOf(otherValue);
    if (!self || !other)
        return 0;
    Level *a = self->getLevel(), *b = other->getLevel();
    if (!a || !b)
        return pushBool(C, false);
    return pushBool(C, a == b || (a->overworld() && a->overworld() == b->overworld()));
}

int levelObjectTestForObject(vez_Context *C)
{
    Rectangle area;
    Area kind = Area::Empty;
    Object *self = beginAreaMethod(C, area, kind);
    if (!self || kind == Area::Empty)
        return 0;
    EntitySpatialGrid<AbstractLevelEntity> *grid = self->getLevel()->entityGrid();
    AbstractLevelEntity *found =
        grid ? grid->findFirst(area, true, otherScriptedObject, reinterpret_cast<uint64_t>(self)) : nullptr;
    if (!found)
        return 0;
    vez_PushVariable(C, &static_cast<ScriptableLevelObject *>(found)->scriptSelf());
    return 1;
}

int levelObjectTestForObjects(vez_Context *C)
{
    return pushEntitiesInArea(C, otherScriptedObject);
}

}  // namespace OrvikOnline
