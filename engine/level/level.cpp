/*
 * Builds and keeps up a level's grids, tile layers, tileset image, signs, links and script table.
 * The constructor makes the grids first. It then asks the bindings hook for a script object, and
 * only when an engine exists does it take the resource manager and script context and make the
 * script table. rebuildGrids is the one place grids are made, and setArea goes through it, so the
 * entities, signs and links are reinserted after every change of rectangle. setTileLayer keeps
 * m_layerZero equal to the map's layer-0 entry, which getTileLayer returns directly.
 */
#include "engine/level/level.h"

#include "core/render/image.h"
#include "engine/core/orvik_engine.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level_world.h"
#include "engine/tiles/tilemap.h"
#include "engine/tiles/tileset.h"
#include "engine/tiles/tileset_image_check.h"

#include <cmath>

namespace OrvikOnline {

// The three hooks start null. A level made before the bindings set makeScriptObject keeps a null
// script object, and then the destructor skips detaching it.
ScriptValue (*Level::makeScriptObject)(Level &level) = nullptr;
void (*Level::detachScriptObject)(Level &level) = nullptr;
bool (*Level::npcSpawner)(Level &level) = nullptr;

Level::Level(double x, double y, const HashedString &name) : m_x(x), m_y(y), m_name(name)
{
    rebuildGrids();
    if (makeScriptObject)
        m_scriptObject = makeScriptObject(*this);
    OrvikEngine *engine = OrvikEngine::current();
    if (!engine)
        return;
    m_resources = &engine->resources();
    m_script = engine->scriptEngine();
    vez_Context *C = m_script;
    // The file-data dict is held here only during construction. Afterwards it is reached through
    // the table's "$_fileData" property, as getFileData does.
    vez_Variable table = vez_MakeNull(), fileData = vez_MakeNull();
    vez_CreateDict(C, &table, 0);
    m_scriptTable = ScriptValue::adopt(C, table);
    vez_CreateDict(C, &fileData, 0);
    ScriptValue held = ScriptValue::adopt(C, fileData);
    vez_SetPropertyByName(C, &m_scriptTable.get(), "$_fileData", &held.get());
}

Level::~Level()
{
    // The entity sets are not walked: when the engine is torn down its
    // entities may be gone already. Each entity leaves its grid on its own
    // when it is deleted.
    m_entityGrid.reset();
    m_staticGrid.reset();
    // Detach runs only when a script object was made, and before the reset, so the hook still sees
    // the object.
    if (detachScriptObject && !m_scriptObject.isNull())
        detachScriptObject(*this);
    m_scriptObject.reset();
    m_scriptTable.reset();
}

bool Level::setArea(double x, double y, int32_t width, int32_t height)
{
    // Every check comes before any assignment, so a refused call leaves the level unchanged. For
    // example, a width of 16385 (kMaxSize + 1) or a NaN position is refused.
    if (!std::isfinite(x) || !std::isfinite(y) || width < 0 || height < 0 || width > kMaxSize || height > kMaxSize)
        return false;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    rebuildGrids();
    return true;
}

void Level::rebuildGrids()
{
    m_entityGrid.reset();
    m_staticGrid.reset();
    // While the level is placed in a world map it makes no own entity grid. entityGrid() then
    // returns the world's grid, and the entities below are reinserted there.
    if (!m_world)
        m_entityGrid = std::make_unique<EntitySpatialGrid<AbstractLevelEntity>>(m_x, m_y, m_width, m_height,
                                                                                kEntityGridCell, kEntityGridCell);
    m_staticGrid = std::make_unique<EntitySpatialGrid<StaticLevelEntity>>(m_x, m_y, m_width, m_height);
    EntitySpatialGrid<AbstractLevelEntity> *grid = entityGrid();
    // Entities marked removed are skipped, so they do not come back into a grid after the engine
    // deletes them.
    for (AbstractLevelEntity *entity : m_entities)
        if (!entity->hasFlags(ENTITY_REMOVED))
            grid->insert(entity);
    for (const auto &sign : m_signs)
        m_staticGrid->insert(sign.get());
    for (const auto &link : m_links)
        m_staticGrid->insert(link.get());
    // A placed level that a reader sized anew (a JSON level is not one
    // cell large) is found over its whole area.
    if (m_world)
        m_world->levelGrid().update(this);
}

EntitySpatialGrid<AbstractLevelEntity> *Level::entityGrid()
{
    return m_world ? &m_world->entityGrid() : m_entityGrid.get();
}

Tilemap *Level::getTileLayer(int32_t layer) const
{
    if (layer == 0)
        return m_layerZero;
    auto it = m_tileLayers.find(layer);
    return it == m_tileLayers.end() ? nullptr : it->second.get();
}

Tilemap *Level::getOrCreateTileLayer(int32_t layer)
{
    if (Tilemap *existing = getTileLayer(layer))
        return existing;
    // The pixel size divided by the tile size truncates: with 16-pixel tiles, a level 250 pixels
    // wide gets 15 columns.
    auto tilemap = std::make_unique<Tilemap>(this, m_x, m_y, m_width / kTileSize, m_height / kTileSize, layer);
    tilemap->fill(kEmptyTileCell);
    Tilemap *made = tilemap.get();
    // Going through setTileLayer means a new layer 0 also updates m_layerZero.
    setTileLayer(layer, std::move(tilemap));
    return made;
}

void Level::setTileLayer(int32_t layer, std::unique_ptr<Tilemap> tilemap)
{
    Tilemap *stored = tilemap.get();
    // A null tilemap erases the entry. For layer 0 the shortcut becomes null as well, so it still
    // matches the map.
    if (tilemap)
        m_tileLayers[layer] = std::move(tilemap);
    else
        m_tileLayers.erase(layer);
    if (layer == 0)
        m_layerZero = stored;
}

void Level::setTilesetImage(const HashedString &name)
{
    m_tilesetImageName = name;
    // Clearing the checked flag lets the next draw run the image check again for the new name.
    m_tilesetImage.reset();
    m_tilesetImageChecked = false;
}

Image *Level::tilesetImageForDrawing()
{
    if (m_world)
        return m_world->tilesetImageForDrawing();
    if (!m_resources)
        return nullptr;
    // The image is looked up once. A failed lookup is remembered, so the lookup is not repeated
    // every frame.
    if (!m_tilesetImage && !m_tilesetImageFailed) {
        m_tilesetImage = m_resources->get<Image>(m_tilesetImageName, true);
        m_tilesetImageFailed = !m_tilesetImage;
    }
    // A level drawn black says once why.
    if (!m_tilesetImageChecked)
        m_tilesetImageChecked =
            checkTilesetImage(m_tilesetImage.get(), *m_resources, "level", m_name.text(), m_tilesetImageName.text());
    return m_tilesetImage.get();
}

void Level::addSign(std::unique_ptr<Sign> sign)
{
    // The sign joins the static grid before ownership moves into m_signs. The grid holds the same
    // object the vector now owns.
    m_staticGrid->insert(sign.get());
    m_signs.push_back(std::move(sign));
}

void Level::removeSigns()
{
    // Each sign leaves the static grid before the vector frees it, so the grid keeps no pointer to
    // a deleted sign.
    for (const auto &sign : m_signs)
        m_staticGrid->remove(sign.get());
    m_signs.clear();
}

void Level::addLink(std::unique_ptr<LevelLink> link)
{
    m_staticGrid->insert(link.get());
    m_links.push_back(std::move(link));
}

Rectangle Level::getBounds() const
{
    // Until the world map has loaded, moving objects are kept inside this level alone.
    if (m_world && m_world->hasLoaded())
        return m_world->worldArea();
    return Rectangle(m_x, m_y, m_width, m_height);
}

ScriptValue Level::getFileData() const
{
    // A level built without an engine has no script table and returns a null value.
    if (m_scriptTable.isNull())
        return ScriptValue();
    vez_Context *C = m_script;
    vez_Variable key = vez_MakeNull(), out = vez_MakeNull();
    vez_MakeCString(C, &key, "$_fileData");
    ScriptValue heldKey = ScriptValue::adopt(C, key);
    // When the entry is missing the result is null. out is adopted only after a successful lookup.
    if (!vez_GetIndexQuiet(C, &m_scriptTable.get(), &heldKey.get(), &out, VEZ_ACCESS_PROPERTY))
        return ScriptValue();
    return ScriptValue::adopt(C, out);
}

}  // namespace OrvikOnline
