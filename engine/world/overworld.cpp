/*
 * Loads a world map in two stages: the loader thread's load() only raises m_fileArrived, and the
 * main thread's readArrivedFile clears that mark and reads the file through loadGmap and
 * loadGmapLines. Parsing resizes both grids to the map's size in levels and places each named
 * level from the engine registry at its cell corner. After that, m_contentRead makes every later
 * read return true without work. levelAt, levelsIn and requestLevelsNear query the level grid, and
 * the tileset image is looked up when the map is first drawn.
 */
#include "engine/world/overworld.h"

#include "core/render/image.h"
#include "core/resource/safe_file_name.h"
#include "core/util/key_constants.h"
#include "core/util/text_utils.h"
#include "engine/core/orvik_engine.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/level/level.h"
#include "engine/tiles/tileset_image_check.h"

#include <cstdio>

namespace OrvikOnline {

Overworld::Overworld(const HashedString &name)
    : Resource(name), m_tilesetImageName("pics1.png"),
      m_levelGrid(std::make_unique<EntitySpatialGrid<Level>>(0, 0, 0, 0, kWorldCellSize, kWorldCellSize)),
      m_entityGrid(std::make_unique<EntitySpatialGrid<AbstractLevelEntity>>(0, 0, 0, 0))
{
}

Overworld::~Overworld() = default;

const HashedString &Overworld::resourceTypeKey()
{
    return HS_OVERWORLD;
}

const HashedString &Overworld::typeKey() const
{
    return HS_OVERWORLD;
}

void Overworld::load()
{
    // A map that already has content is not marked again, so its grids are not rebuilt by a second
    // delivery.
    if (!m_contentRead.load())
        m_fileArrived.store(true);
}

bool Overworld::readArrivedFile()
{
    // exchange clears the mark as it reads it, so one arrival is read at most once, even when the
    // read then fails.
    if (!m_fileArrived.exchange(false))
        return false;
    OrvikEngine *engine = OrvikEngine::current();
    if (!engine)
        return false;
    std::string path;
    {
        auto lock = engine->resources().lock();
        path = localPath();
    }
    return loadGmap(path);
}

bool Overworld::loadGmap(const std::string &path)
{
    if (m_contentRead.load())
        return true;
    std::vector<std::string> lines;
    if (path.empty() || !readTextLines(path, lines))
        return false;
    return loadGmapLines(lines);
}

bool Overworld::loadGmapLines(const std::vector<std::string> &lines)
{
    if (m_contentRead.load())
        return true;
    std::optional<GmapFile> file = parseGmap(lines);
    if (!file)
        return false;
    if (!file->tilesetImage.empty())
        m_tilesetImageName = HashedString(file->tilesetImage);
    if (file->cellsOutside)
        std::printf("WORLD MAP %s: %zu level names outside its %d x %d levels dropped\n",
                    printableName(name().text()).c_str(), file->cellsOutside, file->widthLevels, file->heightLevels);
    // Without a level block the map is still marked as read, with zero size and no levels placed.
    if (file->hasLevelBlock) {
        m_width = file->widthLevels * kWorldCellSize;
        m_height = file->heightLevels * kWorldCellSize;
        m_levelGrid =
            std::make_unique<EntitySpatialGrid<Level>>(0, 0, m_width, m_height, kWorldCellSize, kWorldCellSize);
        m_entityGrid = std::make_unique<EntitySpatialGrid<AbstractLevelEntity>>(0, 0, m_width, m_height);
        if (OrvikEngine *engine = OrvikEngine::current())
            place(*engine, *file);
    }
    m_contentRead.store(true);
    m_fileArrived.store(false);
    setLoaded(true);
    return true;
}

void Overworld::place(OrvikEngine &engine, const GmapFile &file)
{
    for (const GmapCell &cell : file.cells) {
        // A known level is asked to load (read at once under local
        // authority); a new one is registered unread.
        Level *level = engine.getLevel(HashedString(cell.levelName), std::string(), false);
        // A level already attached, to this map or another, is skipped, so its coordinates and
        // grid entry stay as first placed.
        if (level->overworld()) {
            std::printf("LEVEL ALREADY IN A WORLD MAP: %s\n", printableName(cell.levelName).c_str());
            continue;
        }
        // This is the cell corner in map pixels: column 2, row 1 lands at (2 * kWorldCellSize,
        // kWorldCellSize).
        const double x = double(cell.column) * kWorldCellSize;
        const double y = double(cell.row) * kWorldCellSize;
        level->attachToOverworld(this, x, y);
        // Only an unread level takes the cell as its area here; a level already read keeps the
        // area it has.
        if (level->loadState() == LEVEL_NEW)
            level->setArea(x, y, kWorldCellSize, kWorldCellSize);
        m_levelGrid->insert(level);
    }
}

Level *Overworld::levelAt(double x, double y)
{
    return m_levelGrid->findAt(x, y);
}

std::vector<Level *> Overworld::levelsIn(const IRectangle &area)
{
    std::vector<Level *> found;
    m_levelGrid->queryIntoList(area, false, found, nullptr, 0);
    return found;
}

void Overworld::requestLevelsNear(OrvikEngine &engine, const IRectangle &view)
{
    // The view is grown by kPreloadMargin on each side, so its width and height each grow by twice
    // the margin.
    const Rectangle grown(view.getX() - kPreloadMargin, view.getY() - kPreloadMargin,
                          view.getWidth() + 2 * kPreloadMargin, view.getHeight() + 2 * kPreloadMargin);
    for (Level *level : levelsIn(grown))
        engine.requestLevelLoad(level);
}

Image *Overworld::tilesetImageForDrawing()
{
    // Once checkTilesetImage has returned true, the stored image is returned with no further
    // lookup or check.
    if (m_tilesetImageChecked)
        return m_tilesetImage.get();
    OrvikEngine *engine = OrvikEngine::current();
    if (!engine)
        return m_tilesetImage.get();
    if (!m_tilesetImage && !m_tilesetImageFailed) {
        m_tilesetImage = engine->resources().get<Image>(m_tilesetImageName, true);
        m_tilesetImageFailed = !m_tilesetImage;
    }
    // A world map drawn black says once why.
    m_tilesetImageChecked = checkTilesetImage(m_tilesetImage.get(), engine->resources(), "world map", name().text(),
                                              m_tilesetImageName.text());
    return m_tilesetImage.get();
}

}  // namespace OrvikOnline
