// Tileset files: keys in any case, the tile-type string, bad input, and
// loading through the resource manager.
#include "engine/tiles/tileset.h"
#include "engine/tiles/tile_cell.h"

#include "core/resource/resource_manager.h"
#include "core/util/key_constants.h"
#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace OrvikOnline;

namespace {

TEST(Tileset, ReadsKeysInAnyCase)
{
    // Both texts hold the same data with differently cased keys and must parse alike; the tile
    // types are read as hex, so "a" is 10.
    for (const char *text : {R"({"defaultImage": "pics1.png", "hcount": 128, "vcount": 32,
                                 "defaultTileTypes": "0 1 2 a"})",
                             R"({"DEFAULTIMAGE": "pics1.png", "HCount": 128, "VCOUNT": 32,
                                 "defaulttiletypes": "0 1 2 a"})"}) {
        std::optional<TilesetContent> content = parseTileset(text);
        ASSERT_TRUE(content.has_value()) << text;
        EXPECT_EQ(content->defaultImage, "pics1.png");
        EXPECT_EQ(content->hcount, 128);
        EXPECT_EQ(content->vcount, 32);
        EXPECT_EQ(content->tileTypes, (std::vector<int32_t>{0, 1, 2, 10}));
    }
}

TEST(Tileset, TheGeneratedSampleFilesRead)
{
    const std::string data = ORVIK_TEST_DATA_DIR "/levels/";
    // Each sample file must have one tile type per tile, hcount * vcount in all, with entry 1
    // blocking.
    for (const char *name : {"pics1.json", "upper_keys.json"}) {
        std::unique_ptr<Tileset> tileset = Tileset::loadFromFile(name, data + name);
        ASSERT_NE(tileset, nullptr) << name;
        EXPECT_EQ(tileset->defaultImage(), "pics1.png") << name;
        EXPECT_EQ(tileset->tileTypes()[1], TILE_TYPE_BLOCKING) << name;
        EXPECT_EQ(tileset->tileTypes().size(), static_cast<size_t>(tileset->hcount() * tileset->vcount())) << name;
    }
}

TEST(Tileset, MissingOrMistypedKeysTakeTheirDefaults)
{
    struct Case {
        const char *text;
        TilesetContent expected;
    } cases[] = {
        {"{}", {}},
        {"[1, 2]", {}},
        {R"({"defaultImage": 5, "hcount": "7", "vcount": null, "defaultTileTypes": [1]})", {}},
        {R"({"hcount": 3.9, "vcount": 0})", {"", 3, 0, {}}},
        {R"({"defaultTileTypes": "1f zz 3x  4 -1"})", {"", 0, 0, {0x1f, 0, 3, 4, -1}}},
        {R"({"defaultTileTypes": ""})", {}},
    };
    for (const Case &c : cases) {
        std::optional<TilesetContent> content = parseTileset(c.text);
        ASSERT_TRUE(content.has_value()) << c.text;
        EXPECT_EQ(content->defaultImage, c.expected.defaultImage) << c.text;
        EXPECT_EQ(content->hcount, c.expected.hcount) << c.text;
        EXPECT_EQ(content->vcount, c.expected.vcount) << c.text;
        EXPECT_EQ(content->tileTypes, c.expected.tileTypes) << c.text;
    }
}

TEST(Tileset, RefusesTextThatIsNotJsonAndCountsOutOfRange)
{
    // Text that does not parse as JSON and counts below 0 or above 1024 are refused, and each
    // refusal fills the error string.
    for (const char *text : {"", "not json", R"({"hcount": )", R"({"hcount": -1})", R"({"vcount": 1025})",
                             R"({"hcount": 1e300})", R"({"vcount": 4294967296})"}) {
        std::string error;
        EXPECT_FALSE(parseTileset(text, &error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // 1024 is accepted for both counts, so that limit is inclusive.
    EXPECT_TRUE(parseTileset(R"({"hcount": 1024, "vcount": 1024})").has_value());
}

TEST(Tileset, LoadsThroughTheResourceManager)
{
    TempFolder folder;
    folder.write("pics1.json", R"({"defaultImage": "pics1.png", "hcount": 2, "vcount": 1,
                                    "defaultTileTypes": "0 1"})");
    // An hcount of 99999 is above the 1024 limit, so this file fails to parse.
    folder.write("broken.json", R"({"hcount": 99999})");
    ResourceManager manager;
    // The tileset type must be registered and the folder searched before get can find the files.
    registerTilesetType(manager);
    manager.addSearchFolder(folder.path().string());

    ResourceRef<Tileset> tileset = manager.get<Tileset>("pics1.json", false);
    ASSERT_TRUE(tileset);
    EXPECT_TRUE(tileset->isLoaded());
    EXPECT_EQ(tileset->name().text(), "pics1.json");
    EXPECT_EQ(tileset->typeKey(), HS_TILESET);
    EXPECT_EQ(tileset->hcount(), 2);
    EXPECT_EQ(tileset->tileTypes(), (std::vector<int32_t>{0, 1}));

    testing::internal::CaptureStdout();
    // The refused file gives no resource and prints its name with "BAD TILESET" on stdout.
    EXPECT_FALSE(manager.get<Tileset>("broken.json", false));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("BAD TILESET: broken.json"), std::string::npos);
    EXPECT_FALSE(manager.get<Tileset>("missing.json", false));
    EXPECT_FALSE(manager.get<Tileset>("missing.json", true)) << "no placeholder, not asynchronous";
}

}  // namespace
