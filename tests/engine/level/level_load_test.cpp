// Reading levels: load states, the engine's registry, and the contents of a
// text level (layers, links, signs, NPC records, chests and baddies).
#include "level_fixture.h"

#include "engine/tiles/tilemap.h"

#include <filesystem>

using namespace LevelTestSupport;

namespace {

// A full board row of 128 characters, two for each of the 64 tiles that the BOARD line in
// LoadStates declares.
const std::string kRow = std::string(128, 'A');

// A new level takes the 256 by 256 default size at the given origin, which its entity grid shares.
// Its file data is an empty object that serializes the same on each call, and its bounds are its
// own rectangle.
TEST_F(LevelTest, ANewLevelIsEmpty)
{
    Level level(32, 48, HashedString("new.nw"));
    EXPECT_EQ(level.loadState(), LEVEL_NEW);
    EXPECT_EQ(level.getWidth(), 256);
    EXPECT_EQ(level.getHeight(), 256);
    EXPECT_EQ(level.getTileLayer(0), nullptr);
    EXPECT_EQ(level.entityGrid()->core().originX(), 32);
    EXPECT_EQ(vezon(level.getFileData().get()), vezon(level.getFileData().get()));
    EXPECT_EQ(level.getFileData().get().type, static_cast<uint32_t>(VT_OBJECT)) << "an empty dict";
    Rectangle bounds = level.getBounds();
    EXPECT_EQ(bounds.getX(), 32);
    EXPECT_EQ(bounds.getWidth(), 256);
}

// A missing file prints "PATH: " with an empty path. A ".lvl" name is read as JSON, so a text
// header fails there, while ".LVL" is read as text. A name climbing out with ".." is never written
// and fails like a missing file.
TEST_F(LevelTest, LoadStates)
{
    struct Case {
        const char *name;
        std::string text;  // empty: no file
        LevelLoadState state;
    } cases[] = {
        {"good.nw", "GLEVNW01\nBOARD 0 0 64 0 " + kRow + "\n", LEVEL_ACTIVE},
        {"header.nw", "GLEVNW02\n", LEVEL_FAILED},
        {"empty.nw", "\n", LEVEL_FAILED},
        {"missing.nw", "", LEVEL_FAILED},
        {"town.lvl", "GLEVNW01\n", LEVEL_FAILED},  // a JSON level by its name
        {"town.LVL", "GLEVNW01\n", LEVEL_ACTIVE},  // the suffix is case-sensitive
        {"../outside.nw", "", LEVEL_FAILED},       // never looked for outside the folders
    };
    engine.setOffline();
    for (const Case &c : cases) {
        if (!c.text.empty())
            folder.write(c.name, c.text);
        testing::internal::CaptureStdout();
        Level *level = engine.getLevel(c.name, "", true);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(level->loadState(), c.state) << c.name;
        // Only the cases without a file are checked for the empty path line.
        if (c.text.empty()) {
            EXPECT_NE(out.find("PATH: \n"), std::string::npos) << c.name;
        }
    }
}

// loadedLevels records each level handed to the engine's load hook. start is recorded when it is
// read and later when its load is requested; neither is recorded again when start is fetched a
// second time, and missing.nw fails without being recorded.
TEST_F(LevelTest, EveryLevelThatLoadsIsHandedToTheHookOnce)
{
    engine.setOffline();
    folder.write("start.nw", "GLEVNW01\n");
    folder.write("later.nw", "GLEVNW01\n");
    testing::internal::CaptureStdout();
    Level *start = engine.getLevel("start.nw", "", true);
    Level *later = engine.getLevel("later.nw", "", false);
    engine.requestLevelLoad(later);
    engine.getLevel("start.nw", "", true);
    engine.getLevel("missing.nw", "", true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine.loadedLevels, (std::vector<Level *>{start, later}));
}

// A level that fails stays LEVEL_FAILED. Writing the file afterwards does not make getLevel read
// it again, the same object comes back, and load() itself returns false.
TEST_F(LevelTest, AFailedLevelIsNeverReadAgain)
{
    engine.setOffline();
    testing::internal::CaptureStdout();
    Level *level = engine.getLevel("later.nw", "", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PATH: \n");
    EXPECT_EQ(level->loadState(), LEVEL_FAILED);

    folder.write("later.nw", "GLEVNW01\n");
    EXPECT_EQ(engine.getLevel("later.nw", "", true), level);
    EXPECT_EQ(level->loadState(), LEVEL_FAILED);
    EXPECT_FALSE(level->load());
}

// Without the tileset the text level fails, yet its width of 1024 is already taken from the text,
// and the sign is not kept.
TEST_F(LevelTest, WithoutTheTilesetATextLevelFailsAfterTakingItsSize)
{
    std::filesystem::remove(folder.file("pics1.json"));
    Level *level = textLevel("no_tileset.nw", {"GLEVNW01", "SIGN 1 1", "hi", "SIGNEND"});
    EXPECT_EQ(level->loadState(), LEVEL_FAILED);
    EXPECT_EQ(level->getWidth(), 1024);
    EXPECT_TRUE(level->signs().empty());
}

// The layer numbers are 0, 1000 and so on up to 99000. The first 64, up to 63000, are made; 64000
// and later are refused with a printed message, and the level still becomes active.
TEST_F(LevelTest, ATextLevelMakesAtMostSixtyFourTileLayers)
{
    // Each distinct layer number would be a whole 64 x 64 grid of cells.
    std::vector<std::string> lines = {"GLEVNW01"};
    for (int layer = 0; layer < 100; ++layer)
        lines.push_back("BOARD 0 0 1 " + std::to_string(layer * 1000) + " AB");
    testing::internal::CaptureStdout();
    Level *level = textLevel("many_layers.nw", lines);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(level->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(level->tileLayers().size(), 64u);
    EXPECT_NE(level->getTileLayer(63000), nullptr);
    EXPECT_EQ(level->getTileLayer(64000), nullptr);
    EXPECT_NE(printed.find("more than 64 tile layers"), std::string::npos) << printed;
}

// While online, getLevel with false makes an empty LEVEL_NEW level and returns that same object on
// the next call, and a load request leaves it unread. After setOffline the same request reads the
// file from the search folder.
TEST_F(LevelTest, OnlineLevelsAreMadeEmptyAndNotRead)
{
    folder.write("online.nw", "GLEVNW01\n");
    Level *level = engine.getLevel("online.nw", "", false);
    EXPECT_EQ(level->loadState(), LEVEL_NEW);
    EXPECT_EQ(engine.getLevel("online.nw", "", false), level);
    engine.requestLevelLoad(level);
    EXPECT_EQ(level->loadState(), LEVEL_NEW) << "no local authority";

    engine.setOffline();
    engine.requestLevelLoad(level);
    EXPECT_EQ(level->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(level->filePath(), folder.file("online.nw"));
}

TEST_F(LevelTest, ASampleTextLevel)
{
    const std::string data = ORVIK_TEST_DATA_DIR "/levels/";
    engine.setOffline();
    testing::internal::CaptureStdout();
    Level *level = engine.getLevel("sample.nw", data + "sample.nw", true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(level->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(level->getWidth(), 1024);
    EXPECT_EQ(level->tilesetImageName().text(), "pics1.png");

    // Layer 0: walls around grass, water in the middle (types from the tileset).
    Tilemap *ground = level->getTileLayer(0);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->widthTiles(), 64);
    // The tileset's types give the wall cell TILE_TYPE_BLOCKING, the grass cell a non-blocking
    // type and the water cell TILE_TYPE_WATER.
    TileCell cell = 0;
    ASSERT_TRUE(ground->getCell(0, 0, cell));
    EXPECT_EQ(cell, makeTileCell(1, 0, TILE_TYPE_BLOCKING));
    ASSERT_TRUE(ground->getCell(5, 5, cell));
    EXPECT_EQ(cell, makeTileCell(0, 0, TILE_TYPE_NON_BLOCKING));
    ASSERT_TRUE(ground->getCell(21, 22, cell));
    EXPECT_EQ(cell, makeTileCell(2, 0, TILE_TYPE_WATER));
    // Layer 1: three ledges; layer 2 made by a rejected board, left empty.
    ASSERT_TRUE(level->getTileLayer(1)->getCell(11, 5, cell));
    EXPECT_EQ(cell, makeTileCell(3, 0, TILE_TYPE_JUMP));
    ASSERT_TRUE(level->getTileLayer(1)->getCell(13, 5, cell));
    EXPECT_EQ(cell, kEmptyTileCell);
    // The rejected board still created layer 2, but every one of its cells stays kEmptyTileCell.
    Tilemap *rejected = level->getTileLayer(2);
    ASSERT_NE(rejected, nullptr);
    EXPECT_TRUE(std::all_of(rejected->cells().begin(), rejected->cells().end(),
                            [](TileCell c) { return c == kEmptyTileCell; }));

    ASSERT_EQ(level->links().size(), 2u);
    EXPECT_TRUE(level->links()[0]->isEdgeLink()) << "kept in a level of its own";
    EXPECT_EQ(level->links()[1]->targetLevel().text(), "house.nw");
    // This link sits at tile 30, which is 480 pixels, and is two tiles, 32 pixels, wide.
    EXPECT_EQ(level->links()[1]->getX(), 480);
    EXPECT_EQ(level->links()[1]->getWidth(), 32);

    ASSERT_EQ(level->signs().size(), 2u);
    EXPECT_EQ(level->signs()[0]->text(), "Welcome to the\nsample level");
    EXPECT_EQ(level->signs()[0]->getX(), 48);
    EXPECT_EQ(level->signs()[0]->getY(), 64);
    EXPECT_EQ(level->signs()[0]->getWidth(), 32);
    EXPECT_EQ(level->signs()[0]->getHeight(), 16);
    // The sign at (48, 64) measures 32 by 16 pixels, and it is the only static entity under the
    // small box at (50, 70).
    std::vector<StaticLevelEntity *> under;
    level->staticGrid().queryIntoList(Rectangle(50, 70, 4, 4), true, under, nullptr, 0);
    EXPECT_EQ(under, std::vector<StaticLevelEntity *>{level->signs()[0].get()});
    EXPECT_EQ(level->staticGrid().findFirst(Rectangle(480, 480, 8, 8), true, isLevelLinkFilter, 0),
              level->links()[1].get());

    ASSERT_EQ(level->npcRecords().size(), 3u) << "no NPC code yet: the records wait";
    EXPECT_EQ(level->npcRecords()[0].className, "Door");
    EXPECT_EQ(level->npcRecords()[1].imageName, "");
    EXPECT_EQ(level->npcRecords()[1].x, 168);
    EXPECT_EQ(level->npcRecords()[2].code, "// dontblock\n");

    const ScriptValue fileData = level->getFileData();
    // The file data holds the chests and the baddies as lists of objects, checked here through
    // their VEZON text.
    EXPECT_EQ(vezon(fileData.get()), "{chests=[{key=\"sample.nw:32:48\",x=32,y=48,item=\"sword\",signIndex=0},"
                                     "{key=\"sample.nw:32:640\",x=40,y=640,item=\"bombs\",signIndex=1}],"
                                     "baddies=[{x=192,y=224,type=\"0\",verse1=\"Halt!\",verse2=\"\",verse3=\"\"}]}");
    // Positions are reals, sign indexes integers.
    const ScriptValue chest = item(member(fileData.get(), "chests").get(), 0);
    EXPECT_EQ(member(chest.get(), "x").get().type, static_cast<uint32_t>(VT_REAL));
    EXPECT_EQ(member(chest.get(), "signIndex").get().type, static_cast<uint32_t>(VT_INT));
}

TEST_F(LevelTest, NpcRecordsTakeTheSizeOfTheirImage)
{
    // The written bytes are only the start of a PNG header. The record with that image takes its
    // size, 48 by 32, from them, while a record whose image is absent keeps width 0.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x30\0\0\0\x20", 24);
    folder.write("npc_sized.png", png);
    Level *level =
        textLevel("npcs.nw", {"GLEVNW01", "NPC npc_sized.png 1 2", "NPCEND", "NPC absent.png 1 2", "NPCEND"});
    ASSERT_EQ(level->npcRecords().size(), 2u);
    EXPECT_EQ(level->npcRecords()[0].width, 48);
    EXPECT_EQ(level->npcRecords()[0].height, 32);
    EXPECT_EQ(level->npcRecords()[1].width, 0);
}

TEST_F(LevelTest, TileLayersAreMadeOnDemand)
{
    Level *level = textLevel("layers.nw", {"GLEVNW01"});
    EXPECT_EQ(level->getTileLayer(5), nullptr);
    // getOrCreateTileLayer makes a 64 by 64 tile layer that belongs to the level and has a draw
    // depth equal to its number, and it returns that same layer when asked again.
    Tilemap *layer = level->getOrCreateTileLayer(5);
    EXPECT_EQ(layer->widthTiles(), 64);
    EXPECT_EQ(layer->heightTiles(), 64);
    EXPECT_EQ(layer->getLevel(), level);
    EXPECT_EQ(layer->getDrawDepth(), 5.0);
    EXPECT_EQ(level->getOrCreateTileLayer(5), layer);

    // setTileLayer replaces layer 0 in place, so after two replacements the level still has only
    // layers 0 and 5.
    level->setTileLayer(0, std::make_unique<Tilemap>(level, 0, 0, 4, 3, 0));
    EXPECT_EQ(level->getTileLayer(0)->widthTiles(), 4) << "layer 0 answers from its shortcut";
    level->setTileLayer(0, std::make_unique<Tilemap>(level, 0, 0, 2, 2, 0));
    EXPECT_EQ(level->getTileLayer(0)->widthTiles(), 2);
    EXPECT_EQ(level->tileLayers().size(), 2u);
}

}  // namespace
