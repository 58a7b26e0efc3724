/*
 * Reads a LEVEL message into a LevelMessage value in full, then applies it to the client's level.
 * readLevelMessage checks completeness and bounds after each group of fields, so a refused message
 * has built nothing in the level. handleLevelMessage then finds the level and checks room for
 * entities and the total level area. After that it replaces the tile layers, signs and level-data
 * NPCs, marks the level active and hands over waiting entities. Layers past Level::kMaxTileLayers
 * and NPCs of unknown classes are dropped one by one while the rest is applied.
 */
#include "client/net/level_message.h"

#include "client/app/orvik_client.h"
#include "client/net/message_fields.h"
#include "client/net/world_support.h"
#include "core/resource/safe_file_name.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/tiles/tilemap.h"
#include "engine/world/overworld.h"

#include <cstdio>
#include <memory>
#include <unordered_set>

namespace OrvikOnline {

namespace {

constexpr uint32_t kCellBytes = 4;
// The fewest bytes a sign and an NPC record take (empty texts).
constexpr uint32_t kMinSignBytes = 3 + 3 + 3 + 3 + 3;
// An NPC record with empty texts is two one-byte lengths, two s24 and two u16: 12 bytes. A sign's
// 15 are four 24-bit fields and a 24-bit text length.
constexpr uint32_t kMinNpcBytes = 1 + 3 + 3 + 2 + 2 + 1;

bool readLayer(MessageFields &in, LevelMessage::Layer &layer, std::string &why)
{
    layer.index = in.s8();
    std::printf("LAYER: %i\n", layer.index);
    layer.x = in.u24();
    layer.y = in.u24();
    layer.width = in.u24();
    layer.height = in.u24();
    // All five fields are read first, so one complete() test covers them.
    if (!in.complete()) {
        why = "layer " + std::to_string(layer.index) + " is cut short";
        return false;
    }
    // Bounding each side before the product keeps width x height within kMaxTiles squared.
    if (layer.width > uint32_t(Level::kMaxTiles) || layer.height > uint32_t(Level::kMaxTiles)) {
        why = "layer " + std::to_string(layer.index) + " is " + std::to_string(layer.width) + " x " +
              std::to_string(layer.height) + " tiles (at most " + std::to_string(Level::kMaxTiles) + " a side)";
        return false;
    }
    // A 64 x 64 layer needs 64 * 64 * 4 = 16384 bytes; the product is taken in 64 bits before it
    // is compared.
    const uint64_t cellBytes = uint64_t(layer.width) * layer.height * kCellBytes;
    if (cellBytes > in.remaining()) {
        why = "layer " + std::to_string(layer.index) + " needs " + std::to_string(cellBytes) + " bytes of cells, " +
              std::to_string(in.remaining()) + " remain";
        return false;
    }
    // Taken in one block after the remaining check, so the pointer spans every cell.
    const uint8_t *bytes = in.bytes(uint32_t(cellBytes));
    layer.cells.resize(size_t(layer.width) * layer.height);
    for (TileCell &cell : layer.cells) {
        // Little-endian: bytes 01 02 03 04 give the cell 0x04030201.
        cell = TileCell(bytes[0]) | TileCell(bytes[1]) << 8 | TileCell(bytes[2]) << 16 | TileCell(bytes[3]) << 24;
        bytes += kCellBytes;
    }
    return true;
}

// Whether `count` records of at least `minBytes` each can still be in the
// message.
bool countFits(MessageFields &in, uint32_t count, uint32_t minBytes)
{
    // For example, 1000 NPC records need at least 12000 bytes; a larger count is refused before
    // resize allocates any records.
    return uint64_t(count) * minBytes <= in.remaining();
}

// The NPCs an earlier LEVEL message made in the level (the server's own
// objects stay).
std::vector<ScriptableLevelObject *> levelDataNpcs(Level &level)
{
    std::vector<ScriptableLevelObject *> found;
    for (AbstractLevelEntity *entity : level.entities()) {
        auto *npc = dynamic_cast<ScriptableLevelObject *>(entity);
        // Entities already flagged removed are not listed again.
        if (npc && npc->fromLevelData() && !npc->hasFlags(ENTITY_REMOVED))
            found.push_back(npc);
    }
    return found;
}

}  // namespace

std::optional<LevelMessage> readLevelMessage(ByteBuffer &reader, std::string &why)
{
    MessageFields in(reader);
    LevelMessage level;
    level.name = in.str8();
    level.worldName = in.str8();
    std::printf("NEW LEVEL: %s\n", printableName(level.name).c_str());
    std::printf("OVERWORLD: %s\n", printableName(level.worldName).c_str());
    level.x = in.u24();
    level.y = in.u24();
    level.width = in.u24();
    level.height = in.u24();
    level.tilesetImage = in.str8();
    const uint32_t layerCount = in.u8();
    if (!in.complete()) {
        why = "the level's header is cut short";
        return std::nullopt;
    }
    if (level.width > uint32_t(Level::kMaxSize) || level.height > uint32_t(Level::kMaxSize)) {
        why = "the level is " + std::to_string(level.width) + " x " + std::to_string(level.height) +
              " pixels (at most " + std::to_string(Level::kMaxSize) + " a side)";
        return std::nullopt;
    }

    std::printf("COUNT: %u\n", layerCount);
    // Each layer is checked as it is read, so the first bad layer stops the read.
    level.layers.resize(layerCount);
    for (LevelMessage::Layer &layer : level.layers)
        if (!readLayer(in, layer, why))
            return std::nullopt;

    const uint32_t signCount = in.u16();
    if (!in.complete() || !countFits(in, signCount, kMinSignBytes)) {
        why = "its " + std::to_string(signCount) + " signs are not all in the message";
        return std::nullopt;
    }
    level.signs.resize(signCount);
    // Sign texts are not checked one by one; a sign cut short shows in the complete() test after
    // the NPC count, hence that message names the signs too.
    for (LevelMessage::SignRecord &sign : level.signs) {
        sign.x = in.s24();
        sign.y = in.s24();
        sign.width = in.u24();
        sign.height = in.u24();
        sign.text = in.str24();
    }

    const uint32_t npcCount = in.u16();
    if (!in.complete() || !countFits(in, npcCount, kMinNpcBytes)) {
        why = "its signs or its " + std::to_string(npcCount) + " NPCs are not all in the message";
        return std::nullopt;
    }
    level.npcs.resize(npcCount);
    for (LevelMessage::NpcRecord &npc : level.npcs) {
        npc.className = in.str8();
        npc.x = in.s24();
        npc.y = in.s24();
        npc.width = in.u16();
        npc.height = in.u16();
        npc.imageName = in.str8();
    }
    // This last test covers the NPC records, whose texts the minimum size did not count.
    if (!in.complete()) {
        why = "its NPC records are cut short";
        return std::nullopt;
    }
    return level;
}

void handleLevelMessage(OrvikClient &client, ByteBuffer &reader)
{
    std::string why;
    std::optional<LevelMessage> message = readLevelMessage(reader, why);
    if (!message) {
        std::fprintf(stderr, "Warning: LEVEL message: %s; the level is left as it was\n", why.c_str());
        return;
    }

    // The overworld is looked up only for a non-empty name; the pointer is printed, not kept.
    if (!message->worldName.empty()) {
        Overworld *world = client.getOverworld(HashedString(message->worldName), std::string());
        std::printf("O: %p\n", static_cast<void *>(world));
    }
    Level *level = levelForMessage(client, message->name, "LEVEL");
    if (!level)
        return;
    // Counted in full: the NPCs they replace are deleted only after the
    // next tick.
    if (!roomForEntities(client, message->npcs.size(), "LEVEL"))
        return;

    // A level that was filled already keeps its rectangle.
    if (level->loadState() == LEVEL_NEW) {
        // The level's present size is replaced, so it is taken out of the total: with levels
        // totalling 1000000 and this level 100 x 100, a 640 x 480 message gives 1000000 - 10000 +
        // 307200 = 1297200.
        const uint64_t area = client.levelArea() - uint64_t(level->getWidth()) * uint64_t(level->getHeight()) +
                              uint64_t(message->width) * message->height;
        if (area > kMaxServerLevelArea) {
            std::fprintf(stderr,
                         "Warning: LEVEL message: level %s of %u x %u pixels would make the levels larger than %llu "
                         "square pixels together; refused\n",
                         printableName(message->name).c_str(), message->width, message->height,
                         static_cast<unsigned long long>(kMaxServerLevelArea));
            return;
        }
        level->setArea(message->x, message->y, int32_t(message->width), int32_t(message->height));
    }
    level->setTilesetImage(HashedString(message->tilesetImage));

    std::unordered_set<int32_t> refused;
    for (LevelMessage::Layer &record : message->layers) {
        // An index the level has is always replaced; a new index is refused only once the limit is
        // reached, and the set counts a repeated index once in the warning.
        if (!level->getTileLayer(record.index) && level->tileLayers().size() >= size_t(Level::kMaxTileLayers)) {
            refused.insert(record.index);
            continue;
        }
        auto layer = std::make_unique<Tilemap>(level, record.x, record.y, int32_t(record.width), int32_t(record.height),
                                               record.index);
        layer->cells() = std::move(record.cells);
        level->setTileLayer(record.index, std::move(layer));
    }
    if (!refused.empty())
        std::fprintf(stderr, "Warning: LEVEL message: level %s would have more than %d tile layers; %zu left out\n",
                     printableName(message->name).c_str(), Level::kMaxTileLayers, refused.size());

    // The message brings the level's whole set of signs and NPCs: those of
    // an earlier one go.
    level->removeSigns();
    for (const LevelMessage::SignRecord &record : message->signs) {
        auto sign = std::make_unique<Sign>(record.x, record.y, int32_t(record.width), int32_t(record.height));
        sign->setText(record.text);
        level->addSign(std::move(sign));
    }
    // Only NPCs marked as level data are removed; server objects in the level stay.
    for (ScriptableLevelObject *npc : levelDataNpcs(*level))
        client.removeEntity(npc);
    for (const LevelMessage::NpcRecord &record : message->npcs) {
        NpcClass *npcClass = client.getNpcClass(HashedString(record.className));
        // A class the client does not have yet skips that NPC alone.
        if (!npcClass)
            continue;
        auto npc = std::make_unique<ScriptableLevelObject>(level, record.x, record.y, int32_t(record.width),
                                                           int32_t(record.height), npcClass);
        // The mark lets the next LEVEL message find this NPC through levelDataNpcs and replace it.
        npc->setFromLevelData(true);
        npc->setImageName(record.imageName);
        client.addEntity(std::move(npc), false);
    }

    // The level is active before waiting entities join it and before the loaded hook runs.
    level->setLoadState(LEVEL_ACTIVE);
    // Objects the server warped here before it sent the level join it now.
    client.adoptEntitiesAwaiting(level->name(), level);
    client.onLevelLoaded(level);
}

}  // namespace OrvikOnline
