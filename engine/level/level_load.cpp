// Reading a level's file: the load states, and placing the records of a
// text level into the level (layers, links, signs, NPC records and the
// chests and baddies of "$_fileData").
#include "engine/level/level.h"

#include "core/resource/resource_manager.h"
#include "core/util/text_utils.h"
#include "engine/level/image_size_cache.h"
#include "engine/level/json_level_format.h"
#include "engine/level/text_level_format.h"
#include "engine/tiles/tilemap.h"
#include "engine/tiles/tileset.h"

#include <cstdio>
#include <string_view>

namespace OrvikOnline {

static_assert(kMaxJsonLevelLayers == Level::kMaxTileLayers, "both level formats make at most as many layers");

namespace {

const HashedString kTextTileset("pics1.json");
const HashedString kTextTilesetImage("pics1.png");

// Pushes one "key", value pair of a dict being built on the stack.
void pushKey(vez_Context *C, const char *key)
{
    vez_PushCString(C, key);
}
void pushString(vez_Context *C, const char *key, const std::string &value)
{
    pushKey(C, key);
    vez_PushBytes(C, value.data(), static_cast<int>(value.size()));
}
void pushNumber(vez_Context *C, const char *key, const vez_Variable &value)
{
    pushKey(C, key);
    vez_PushVariable(C, &value);
}

// Appends the dict made from the top `pairs` key/value pairs to the array.
void appendDict(vez_Context *C, vez_Variable &array, int32_t pairs)
{
    // The dict is built from the top 2 * pairs stack values, read as key/value pairs in the order
    // they were pushed. It is then pushed, its local reference is released, and it is appended to
    // the array as one item.
    vez_Variable dict = vez_MakeNull();
    vez_CreateDict(C, &dict, 2 * pairs);
    vez_PushVariable(C, &dict);
    vez_ReleaseValue(C, &dict);
    vez_ArrayPush(C, &array, 1);
}

}  // namespace

bool Level::load()
{
    // A failed level is never read again; every other state is read again.
    if (m_loadState == LEVEL_FAILED)
        return false;
    m_loadState = LEVEL_LOADING;
    bool ok = false;
    // The format is chosen by the level's name. For the text format, a read error, a parse error
    // and a load error all end as LEVEL_FAILED.
    if (isJsonLevelName(m_name.text())) {
        ok = loadJson(m_filePath);
    } else {
        std::vector<std::string> lines;
        if (readTextLines(m_filePath, lines)) {
            std::optional<TextLevel> text = parseTextLevel(lines);
            ok = text && loadText(*text);
        }
    }
    m_loadState = ok ? LEVEL_LOADED : LEVEL_FAILED;
    return ok;
}

bool Level::loadText(const TextLevel &text)
{
    // Text levels always have the same fixed square size, and the grids are rebuilt before
    // anything is added.
    m_width = kTextLevelPixels;
    m_height = kTextLevelPixels;
    rebuildGrids();

    // Without resources or a tileset, the load fails after the size is set. load() then marks the
    // level as failed.
    if (!m_resources)
        return false;
    ResourceManager &resources = *m_resources;
    if (!m_tileset)
        m_tileset = resources.get<Tileset>(kTextTileset, false);
    if (!m_tileset)
        return false;
    setTilesetImage(kTextTilesetImage);
    // A TILESETIMAGE line only replaces the stored name after the default image has been set.
    if (text.tilesetImage)
        m_tilesetImageName = HashedString(*text.tilesetImage);  // a looked-up image stays cached

    bool layersRefused = false;
    for (const TextBoard &board : text.boards) {
        // Once kMaxTileLayers layers exist, boards for new layer indices are skipped, while boards
        // for existing layers still load. The error is printed once per load.
        if (!getTileLayer(board.layer) && m_tileLayers.size() >= static_cast<size_t>(kMaxTileLayers)) {
            if (!layersRefused)
                std::printf("LEVEL ERROR: %s: more than %d tile layers; boards of further layers are left out\n",
                            m_name.text().c_str(), kMaxTileLayers);
            layersRefused = true;
            continue;
        }
        // The layer is created before the accepted check, so a rejected board still makes its
        // layer and counts toward the limit.
        Tilemap *layer = getOrCreateTileLayer(board.layer);
        if (!board.accepted)
            continue;
        // Each tile takes two characters; a lone trailing character is ignored.
        for (size_t j = 0; 2 * j + 1 < board.tiles.size(); ++j) {
            const BoardTile tile = decodeBoardTile(board.tiles[2 * j], board.tiles[2 * j + 1]);
            layer->setCell(board.x + static_cast<int32_t>(j), board.y,
                           boardTileCell(tile, m_tileset->tileTypes(), m_tileset->hcount()));
        }
    }
    for (const TextLink &record : text.links) {
        // Edge links are skipped when the level is already in a world map, which matches
        // attachToOverworld erasing them.
        if (record.isEdgeLink && m_world)
            continue;
        auto link =
            std::make_unique<LevelLink>(m_x + record.x, m_y + record.y, record.width, record.height, record.isEdgeLink);
        link->setTarget(record.target, record.destX, record.destY);
        addLink(std::move(link));
    }
    for (const TextSign &record : text.signs) {
        auto sign = std::make_unique<Sign>(m_x + record.x, m_y + record.y, Sign::kTextWidth, Sign::kTextHeight);
        sign->setText(record.text);
        addSign(std::move(sign));
    }
    for (LevelNpcRecord npc : text.npcs) {
        ImageSize size;
        if (!npc.imageName.empty())
            ImageSizeCache::shared().getImageSize(resources, npc.imageName, size);
        npc.width = size.width;
        npc.height = size.height;
        m_npcRecords.push_back(std::move(npc));
    }
    fillFileData(text);
    return true;
}

void Level::fillFileData(const TextLevel &text)
{
    // Without file data, chests and baddies are dropped without a message.
    ScriptValue fileData = getFileData();
    if (fileData.isNull())
        return;
    vez_Context *C = m_script;
    if (!text.chests.empty()) {
        vez_Variable chests = vez_MakeNull();
        vez_CreateArray(C, &chests, 0);
        ScriptValue held = ScriptValue::adopt(C, chests);
        for (const TextChest &chest : text.chests) {
            // The key uses the integer tile readings keyX and keyY, so it can differ from the x
            // and y values pushed next.
            pushString(C, "key", m_name.text() + ":" + std::to_string(chest.keyX) + ":" + std::to_string(chest.keyY));
            pushNumber(C, "x", vez_MakeReal(chest.x));
            pushNumber(C, "y", vez_MakeReal(chest.y));
            pushString(C, "item", chest.item);
            pushNumber(C, "signIndex", vez_MakeInt(chest.signIndex));
            // The pair count must match the five pushes above; a mismatch would build the dict
            // from the wrong stack values.
            appendDict(C, chests, 5);
        }
        vez_SetPropertyByName(C, &fileData.get(), "chests", &held.get());
    }
    if (!text.baddies.empty()) {
        vez_Variable baddies = vez_MakeNull();
        vez_CreateArray(C, &baddies, 0);
        ScriptValue held = ScriptValue::adopt(C, baddies);
        for (const TextBaddy &baddy : text.baddies) {
            pushNumber(C, "x", vez_MakeReal(baddy.x));
            pushNumber(C, "y", vez_MakeReal(baddy.y));
            pushString(C, "type", baddy.type);
            pushString(C, "verse1", baddy.verses[0]);
            pushString(C, "verse2", baddy.verses[1]);
            pushString(C, "verse3", baddy.verses[2]);
            // Six pairs, one for each push above.
            appendDict(C, baddies, 6);
        }
        vez_SetPropertyByName(C, &fileData.get(), "baddies", &held.get());
    }
}

bool Level::spawnFileNpcs()
{
    // Returns false when no spawner is set.
    return npcSpawner && npcSpawner(*this);
}

}  // namespace OrvikOnline
