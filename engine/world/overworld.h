// A world map: levels joined into one seamless area, one level per cell of
// 1024 x 1024 pixels, with one coordinate space, one entity grid shared by
// all its levels and one tileset image they all draw with. Read from a
// ".gmap" file (gmap_format.h); a Resource of type "overworld" kept in the
// engine's world-map registry (OrvikEngine::getOverworld), never deleted
// while levels are placed in it.
//
// Reading places the named levels: each is found in (or made in, unread)
// the engine's level registry, attached at (column x 1024, row x 1024) and
// put into the level grid. A world map reads no level that was new to the
// registry; levels near the view are read later (requestLevelsNear).
// A level is placed in one world map only: a later placement (the same
// name twice in one map, or a level of another map) is refused with a line
// printed, so no grid keeps an entity of a level placed elsewhere.
//
// Threads: the resource manager's loader thread calls load() when the
// file server delivered the file; that only marks the file as arrived. The
// main thread reads it with readArrivedFile (the engine's tick does), since
// reading changes the level registry and the grids. Everything else is
// main-thread only.
#pragma once

#include "core/resource/resource.h"
#include "core/resource/resource_ref.h"
#include "core/util/hashed_string.h"
#include "engine/grid/entity_spatial_grid.h"
#include "engine/level/level_world.h"
#include "engine/world/gmap_format.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace OrvikOnline {

class OrvikEngine;

class Overworld final : public Resource, public LevelWorld {
public:
    // Levels near the view are read when they lie within this many pixels
    // of it.
    static constexpr int32_t kPreloadMargin = 500;

    // Empty: no path, "pics1.png" as tileset image, grids of no area.
    explicit Overworld(const HashedString &name);
    ~Overworld() override;

    static const HashedString &resourceTypeKey();
    const HashedString &typeKey() const override;

    // Loader thread: the file arrived at the local path; marks it for
    // readArrivedFile unless the map has content already.
    void load() override;
    // Main thread: reads the file at `path` and places its levels in the
    // engine's registry. False when the file cannot be opened or is refused
    // by the reader (a clear line printed): the map stays empty. A map that
    // has content is not read again (true).
    bool loadGmap(const std::string &path);
    // The same for the lines of a file already read (without an engine the
    // grids are made but no level is placed).
    bool loadGmapLines(const std::vector<std::string> &lines);
    // Main thread: reads the file the loader thread marked as arrived, at
    // the resource's local path; false when there was none or it failed.
    bool readArrivedFile();
    bool hasArrivedFile() const { return m_fileArrived.load(); }

    // --- What levels and the client read ---
    // The whole area in pixels (0 until the level block is read).
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    const HashedString &tilesetImageName() const { return m_tilesetImageName; }
    // The level whose cell holds the point, or null.
    Level *levelAt(double x, double y);
    // Levels whose cells meet the rectangle (not exact), in grid order.
    std::vector<Level *> levelsIn(const IRectangle &area);
    // Asks the engine to read every level within kPreloadMargin pixels of
    // the view (OrvikEngine::requestLevelLoad: only with local authority,
    // and a level is read once).
    void requestLevelsNear(OrvikEngine &engine, const IRectangle &view);

    // --- LevelWorld ---
    EntitySpatialGrid<AbstractLevelEntity> &entityGrid() override { return *m_entityGrid; }
    IEntitySpatialMap<Level> &levelGrid() override { return *m_levelGrid; }
    Rectangle worldArea() const override { return Rectangle(0, 0, m_width, m_height); }
    // The level block has been read. (The resource's loaded flag is also
    // set by the loader thread when the file arrives, before it is read.)
    bool hasLoaded() const override { return m_contentRead.load(); }
    // The tileset image, looked up once (a failed lookup is not repeated).
    Image *tilesetImageForDrawing() override;

private:
    void place(OrvikEngine &engine, const GmapFile &file);

    int32_t m_width = 0;
    int32_t m_height = 0;
    ResourceRef<Image> m_tilesetImage;
    bool m_tilesetImageFailed = false;
    bool m_tilesetImageChecked = false;  // decided, and its warning, if any, printed
    HashedString m_tilesetImageName;
    std::unique_ptr<EntitySpatialGrid<Level>> m_levelGrid;
    std::unique_ptr<EntitySpatialGrid<AbstractLevelEntity>> m_entityGrid;
    std::atomic<bool> m_contentRead{false};
    std::atomic<bool> m_fileArrived{false};
};

}  // namespace OrvikOnline
