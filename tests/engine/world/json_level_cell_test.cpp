// A JSON level as a cell of a world map: placed at its cell, read when the
// engine asks for it, its signs, links, layers and NPCs at world positions.
#include "engine/world/world_fixture.h"

#include "engine/npc/scriptable_level_object.h"
#include "engine/tiles/tilemap.h"

namespace {

using namespace WorldTestSupport;

const std::string kData = ORVIK_TEST_DATA_DIR "/levels/";

TEST_F(WorldTest, AJsonLevelIsACellLikeAnyOther)
{
    engine.resources().addSearchFolder(kData);
    Overworld *world = loadWorld("GRMAP001\nWIDTH 2\nHEIGHT 1\nLEVELNAMES\na.nw,sample.lvl\nLEVELNAMESEND\n");
    ASSERT_NE(world, nullptr) << printed;
    Level *level = world->levelAt(1100, 10);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->name().text(), "sample.lvl");
    quietly([&] {
        engine.requestLevelLoad(level);
        return 0;
    });
    ASSERT_EQ(level->loadState(), LEVEL_ACTIVE) << printed;
    EXPECT_EQ(level->overworld(), world);
    EXPECT_EQ(level->getX(), 1024);
    EXPECT_EQ(level->getWidth(), 640);
    EXPECT_EQ(level->getTileLayer(0)->getX(), 1024);
    TileCell cell = 0;
    ASSERT_TRUE(level->getTileLayer(0)->getCell(5, 2, cell));
    EXPECT_EQ(cell, makeTileCell(0, 1, TILE_TYPE_JUMP));  // typed by the level's tileset
    EXPECT_EQ(level->signs()[0]->getX(), 1024 + 48);
    EXPECT_EQ(level->links()[0]->getX(), 1024);
    EXPECT_EQ(level->links()[0]->getY(), 160);

    // Its NPC stands at the level's place plus its own, in the shared grid.
    ScriptableLevelObject *npc = nullptr;
    for (AbstractLevelEntity *entity : level->entities())
        if (auto *found = dynamic_cast<ScriptableLevelObject *>(entity))
            npc = found;
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->getX(), 1024 + 24.5);
    EXPECT_EQ(npc->getY(), 40);
    EXPECT_TRUE(world->entityGrid().holds(npc));
}

}  // namespace
