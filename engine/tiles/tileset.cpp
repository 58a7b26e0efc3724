/*
 * Turns a tileset file's JSON text into TilesetContent and makes it a resource the manager can
 * load. parseTileset keeps a default for each key that is missing or of the wrong type, and fails
 * only on text that is not JSON or on an out-of-range tile count. loadFromFile reads and parses
 * the file, and registerTilesetType routes the manager's HS_TILESET loads to it.
 */
#include "engine/tiles/tileset.h"

#include "core/resource/resource_manager.h"
#include "core/util/file_access.h"
#include "core/util/key_constants.h"
#include "core/util/text_utils.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace OrvikOnline {

namespace {

using JsonTree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// hcount or vcount: 0 when missing or not a number; false when the number
// is outside 0..kMaxTilesetTiles (checked as a double, before any cast).
bool readTileCount(const cJSON *root, const char *key, int32_t &out, std::string *error)
{
    const cJSON *item = cJSON_GetObjectItem(root, key);
    out = 0;
    if (!cJSON_IsNumber(item))
        return true;
    const double value = item->valuedouble;
    // The range is written negated so that NaN fails too, and it is checked on the double because
    // casting a value beyond int32_t, such as 1e20, is undefined; 1024.5 passes and truncates to
    // 1024, while 1025 is refused.
    if (!(value >= 0.0 && value < kMaxTilesetTiles + 1.0)) {
        if (error)
            *error = std::string(key) + " out of range";
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

std::optional<TilesetContent> parseTileset(std::string_view text, std::string *error)
{
    // The length is passed, so the string_view need not end in a NUL; JsonTree frees the tree on
    // every return path.
    JsonTree root(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
    if (!root) {
        if (error)
            *error = "not JSON";
        return std::nullopt;
    }
    TilesetContent content;
    const cJSON *image = cJSON_GetObjectItem(root.get(), "defaultImage");
    if (cJSON_IsString(image))
        content.defaultImage = image->valuestring;
    // This short-circuits: when hcount fails, vcount is not read and the error names hcount.
    if (!readTileCount(root.get(), "hcount", content.hcount, error) ||
        !readTileCount(root.get(), "vcount", content.vcount, error))
        return std::nullopt;

    const cJSON *types = cJSON_GetObjectItem(root.get(), "defaultTileTypes");
    if (cJSON_IsString(types)) {
        std::vector<std::string> words;
        splitString(types->valuestring, " ", words);
        content.tileTypes.reserve(words.size());
        // Each word is read in base 16, so "1a" gives 26, and a word with no hex digits gives 0.
        for (const std::string &word : words)
            content.tileTypes.push_back(static_cast<int32_t>(std::strtoul(word.c_str(), nullptr, 16)));
    }
    return content;
}

Tileset::Tileset(const HashedString &name, TilesetContent content) : Resource(name), m_content(std::move(content))
{
}

const HashedString &Tileset::resourceTypeKey()
{
    return HS_TILESET;
}

std::unique_ptr<Tileset> Tileset::loadFromFile(const HashedString &name, const std::string &path)
{
    const std::string text = readWholeFile(path);
    std::string error;
    std::optional<TilesetContent> content = parseTileset(text, &error);
    if (!content) {
        // Empty text fails as not JSON but prints nothing.
        if (!text.empty())
            std::printf("BAD TILESET: %s: %s\n", name.c_str(), error.c_str());
        return nullptr;
    }
    return std::make_unique<Tileset>(name, std::move(*content));
}

void registerTilesetType(ResourceManager &manager)
{
    ResourceType type;
    type.loadFile = [](const HashedString &name, const std::string &path) -> std::unique_ptr<Resource> {
        return Tileset::loadFromFile(name, path);
    };
    manager.registerType(HS_TILESET, std::move(type));
}

}  // namespace OrvikOnline
