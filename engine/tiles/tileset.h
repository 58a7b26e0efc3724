// A tileset: the image its tiles come from, its size in tiles and the tile
// type of every tile, read from a JSON file:
//
//   "defaultImage"     string  image file name        (else empty)
//   "hcount"           number  tiles per image row     (else 0)
//   "vcount"           number  tiles per image column  (else 0)
//   "defaultTileTypes" string  hexadecimal types, row-major, separated by
//                              single spaces           (else none)
//
// Keys are matched without regard to case; other keys are ignored. The
// tile at column c, row r has the type tileTypes[r * hcount + c]; nothing
// ties the number of types to hcount x vcount, so readers check the index.
// A resource of type key "tileset", loaded at once on the calling thread.
#pragma once

#include "core/resource/resource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OrvikOnline {

class ResourceManager;

// The largest hcount and vcount accepted: a tile cell addresses 1024
// columns and 1024 rows.
inline constexpr int32_t kMaxTilesetTiles = 1024;

struct TilesetContent {
    std::string defaultImage;
    int32_t hcount = 0;
    int32_t vcount = 0;
    std::vector<int32_t> tileTypes;
};

// Reads a tileset file's text. Empty when it is not JSON, or when hcount or
// vcount lies outside 0..kMaxTilesetTiles (the reason goes to `error`).
std::optional<TilesetContent> parseTileset(std::string_view text, std::string *error = nullptr);

class Tileset : public Resource {
public:
    Tileset(const HashedString &name, TilesetContent content);

    // A tileset is made whole by loadFromFile; reloading does nothing.
    void load() override {}
    const HashedString &typeKey() const override { return resourceTypeKey(); }
    static const HashedString &resourceTypeKey();

    // The tileset in the file at `path`, or null (one line printed when the
    // file is JSON but unusable). Its local path stays empty.
    static std::unique_ptr<Tileset> loadFromFile(const HashedString &name, const std::string &path);

    const std::string &defaultImage() const { return m_content.defaultImage; }
    int32_t hcount() const { return m_content.hcount; }
    int32_t vcount() const { return m_content.vcount; }
    const std::vector<int32_t> &tileTypes() const { return m_content.tileTypes; }

private:
    TilesetContent m_content;
};

// Lets the resource manager load tilesets (HS_TILESET).
void registerTilesetType(ResourceManager &manager);

}  // namespace OrvikOnline
