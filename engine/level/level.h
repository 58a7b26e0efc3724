// A level: one rectangular piece of the world with its tile layers, signs
// and links, the NPC records read from its file, the entities in it, and
// the script values through which scripts reach it.
//
// A level is alone, with its own entity grid, or placed in a world map
// (LevelWorld), whose shared entity grid it uses instead. All positions are
// world pixels; a tile is 16 x 16 pixels.
//
// Load states: new -> loading -> loaded (NPC records wait) or failed (never
// read again); the registry makes a loaded level active once its NPCs are
// spawned. A level the server sends is filled and made active directly.
// Only an active level is drawn and tested tile by tile.
//
// Invariants:
// - Every entity of `entities` not marked removed is in exactly one entity
//   grid: the world map's when the level is placed in one, else its own.
// - `players` is the subset of `entities` whose kind is player.
// - The layer-0 shortcut equals the layer-0 entry of the layer map.
// - Every sign and link is in the static grid.
// The level owns its layers, signs, links, records, grids and script
// values; it does not own its entities (the engine does) nor its world map.
// Main thread only.
#pragma once

#include "core/util/hashed_string.h"
#include "core/util/rectangle.h"
#include "engine/grid/entity_spatial_grid.h"
#include "engine/level/level_link.h"
#include "engine/level/level_npc_record.h"
#include "engine/level/sign.h"
#include "core/resource/resource_ref.h"
#include "engine/script/script_value.h"
#include "vezudozu/runtime/vez_value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace OrvikOnline {

class AbstractLevelEntity;
class Image;
class ResourceManager;
class LevelWorld;
class Tilemap;
class Tileset;
struct JsonLevel;
struct TextLevel;

enum LevelLoadState : int32_t {
    LEVEL_NEW = 0,
    LEVEL_FAILED = 1,
    LEVEL_LOADING = 2,
    LEVEL_LOADED = 3,
    LEVEL_ACTIVE = 4,
};

// The record handed to the tile and entity blocking tests.
struct CollisionQuery {
    int32_t layer = 0;
    Rectangle area;
    Rectangle hit;  // written by a test that reports a blocker
};

// The usual filter of Level::findEntityInRect: a candidate that is not the
// mover (the user data) and blocks.
bool blocksMoverFilter(AbstractLevelEntity *candidate, uint64_t mover);

class Level final : public ISpatialMapItem {
public:
    using EntitySet = std::unordered_set<AbstractLevelEntity *>;

    // Levels are 256 x 256 pixels until a reader or the server sizes them.
    static constexpr int32_t kDefaultSize = 256;
    // The largest level side accepted from a file or a message.
    static constexpr int32_t kMaxTiles = 1024;
    static constexpr int32_t kMaxSize = kMaxTiles * 16;
    // The cells of a level's own entity grid: moving objects search the
    // grid around them every tick, and small cells keep the objects each
    // search passes few in a crowded level.
    static constexpr int32_t kEntityGridCell = 64;
    // The most distinct tile layers a level file may make: every layer is a
    // whole grid of cells, so a file naming many layer numbers would
    // otherwise take memory far beyond its own size.
    static constexpr int32_t kMaxTileLayers = 64;

    // A new, empty level; its script table gets an empty "$_fileData" dict
    // when an engine exists.
    Level(double x, double y, const HashedString &name);
    ~Level() override;
    Level(const Level &) = delete;
    Level &operator=(const Level &) = delete;

    double getX() const override { return m_x; }
    double getY() const override { return m_y; }
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    // A level's rectangle changes through setArea only.
    void set(double, double, int32_t, int32_t) override {}

    // --- Loading ---
    // Reads the file at the file path: JSON for names ending in ".lvl", else
    // text. A failed level stays failed and is not read again.
    bool load();
    // Turns the NPC records into NPCs (through npcSpawner); false when
    // nothing spawned them.
    bool spawnFileNpcs();
    // Places the records of a text level into this level (the text reader's
    // second half); false when the tileset "pics1.json" is not available.
    bool loadText(const TextLevel &text);
    // Places the records of a JSON level into this level: its size, tileset,
    // layers (their types from the tileset, when one is found), signs, links
    // and NPC records. Never fails.
    bool loadJson(const JsonLevel &json);
    // Reads the JSON level file at `path` into this level; false (with one
    // error line) when it cannot be read, does not parse, or its type or
    // version is not "level" / "1.0". The load state is left to the caller.
    bool loadJson(const std::string &path);
    LevelLoadState loadState() const { return m_loadState; }
    void setLoadState(LevelLoadState state) { m_loadState = state; }
    const std::string &filePath() const { return m_filePath; }
    void setFilePath(const std::string &path) { m_filePath = path; }
    // A new level's rectangle (the server's level message): sets it and
    // makes new grids. Refused (false, nothing changed) for a non-finite
    // position, a negative size or one above kMaxSize, so that a layer of
    // the level never needs more than kMaxTiles x kMaxTiles cells.
    bool setArea(double x, double y, int32_t width, int32_t height);

    // --- Tile layers ---
    Tilemap *getTileLayer(int32_t layer) const;
    // The layer, made when missing: the level's size in tiles, every cell
    // empty.
    Tilemap *getOrCreateTileLayer(int32_t layer);
    // Stores the layer under its index, deleting the one it replaces.
    void setTileLayer(int32_t layer, std::unique_ptr<Tilemap> tilemap);
    const std::unordered_map<int32_t, std::unique_ptr<Tilemap>> &tileLayers() const { return m_tileLayers; }

    // --- Tileset image ---
    const HashedString &tilesetImageName() const { return m_tilesetImageName; }
    // A cached image is given back so that the next draw looks the new name
    // up.
    void setTilesetImage(const HashedString &name);
    // The image tile layers draw with: the world map's when the level is
    // placed in one, else the level's own, looked up once (a failed lookup
    // is not repeated).
    Image *tilesetImageForDrawing();

    // --- Signs and links ---
    void addSign(std::unique_ptr<Sign> sign);
    // Drops every sign (the server's level message brings the whole set
    // again).
    void removeSigns();
    void addLink(std::unique_ptr<LevelLink> link);
    const std::vector<std::unique_ptr<Sign>> &signs() const { return m_signs; }
    const std::vector<std::unique_ptr<LevelLink>> &links() const { return m_links; }
    IEntitySpatialMap<StaticLevelEntity> &staticGrid() { return *m_staticGrid; }

    // --- NPC records ---
    std::vector<LevelNpcRecord> &npcRecords() { return m_npcRecords; }

    // --- Entities ---
    // Joins the level's sets and, unless marked removed, its entity grid.
    // Refuses (false) an entity that is already removed: it would stay in
    // the sets after the engine deletes it.
    bool addEntity(AbstractLevelEntity *entity);
    void removeEntity(AbstractLevelEntity *entity);
    // An object came into range of the level (players count, wake the
    // suspended, fire onPlayerEnters) or left it (onPlayerLeaves; the local
    // player leaving lets the others drop their images).
    void notifyEntityEntered(AbstractLevelEntity *entity);
    void notifyEntityLeft(AbstractLevelEntity *entity);
    const EntitySet &entities() const { return m_entities; }
    const EntitySet &players() const { return m_players; }
    int32_t playerCount() const { return m_playerCount; }
    // The entity grid in use: the world map's or the level's own.
    EntitySpatialGrid<AbstractLevelEntity> *entityGrid();
    // Calls the script event `name` (a string) with the arguments on every
    // scripted NPC of the level except the sender (which may be null): the
    // client side, and with local authority the server side too; a side
    // whose class lacks the function is skipped. The NPCs are collected
    // first, so that what the handlers do to the level does not disturb the
    // walk (level_npc_events.cpp).
    void fireNpcEvent(AbstractLevelEntity *sender, const vez_Variable &name, const std::vector<vez_Variable> &args);
    // Makes new, empty grids over the current rectangle (no own entity grid
    // while placed in a world map) and puts the entities, signs and links
    // back in.
    void rebuildGrids();

    // --- World map ---
    LevelWorld *overworld() const { return m_world; }
    // Places the level in a world map at (x, y): its contents move with it
    // (unless the level is new), edge links are dropped, and everything
    // joins the new grids. Refused (false, nothing changed) for a position
    // that is not finite.
    bool attachToOverworld(LevelWorld *world, double x, double y);
    // The area moving objects stay in: the whole world map once it has
    // loaded, else the level itself.
    Rectangle getBounds() const;
    // The level of the world map under the entity's top-left corner, when
    // the entity no longer overlaps this level; else null.
    Level *neighbourFor(const AbstractLevelEntity &entity) const;

    // --- Blocking tests ---
    // Tiles of the mask's types under the query area, across the levels of
    // a world map; a level that is not active blocks as a whole.
    bool testTileCollision(CollisionQuery &query, uint32_t mask) const;
    static bool testTileCollisionLocal(const Level &level, CollisionQuery &query, uint32_t mask);
    // The first entity under the area that the filter accepts.
    bool findEntityInRect(CollisionQuery &query, IEntitySpatialMap<AbstractLevelEntity>::Filter filter,
                          uint64_t userData);

    // --- Script side ---
    const HashedString &name() const { return m_name; }
    const vez_Variable &scriptObject() const { return m_scriptObject.get(); }
    const vez_Variable &scriptTable() const { return m_scriptTable.get(); }
    // The "$_fileData" entry of the script table, with one reference for the
    // caller (null when missing).
    ScriptValue getFileData() const;

    // Set by the script bindings: makes the level's script object, and lets
    // it go (clearing its native part) when the level is destroyed.
    static ScriptValue (*makeScriptObject)(Level &level);
    static void (*detachScriptObject)(Level &level);
    // Set by the NPC code: turns the level's records into NPCs.
    static bool (*npcSpawner)(Level &level);

private:
    void fillFileData(const TextLevel &text);

    // The engine's, when one existed at construction: where the tileset and
    // its image come from and go back to, and the context of the script
    // values.
    ResourceManager *m_resources = nullptr;
    vez_Context *m_script = nullptr;
    LevelLoadState m_loadState = LEVEL_NEW;
    std::vector<LevelNpcRecord> m_npcRecords;
    LevelWorld *m_world = nullptr;
    ResourceRef<Tileset> m_tileset;  // tile types of a text level, or of a JSON level naming one
    ResourceRef<Image> m_tilesetImage;
    bool m_tilesetImageFailed = false;
    bool m_tilesetImageChecked = false;  // its warning, if any, was printed
    double m_x;
    double m_y;
    int32_t m_width = kDefaultSize;
    int32_t m_height = kDefaultSize;
    int32_t m_playerCount = 0;
    std::string m_filePath;
    HashedString m_name;
    HashedString m_tilesetImageName;
    Tilemap *m_layerZero = nullptr;
    std::unique_ptr<EntitySpatialGrid<AbstractLevelEntity>> m_entityGrid;
    std::unique_ptr<EntitySpatialGrid<StaticLevelEntity>> m_staticGrid;
    EntitySet m_players;
    EntitySet m_entities;
    std::unordered_map<int32_t, std::unique_ptr<Tilemap>> m_tileLayers;
    std::vector<std::unique_ptr<LevelLink>> m_links;
    std::vector<std::unique_ptr<Sign>> m_signs;
    ScriptValue m_scriptObject;
    ScriptValue m_scriptTable;
};

}  // namespace OrvikOnline
