#include "bindings/types/level_script_type.h"

#include "bindings/types/level_object_types.h"
#include "bindings/types/script_args.h"
#include "core/util/hashed_string.h"
#include "engine/classes/npc_class_registry.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/tiles/tilemap.h"
#include "vezudozu/vm/vez_quiet.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace OrvikOnline {

namespace {

Level *levelOf(vez_Object *obj)
{
    return static_cast<Level *>(obj->data);
}

// The tile layer named by a script number; null when the level has none
// (numbers beyond 32 bits name no layer).
Tilemap *layerOf(Level &level, int64_t layer)
{
    if (layer < INT32_MIN || layer > INT32_MAX)
        return nullptr;
    return level.getTileLayer(static_cast<int32_t>(layer));
}

// Tile positions far beyond any layer are pulled in to where adding an
// array index cannot overflow; they stay outside every layer.
constexpr int64_t kFarOutside = int64_t(1) << 40;
int64_t pullIn(int64_t position)
{
    return std::clamp(position, -kFarOutside, kFarOutside);
}

bool insideLayer(const Tilemap &layer, int64_t column, int64_t row)
{
    return column >= 0 && row >= 0 && column < layer.widthTiles() && row < layer.heightTiles();
}

// The cell at (column, row), 0 outside the layer.
int64_t cellOrZero(const Tilemap &layer, int64_t column, int64_t row)
{
    TileCell cell = 0;
    if (!insideLayer(layer, column, row) ||
        !layer.getCell(static_cast<int32_t>(column), static_cast<int32_t>(row), cell))
        return 0;
    return cell;
}

// Calls `visit(column offset, row offset, value)` for every integer element
// of every row of a rows array (rows that are not arrays are skipped).
template <typename Visit>
void forEachTileValue(const vez_Variable &rows, Visit visit)
{
    const vez_ArrayData *outer = vez_GetArrayData(rows.u.o);
    for (int32_t i = 0; i < outer->size; ++i) {
        const vez_Variable &row = outer->items[i];
        if (!vez_IsArrayVar(row))
            continue;
        const vez_ArrayData *inner = vez_GetArrayData(row.u.o);
        for (int32_t j = 0; j < inner->size; ++j)
            if (inner->items[j].type == VT_INT && !visit(j, i, inner->items[j].u.i))
                return;
    }
}

// --- Methods ---

// createObject / addLocalObject (x, y, class name, constructor args...): an
// NPC of the class at the world position (x, y), activated before the call
// returns; its script object, or nothing.
int levelCreateObject(vez_Context *C)
{
    vez_UnlockThis(C);
    vez_Variable self = vez_MakeNull();
    double x = 0, y = 0;
    const char *className = nullptr;
    if (!vez_LoadArgs(C, "@vrrs", &self, &x, &y, &className))
        return 0;
    Level *level = levelOfScriptValue(self);
    OrvikEngine *engine = OrvikEngine::current();
    if (!level || !engine || !isScriptPosition(x) || !isScriptPosition(y))
        return 0;
    NpcClass *npcClass = findScriptNpcClass(*engine, C, 3);
    if (!npcClass)
        return 0;

    auto npc = std::make_unique<ScriptableLevelObject>(level, x, y, 0, 0, npcClass);
    npc->setSize(npcClass->shapeWidth(), npcClass->shapeHeight());
    npc->setConstructorArgs(stackItemsFrom(C, 4));
    // Held across activation: onCreated may already remove the NPC.
    ScriptValue made(engine->scriptEngine(), npc->scriptSelf());
    if (!engine->addEntity(std::move(npc), false))
        return 0;
    vez_PushVariable(C, &made.get());
    return 1;
}

// checkTiles (x, y, rows, layer = 0, mask = -1): true when every integer
// element of the rows matches (under the mask) the cell at its place, cells
// outside the layer counting as 0.
int levelCheckTiles(vez_Context *C)
{
    vez_UnlockThis(C);
    vez_Variable self = vez_MakeNull(), rows = vez_MakeNull();
    int64_t x = 0, y = 0, layerIndex = 0, mask = -1;
    const bool loaded = vez_LoadArgs(C, "@viiv|ii", &self, &x, &y, &rows, &layerIndex, &mask) != 0;
    if (loaded && self.type == VT_OBJECT && self.u.o->iface == &LevelScriptInterface && !levelOf(self.u.o))
        return 0;
    Level *level = loaded ? levelOfScriptValue(self) : nullptr;
    Tilemap *layer = level && vez_IsArrayVar(rows) ? layerOf(*level, layerIndex) : nullptr;
    bool same = layer != nullptr;
    if (layer) {
        x = pullIn(x);
        y = pullIn(y);
        forEachTileValue(rows, [&](int32_t j, int32_t i, int64_t value) {
            same = (value & mask) == (cellOrZero(*layer, x + j, y + i) & mask);
            return same;
        });
    }
    vez_Variable result = vez_MakeBool(same);
    vez_PushVariable(C, &result);
    return 1;
}

// modifyTiles (x, y, rows, layer = 0): writes every integer element of the
// rows as the cell at its place, where that lies inside the layer.
int levelModifyTiles(vez_Context *C)
{
    vez_UnlockThis(C);
    vez_Variable self = vez_MakeNull(), rows = vez_MakeNull();
    int64_t x = 0, y = 0, layerIndex = 0;
    if (!vez_LoadArgs(C, "@viiv|i", &self, &x, &y, &rows, &layerIndex))
        return 0;
    Level *level = levelOfScriptValue(self);
    Tilemap *layer = level && vez_IsArrayVar(rows) ? layerOf(*level, layerIndex) : nullptr;
    if (!layer)
        return 0;
    x = pullIn(x);
    y = pullIn(y);
    forEachTileValue(rows, [&](int32_t j, int32_t i, int64_t value) {
        if (insideLayer(*layer, x + j, y + i))
            layer->setCell(static_cast<int32_t>(x + j), static_cast<int32_t>(y + i), static_cast<TileCell>(value));
        return true;
    });
    return 0;
}

// getTile (x, y, layer): the cell, 0 outside the layer; nothing without
// such a layer.
int levelGetTile(vez_Context *C)
{
    vez_UnlockThis(C);
    vez_Variable self = vez_MakeNull();
    int64_t x = 0, y = 0, layerIndex = 0;
    if (!vez_LoadArgs(C, "@viii", &self, &x, &y, &layerIndex))
        return 0;
    Level *level = levelOfScriptValue(self);
    Tilemap *layer = level ? layerOf(*level, layerIndex) : nullptr;
    if (!layer)
        return 0;
    vez_Variable cell = vez_MakeInt(cellOrZero(*layer, pullIn(x), pullIn(y)));
    vez_PushVariable(C, &cell);
    return 1;
}

// --- Members ---

enum class LevelProperty { X, Y, Width, Height, HCount, VCount, Table };

struct LevelMembers {
    std::unordered_map<uint32_t, vez_CFunc> methods;
    std::unordered_map<uint32_t, LevelProperty> properties;
};

// Built on first use; lives as long as the process.
const LevelMembers &levelMembers()
{
    static const struct {
        const char *name;
        vez_CFunc native;
    } methods[] = {
        {"createObject", levelCreateObject}, {"addLocalObject", levelCreateObject},
        {"checkTiles", levelCheckTiles},     {"modifyTiles", levelModifyTiles},
        {"getTile", levelGetTile},
    };
    static const struct {
        const char *name;
        LevelProperty property;
    } properties[] = {
        {"x", LevelProperty::X},           {"y", LevelProperty::Y},           {"width", LevelProperty::Width},
        {"height", LevelProperty::Height}, {"hcount", LevelProperty::HCount}, {"vcount", LevelProperty::VCount},
        {"_U", LevelProperty::Table},
    };
    static const LevelMembers members = [] {
        LevelMembers built;
        for (const auto &method : methods)
            built.methods[hashString(method.name)] = method.native;
        for (const auto &property : properties)
            built.properties[hashString(property.name)] = property.property;
        return built;
    }();
    return members;
}

void pushProperty(vez_Context *C, Level &level, LevelProperty property)
{
    vez_Variable value = vez_MakeNull();
    switch (property) {
    case LevelProperty::X:
        value = vez_MakeReal(level.getX());
        break;
    case LevelProperty::Y:
        value = vez_MakeReal(level.getY());
        break;
    case LevelProperty::Width:
        value = vez_MakeInt(level.getWidth());
        break;
    case LevelProperty::Height:
        value = vez_MakeInt(level.getHeight());
        break;
    case LevelProperty::HCount:
        value = vez_MakeInt(level.getWidth() / 16);
        break;
    case LevelProperty::VCount:
        value = vez_MakeInt(level.getHeight() / 16);
        break;
    case LevelProperty::Table:
        value = level.scriptTable();
        break;
    }
    vez_PushVariable(C, &value);
}

} // namespace

int levelScriptGetIndex(vez_Context *C, vez_Object *obj)
{
    Level *level = levelOf(obj);
    if (!level || vez_StackSize(C) < 1)
        return 0;
    const vez_Variable key = vez_PeekStackItem(C, 0);
    if (key.type == VT_STRING) {
        const LevelMembers &members = levelMembers();
        auto method = members.methods.find(key.u.s->hash);
        if (method != members.methods.end()) {
            vez_Variable native = vez_MakeCFunc(method->second);
            vez_PushVariable(C, &native);
            return 1;
        }
        auto property = members.properties.find(key.u.s->hash);
        if (property != members.properties.end()) {
            pushProperty(C, *level, property->second);
            return 1;
        }
    }
    vez_Variable out = vez_MakeNull();
    const vez_Variable &table = level->scriptTable();
    const int status = table.type == VT_NULL
                           ? -1
                           : vez_Quietly(C, [&] { return vez_GetIndex(C, &out, &table, &key, VEZ_ACCESS_PROPERTY); });
    if (status == 1)
        return 1;  // already on the stack
    if (status < 0)
        out = vez_MakeNull();
    vez_PushVariable(C, &out);
    vez_ReleaseValue(C, &out);
    return 1;
}

int levelScriptSetIndex(vez_Context *C, vez_Object *obj)
{
    Level *level = levelOf(obj);
    if (!level || vez_StackSize(C) < 1 || level->scriptTable().type == VT_NULL)
        return 0;
    const vez_Variable key = vez_PeekStackItem(C, 0);
    const vez_Variable value = vez_StackSize(C) > 1 ? vez_PeekStackItem(C, 1) : vez_MakeNull();
    vez_SetIndex(C, &level->scriptTable(), &key, &value, VEZ_ACCESS_PROPERTY);
    return 0;
}

Level *levelOfScriptValue(const vez_Variable &value)
{
    if (value.type != VT_OBJECT || value.u.o->iface != &LevelScriptInterface)
        return nullptr;
    return levelOf(value.u.o);
}

} // namespace OrvikOnline
