/*
 * Parses JSON level text into a JsonLevel. parseJsonLevel checks the size, the root kind and the
 * type and version strings, then reads the tile counts. It then collects tile layers, signs, links
 * and NPC objects, skipping entries of the wrong JSON kind and defaulting missing fields to 0 or
 * an empty string. Tile rows come as chunks of words that are decoded and clipped to the level's
 * width and height, and each failure leaves a reason in the error string.
 */
#include "engine/level/json_level_format.h"

#include "core/util/file_access.h"
#include "engine/level/level.h"

#include <cjson/cJSON.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace OrvikOnline {

namespace {

using JsonTree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

const cJSON *member(const cJSON *object, const char *key)
{
    return cJSON_GetObjectItem(object, key);
}

std::string readString(const cJSON *object, const char *key)
{
    const cJSON *item = member(object, key);
    // A missing key, a non-string value or a null string all read as empty.
    return cJSON_IsString(item) && item->valuestring ? std::string(item->valuestring) : std::string();
}

// A number truncated toward zero; the fallback when there is none or no
// 32-bit integer holds it (checked as a double, before any cast).
int32_t toInt(const cJSON *item, int32_t fallback)
{
    if (!cJSON_IsNumber(item))
        return fallback;
    // Truncation goes toward zero, so 3.7 gives 3 and -3.7 gives -3. A value of 3e9 lies outside
    // the range and gives the fallback, and the negated test sends NaN there too.
    const double value = std::trunc(item->valuedouble);
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        return fallback;
    return static_cast<int32_t>(value);
}

int32_t readInt(const cJSON *object, const char *key, int32_t fallback = 0)
{
    return toInt(member(object, key), fallback);
}

// A single-precision number; 0 when there is none or a float cannot hold it.
float readFloat(const cJSON *object, const char *key)
{
    const cJSON *item = member(object, key);
    // The negated comparison also rejects NaN; infinities and magnitudes beyond FLT_MAX read as 0.
    if (!cJSON_IsNumber(item) || !(std::fabs(item->valuedouble) <= FLT_MAX))
        return 0.0f;
    return static_cast<float>(item->valuedouble);
}

// hcount or vcount: 1 when absent; false when outside 1..kMaxTiles.
bool readTileCount(const cJSON *root, const char *key, int32_t &out, std::string *error)
{
    const cJSON *item = member(root, key);
    // The output is set before the check, so an absent or non-numeric value leaves 1. A value of
    // 0.5 truncates to 0 and is an error.
    out = 1;
    if (!cJSON_IsNumber(item))
        return true;
    const double value = std::trunc(item->valuedouble);
    if (!(value >= 1.0 && value <= Level::kMaxTiles)) {
        if (error)
            *error = std::string(key) + " out of range (1 to " + std::to_string(Level::kMaxTiles) + ")";
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

// The words of one chunk that land inside a level of hcount x vcount tiles.
JsonChunk readChunk(const cJSON *chunk, int32_t hcount, int32_t vcount)
{
    JsonChunk out;
    const int64_t x = toInt(cJSON_GetArrayItem(chunk, 0), 0);
    const int64_t y = toInt(cJSON_GetArrayItem(chunk, 1), 0);
    const cJSON *words = cJSON_GetArrayItem(chunk, 2);
    // A chunk is an array of column, row and a string of tile words. A row outside the level or a
    // missing word string yields a chunk with no cells, which the caller drops.
    if (y < 0 || y >= vcount || !cJSON_IsString(words) || !words->valuestring)
        return out;
    out.row = static_cast<int32_t>(y);
    int64_t column = x;
    bool full = false;
    // Words left of column 0 are counted but not kept. Starting at x -2 with five words in a row
    // of 4 tiles keeps the last three, at columns 0 to 2; starting at x 2 keeps two, at columns 2
    // and 3.
    forEachTileWord(words->valuestring, [&](std::string_view word) {
        // The row ends at the level's edge: no wrapping.
        if (full || column >= hcount) {
            // Once the row is full, the flag turns every later word of the string into a no-op.
            full = true;
            return;
        }
        if (column >= 0) {
            if (out.cells.empty())
                out.column = static_cast<int32_t>(column);
            out.cells.push_back(decodeTileWord(word));
        }
        ++column;
    });
    return out;
}

}  // namespace

TileCell decodeTileWord(std::string_view word)
{
    uint32_t value = 0;
    for (char c : word) {
        uint32_t digit;
        if (c >= 'A' && c <= 'Z')
            digit = static_cast<uint32_t>(c - 'A');
        else if (c >= 'a' && c <= 'z')
            digit = static_cast<uint32_t>(c - 'a') + 26;
        else if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0') + 52;
        else if (c == '+')
            digit = 62;
        else if (c == '/')
            digit = 63;
        else
            digit = 0xFFFFFFFFu;
        // Each character adds six bits below the earlier ones, so "BA" gives 1 << 6 | 0 = 64. Bits
        // shifted past the top of the 32-bit value are lost.
        value = (value << 6) | digit;
    }
    return value;
}

TileCell retypeTileCell(TileCell cell, const std::vector<int32_t> &tileTypes, int32_t tilesetColumns)
{
    // The tile's row and column in the tileset index tileTypes row by row; an index outside the
    // table gives type 0.
    const int64_t index = static_cast<int64_t>(tileCellRow(cell)) * tilesetColumns + tileCellColumn(cell);
    const uint32_t type = index >= 0 && index < static_cast<int64_t>(tileTypes.size())
                              ? tileTypes[static_cast<size_t>(index)] & 0xFFu
                              : 0u;
    // Only the low 8 bits of the type are used. The mask clears bits 20 to 27 before the type is
    // written there and keeps every other bit of the cell.
    return (cell & 0xF00FFFFFu) | type << 20;
}

std::optional<JsonLevel> parseJsonLevel(std::string_view text, std::string *error)
{
    auto fail = [error](const std::string &why) -> std::optional<JsonLevel> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (text.size() > kMaxJsonLevelBytes)
        return fail("file larger than " + std::to_string(kMaxJsonLevelBytes) + " bytes");
    JsonTree root(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
    if (!root || !cJSON_IsObject(root.get()))
        return fail("not a JSON object");
    const cJSON *top = root.get();
    // Both strings must match exactly; a missing or non-string field reads as empty and fails.
    if (readString(top, "type") != "level")
        return fail("type is not \"level\"");
    if (readString(top, "version") != "1.0")
        return fail("version is not \"1.0\"");

    JsonLevel level;
    std::string why;
    if (!readTileCount(top, "hcount", level.hcount, &why) || !readTileCount(top, "vcount", level.vcount, &why))
        return fail(why);
    level.tileset = readString(top, "tileset");
    level.tilesetImage = readString(top, "tilesetImage");

    const cJSON *layers = member(top, "tileLayers");
    if (cJSON_IsArray(layers)) {
        std::unordered_set<int32_t> indexes;
        const int64_t cellsPerLayer = int64_t(level.hcount) * level.vcount;
        const cJSON *layer = nullptr;
        cJSON_ArrayForEach(layer, layers)
        {
            const cJSON *chunks = member(layer, "chunks");
            if (!cJSON_IsObject(layer) || !cJSON_IsArray(chunks))
                continue;
            JsonTileLayer read;
            read.index = readInt(layer, "index");
            // Only the first layer with a given index raises the count toward the layer and cell
            // limits; a later layer reusing that index is still added as its own entry. A layer
            // without a chunks array is skipped and not counted.
            if (indexes.insert(read.index).second) {
                const int64_t count = static_cast<int64_t>(indexes.size());
                if (count > kMaxJsonLevelLayers || count * cellsPerLayer > kMaxJsonLevelCells)
                    return fail("too many tile layers (" + std::to_string(count) + ")");
            }
            const cJSON *chunk = nullptr;
            cJSON_ArrayForEach(chunk, chunks)
            {
                if (!cJSON_IsArray(chunk))
                    continue;
                JsonChunk cells = readChunk(chunk, level.hcount, level.vcount);
                if (!cells.cells.empty())
                    read.chunks.push_back(std::move(cells));
            }
            // A layer whose chunks all came out empty is still kept, with no chunks.
            level.layers.push_back(std::move(read));
        }
    }

    const cJSON *item = nullptr;
    const cJSON *signs = member(top, "signs");
    if (cJSON_IsArray(signs)) {
        cJSON_ArrayForEach(item, signs)
        {
            if (!cJSON_IsObject(item))
                continue;
            level.signs.push_back(JsonSign{readInt(item, "x"), readInt(item, "y"), readInt(item, "width"),
                                           readInt(item, "height"), readString(item, "text")});
        }
    }
    const cJSON *links = member(top, "links");
    if (cJSON_IsArray(links)) {
        cJSON_ArrayForEach(item, links)
        {
            if (!cJSON_IsObject(item))
                continue;
            level.links.push_back(JsonLink{readInt(item, "x"), readInt(item, "y"), readInt(item, "width"),
                                           readInt(item, "height"), readString(item, "nextLevel"),
                                           readString(item, "nextX"), readString(item, "nextY")});
        }
    }
    const cJSON *objects = member(top, "objects");
    if (cJSON_IsArray(objects)) {
        cJSON_ArrayForEach(item, objects)
        {
            // Objects of any other type are skipped without error.
            if (!cJSON_IsObject(item) || readString(item, "type") != "levelNPCv1")
                continue;
            LevelNpcRecord npc;
            npc.imageName = readString(item, "image");
            npc.code = readString(item, "code");
            npc.x = readFloat(item, "x");
            npc.y = readFloat(item, "y");
            level.npcs.push_back(std::move(npc));
        }
    }
    // These limits are checked only after every entry has been read, so an oversize list is parsed
    // in full before the level is rejected. Signs and links are each held to the sign limit
    // separately.
    if (level.npcs.size() > kMaxJsonLevelNpcs)
        return fail("too many NPC objects (" + std::to_string(level.npcs.size()) + ")");
    if (level.signs.size() > kMaxJsonLevelSigns || level.links.size() > kMaxJsonLevelSigns)
        return fail("too many signs or links");
    return level;
}

bool isJsonLevelName(std::string_view name)
{
    constexpr std::string_view suffix = ".lvl";
    // The suffix match is case-sensitive, and the bare name ".lvl" matches.
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

std::optional<JsonLevel> readJsonLevelFile(const std::string &path, std::string &error)
{
    std::unique_ptr<IDataStream> stream = FileAccessManager::instance().open(path, "rb");
    if (!stream) {
        error = "cannot be read";
        return std::nullopt;
    }
    const int32_t size = stream->size();
    // The size is checked before the buffer is allocated.
    if (size < 0 || static_cast<size_t>(size) > kMaxJsonLevelBytes) {
        error = "file larger than " + std::to_string(kMaxJsonLevelBytes) + " bytes";
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(size), '\0');
    // A short read shrinks the text to the bytes actually read before it is parsed.
    text.resize(stream->read(text.data(), 1, text.size()));
    return parseJsonLevel(text, &error);
}

}  // namespace OrvikOnline
