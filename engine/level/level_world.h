// What a level placed in a world map needs of the world map: its shared
// entity grid, its grid of levels, its area and whether it has loaded, and
// the tileset image all its levels draw with. The world map implements it.
#pragma once

#include "core/util/rectangle.h"
#include "engine/grid/entity_spatial_grid.h"

namespace OrvikOnline {

class AbstractLevelEntity;
class Image;
class Level;

class LevelWorld {
public:
    virtual EntitySpatialGrid<AbstractLevelEntity> &entityGrid() = 0;
    virtual IEntitySpatialMap<Level> &levelGrid() = 0;
    // (0, 0, width, height) of the whole world map.
    virtual Rectangle worldArea() const = 0;
    virtual bool hasLoaded() const = 0;
    // The tileset image of every level of the world map, or null.
    virtual Image *tilesetImageForDrawing() = 0;

protected:
    ~LevelWorld() = default;
};

}  // namespace OrvikOnline
