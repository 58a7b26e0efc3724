// JSON levels: tile words, the records the reader makes of a file (keys in
// any case, the limits on sizes and layers), and a level read through the
// engine with the tileset that types its tiles.
#include "level_fixture.h"

#include "core/util/text_utils.h"
#include "engine/level/json_level_format.h"
#include "engine/tiles/tilemap.h"

using namespace LevelTestSupport;

namespace {

// Folder of the JSON level files and tilesets read by the fixture below.
const std::string kData = ORVIK_TEST_DATA_DIR "/levels/";

TEST(TileWordTest, DigitsAreBase64MostSignificantFirst)
{
    // Each character is a 6-bit digit of the base64 alphabet: "wF" is 48 times 64 plus 5, or 3077,
    // which is column 3 times 1024 plus row 5; "IAAB" is 8 times 64 cubed plus 1, which puts type
    // 2 at bit 20 and row 1 below it.
    struct Case {
        const char *word;
        TileCell cell;
    } cases[] = {
        {"A", makeTileCell(0, 0, 0)},
        {"QA", makeTileCell(1, 0, 0)},
        {"B", makeTileCell(0, 1, 0)},
        {"wF", makeTileCell(3, 5, 0)},
        {"IAAB", makeTileCell(0, 1, 2)},
        {"+/", 62 << 6 | 63},
        {"", 0},
        {"!", 0xFFFFFFFFu},  // outside the alphabet: every bit set
        {"A!", 0xFFFFFFFFu},
        {"!A", 0xFFFFFFC0u},  // ... from its position upward
        {"BAAAAAB", 1},       // modulo 2^32: the leading 1 is shifted out
        {"A/////", 0x3FFFFFFFu},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeTileWord(c.word), c.cell) << c.word;
}

TEST(TileWordTest, WordsAreSplitAsSplitStringSplitsThem)
{
    // The tile word splitter must agree with splitString on a single space for every mix of
    // spaces, tabs, runs, newlines and empty text.
    for (const char *text : {"A QA B", "  A   QA  ", "A\t B", "A B\t", "\t", "", " ", "A", "A  \t B  \n"}) {
        std::vector<std::string> want;
        splitString(text, " ", want);
        std::vector<std::string> got;
        forEachTileWord(text, [&](std::string_view word) { got.emplace_back(word); });
        EXPECT_EQ(got, want) << '"' << text << '"';
    }
}

TEST(TileWordTest, ARetypeKeepsTheTopFourBits)
{
    // Only the low 8 bits of a table entry are used, so 0x105 types a tile as 5.
    const std::vector<int32_t> types = {0, 1, 3, 5, 0x105};
    // Tileset 4 columns wide: column 0, row 1 is entry 4 (type 0x105 & 0xff).
    EXPECT_EQ(retypeTileCell(0xF0000001u, types, 4), 0xF0500001u);
    EXPECT_EQ(retypeTileCell(makeTileCell(3, 0, 9), types, 4), makeTileCell(3, 0, 5));
    // Outside the table: type 0.
    EXPECT_EQ(retypeTileCell(makeTileCell(1, 1, 7), types, 4), makeTileCell(1, 1, 0));
    EXPECT_EQ(retypeTileCell(makeTileCell(1023, 1023, 7) | 0x30000000u, types, 1024),
              makeTileCell(1023, 1023, 0) | 0x30000000u);
}

// Wraps members into the smallest header the reader accepts.
std::string level(const std::string &members)
{
    return R"({"type": "level", "version": "1.0")" + (members.empty() ? "" : ", " + members) + "}";
}

TEST(JsonLevelFormatTest, TypeVersionAndSize)
{
    // Absent sizes default to 1 and keys are matched in any case; numbers are truncated, so 7.9
    // reads as 7 and 0.5 as 0, which fails with 0, negatives and anything above 1024. The version
    // must be the exact string "1.0" and the type exactly "level".
    struct Case {
        std::string text;
        bool ok;
        int32_t hcount, vcount;
    } cases[] = {
        {level(""), true, 1, 1},
        {level(R"("hcount": 40, "vcount": 30)"), true, 40, 30},
        {R"({"Type": "level", "VERSION": "1.0", "HCount": 3})", true, 3, 1},
        {level(R"("hcount": 7.9, "vcount": 1024)"), true, 7, 1024},
        {level(R"("hcount": "40")"), true, 1, 1},  // wrong JSON type: absent
        {level(R"("hcount": 0)"), false, 0, 0},
        {level(R"("hcount": -3)"), false, 0, 0},
        {level(R"("vcount": 1025)"), false, 0, 0},
        {level(R"("vcount": 1e300)"), false, 0, 0},
        {level(R"("hcount": 0.5)"), false, 0, 0},
        {R"({"type": "level", "version": "1.00"})", false, 0, 0},
        {R"({"type": "level", "version": 1.0})", false, 0, 0},
        {R"({"type": "Level", "version": "1.0"})", false, 0, 0},
        {R"({"version": "1.0"})", false, 0, 0},
        {R"({"type": "level"})", false, 0, 0},
        {R"(["type", "level"])", false, 0, 0},
        {R"({"type": "level", "version": "1.0")", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        std::string error;
        std::optional<JsonLevel> read = parseJsonLevel(c.text, &error);
        ASSERT_EQ(read.has_value(), c.ok) << c.text << ": " << error;
        if (!c.ok) {
            // Every rejected text must come with a message.
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(read->hcount, c.hcount) << c.text;
        EXPECT_EQ(read->vcount, c.vcount) << c.text;
    }
}

TEST(JsonLevelFormatTest, LayersAreLimitedBeforeAnythingIsMade)
{
    // Builds count layers, each with one one-word chunk, on a square level of size tiles per side.
    auto layers = [](int count, int size) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += (i ? "," : "") + std::string(R"({"index": )") + std::to_string(i) + R"(, "chunks": [[0, 0, "A"]]})";
        return level(R"("hcount": )" + std::to_string(size) + R"(, "vcount": )" + std::to_string(size) +
                     R"(, "tileLayers": [)" + list + "]");
    };
    EXPECT_TRUE(parseJsonLevel(layers(kMaxJsonLevelLayers, 16)));
    EXPECT_FALSE(parseJsonLevel(layers(kMaxJsonLevelLayers + 1, 16)));
    // Layers are also limited by cells: 16 layers of 1024 by 1024 pass, 17 do not.
    EXPECT_TRUE(parseJsonLevel(layers(16, 1024)));
    std::string error;
    EXPECT_FALSE(parseJsonLevel(layers(17, 1024), &error));  // 17 x 1M cells
    EXPECT_EQ(error, "too many tile layers (17)");
    // One index written many times is one layer.
    std::string same;
    for (int i = 0; i < 200; ++i)
        same += (i ? "," : "") + std::string(R"({"index": 3, "chunks": []})");
    // Two hundred entries with the same index count as one layer, so they stay within the limit.
    EXPECT_TRUE(parseJsonLevel(level(R"("tileLayers": [)" + same + "]")));

    // Every NPC object becomes a scripted entity: their number is bounded.
    auto objects = [](const char *key, const char *item, size_t count) {
        std::string list;
        for (size_t i = 0; i < count; ++i)
            list += (i ? "," : "") + std::string(item);
        return level("\"" + std::string(key) + "\": [" + list + "]");
    };
    const char *npc = R"({"type": "levelNPCv1"})";
    EXPECT_TRUE(parseJsonLevel(objects("objects", npc, kMaxJsonLevelNpcs)));
    EXPECT_FALSE(parseJsonLevel(objects("objects", npc, kMaxJsonLevelNpcs + 1), &error));
    EXPECT_EQ(error, "too many NPC objects (4097)");
    // Objects of any other type are not NPCs and do not count toward the limit.
    EXPECT_TRUE(parseJsonLevel(objects("objects", R"({"type": "other"})", kMaxJsonLevelNpcs + 1)));
    EXPECT_TRUE(parseJsonLevel(objects("signs", "{}", kMaxJsonLevelSigns)));
    EXPECT_FALSE(parseJsonLevel(objects("signs", "{}", kMaxJsonLevelSigns + 1)));
    // Links are held to the same limit as signs.
    EXPECT_FALSE(parseJsonLevel(objects("links", "{}", kMaxJsonLevelSigns + 1)));

    // The image name alone is kMaxJsonLevelBytes long, so the whole text is past the limit
    // whatever else it holds.
    std::string big = level(R"("tilesetImage": ")" + std::string(kMaxJsonLevelBytes, 'x') + "\"");
    EXPECT_FALSE(parseJsonLevel(big, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos);
}

TEST(JsonLevelFormatTest, ChunkWordsStayInsideTheLevel)
{
    struct Case {
        const char *chunk;
        int32_t column, row;
        std::vector<TileCell> cells;  // empty: the chunk is dropped
    } cases[] = {
        {R"([2, 3, "A QA"])", 2, 3, {0, 1024}},
        {R"([9, 0, "A QA B"])", 9, 0, {0}},         // hcount - 1: the first word only
        {R"([10, 0, "A"])", 0, 0, {}},              // past the row
        {R"([-1, 0, "A QA B"])", 0, 0, {1024, 1}},  // the words left of the level are dropped
        {R"([-2147483648, 0, "A"])", 0, 0, {}},
        {R"([0, 5, "A"])", 0, 0, {}},  // below the level
        {R"([0, -1, "A"])", 0, 0, {}},
        {R"([1e20, 0, "A"])", 0, 0, {0}},  // no 32-bit integer: x reads as 0
        {R"([1.9, 1.9, "  B   B "])", 1, 1, {1, 1}},
        {R"([4])", 0, 0, {}},
        {R"(["4", "1", "A"])", 0, 0, {0}},  // wrong types read as 0
        {R"([0, 0, 7])", 0, 0, {}},
    };
    for (const Case &c : cases) {
        // A 10 by 5 level with one layer holding only the case's chunk.
        const std::string text = level(R"("hcount": 10, "vcount": 5, "tileLayers": [{"index": 0, "chunks": [)" +
                                       std::string(c.chunk) + "]}]");
        std::optional<JsonLevel> read = parseJsonLevel(text);
        ASSERT_TRUE(read) << c.chunk;
        ASSERT_EQ(read->layers.size(), 1u);
        const std::vector<JsonChunk> &chunks = read->layers[0].chunks;
        // An empty expectation means the reader dropped the whole chunk rather than keeping it
        // with no cells.
        if (c.cells.empty()) {
            EXPECT_TRUE(chunks.empty()) << c.chunk;
            continue;
        }
        ASSERT_EQ(chunks.size(), 1u) << c.chunk;
        EXPECT_EQ(chunks[0].column, c.column) << c.chunk;
        EXPECT_EQ(chunks[0].row, c.row) << c.chunk;
        EXPECT_EQ(chunks[0].cells, c.cells) << c.chunk;
    }
}

TEST(JsonLevelFormatTest, SignsLinksAndObjectsReadTheirDefaults)
{
    std::optional<JsonLevel> read = parseJsonLevel(level(R"(
        "signs": [{"x": 1.9, "y": -2.9, "width": 32, "height": 16, "text": "Hi"}, {}, 5,
                  {"x": 1e12, "text": 3}],
        "links": [{"x": 1, "y": 2, "width": 3, "height": 4, "nextLevel": "b.nw", "nextX": "5", "nextY": "playery"},
                  {"NEXTLEVEL": "c.lvl"}],
        "objects": [{"type": "levelNPCv1", "image": "a.png", "code": "x", "x": 24.5, "y": 1e40},
                    {"type": "levelNPC", "x": 1}, {"image": "b.png"},
                    {"type": "levelNPCv1", "X": 0.1}])"));
    ASSERT_TRUE(read);
    // The bare number 5 is not an object and is dropped, leaving 3 of the 4 signs; x and y are
    // truncated toward zero, so -2.9 reads as -2.
    ASSERT_EQ(read->signs.size(), 3u);
    EXPECT_EQ(read->signs[0].x, 1);
    EXPECT_EQ(read->signs[0].y, -2);
    EXPECT_EQ(read->signs[0].width, 32);
    EXPECT_EQ(read->signs[0].text, "Hi");
    EXPECT_EQ(read->signs[1].width, 0);
    // An x of 1e12 does not fit a 32-bit integer and reads as 0, and a text that is not a string
    // reads as empty.
    EXPECT_EQ(read->signs[2].x, 0);
    EXPECT_EQ(read->signs[2].text, "");
    ASSERT_EQ(read->links.size(), 2u);
    EXPECT_EQ(read->links[0].nextLevel, "b.nw");
    EXPECT_EQ(read->links[0].nextY, "playery");
    EXPECT_EQ(read->links[0].height, 4);
    // The link's key is matched in any case, like the level's own keys.
    EXPECT_EQ(read->links[1].nextLevel, "c.lvl");
    // Only objects of type "levelNPCv1" become NPCs: "levelNPC" and a missing type are dropped, so
    // 2 of the 4 remain.
    ASSERT_EQ(read->npcs.size(), 2u);
    EXPECT_EQ(read->npcs[0].imageName, "a.png");
    EXPECT_EQ(read->npcs[0].code, "x");
    EXPECT_EQ(read->npcs[0].x, 24.5);
    EXPECT_EQ(read->npcs[0].y, 0.0);   // no float holds it
    EXPECT_EQ(read->npcs[1].x, 0.1f);  // single precision
    EXPECT_FALSE(read->npcs[0].hasNamedClass);
    EXPECT_TRUE(read->npcs[0].className.empty());
}

class JsonLevelTest : public LevelTest {
protected:
    // The data folder is a search folder so the levels' tilesets are found by name.
    JsonLevelTest() { engine.resources().addSearchFolder(kData); }

    // Offline is set on every load, and the level is read from its full path in the data folder;
    // the captured output is handed back only when out is given.
    Level *load(const std::string &name, std::string *out = nullptr)
    {
        engine.setOffline();
        testing::internal::CaptureStdout();
        Level *level = engine.getLevel(name, kData + name, true);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out)
            *out = printed;
        return level;
    }
    static TileCell cell(Level *level, int32_t layer, int32_t column, int32_t row)
    {
        TileCell value = 0;
        EXPECT_TRUE(level->getTileLayer(layer)->getCell(column, row, value));
        return value;
    }
};

TEST_F(JsonLevelTest, TheSampleLevelWithItsTileset)
{
    for (const char *name : {"sample.lvl", "upper_keys.lvl"}) {
        SCOPED_TRACE(name);
        Level *level = load(name);
        ASSERT_EQ(level->loadState(), LEVEL_ACTIVE);
        // 640 by 480 pixels is 40 by 30 tiles of 16 pixels.
        EXPECT_EQ(level->getWidth(), 640);
        EXPECT_EQ(level->getHeight(), 480);
        EXPECT_EQ(level->tilesetImageName().text(), "jsontiles.png");

        // Walls at both sides, typed by the tileset; grass between.
        EXPECT_EQ(level->getTileLayer(0)->widthTiles(), 40);
        // The word gives the tile's place, the tileset gives its type.
        EXPECT_EQ(cell(level, 0, 0, 7), makeTileCell(1, 0, TILE_TYPE_BLOCKING));
        EXPECT_EQ(cell(level, 0, 39, 29), makeTileCell(1, 0, TILE_TYPE_BLOCKING));
        EXPECT_EQ(cell(level, 0, 20, 7), makeTileCell(0, 0, TILE_TYPE_NON_BLOCKING));
        // The words B, QA and IAAB: types from the tileset, not the words.
        EXPECT_EQ(cell(level, 0, 5, 2), makeTileCell(0, 1, TILE_TYPE_JUMP));
        EXPECT_EQ(cell(level, 0, 6, 2), makeTileCell(1, 0, TILE_TYPE_BLOCKING));
        EXPECT_EQ(cell(level, 0, 7, 2), makeTileCell(0, 1, TILE_TYPE_JUMP));
        // Layer 1 was written twice: only the second one's tile remains.
        EXPECT_EQ(cell(level, 1, 3, 3), kEmptyTileCell);
        EXPECT_EQ(cell(level, 1, 4, 4), makeTileCell(0, 1, TILE_TYPE_JUMP));
        // Only layers 0 and 1 are written, so there is no layer 2.
        EXPECT_EQ(level->getTileLayer(2), nullptr);

        ASSERT_EQ(level->signs().size(), 2u);
        EXPECT_EQ(level->signs()[0]->getX(), 48);
        EXPECT_EQ(level->signs()[0]->getWidth(), 32);
        EXPECT_EQ(level->signs()[0]->text(), "Welcome to the\nJSON level");
        EXPECT_EQ(level->signs()[1]->getX(), 100);
        EXPECT_EQ(level->signs()[1]->getHeight(), 0);
        ASSERT_EQ(level->links().size(), 1u);
        const LevelLink &link = *level->links()[0];
        EXPECT_EQ(link.getY(), 160);
        EXPECT_EQ(link.getHeight(), 64);
        EXPECT_FALSE(link.isEdgeLink());
        EXPECT_EQ(link.targetLevel().text(), "sample.nw");
        EXPECT_EQ(link.destXText().text(), "61");
        EXPECT_EQ(link.destYText().text(), "playery");
    }
}

TEST_F(JsonLevelTest, WithoutATilesetTheWordsKeepTheirTypes)
{
    for (const char *name : {"no_tileset.lvl", "missing_tileset.lvl"}) {
        SCOPED_TRACE(name);
        Level *level = load(name);
        ASSERT_EQ(level->loadState(), LEVEL_ACTIVE);
        EXPECT_EQ(level->tilesetImageName().text(), "fallback.png");
        EXPECT_EQ(cell(level, 0, 0, 7), makeTileCell(1, 0, 0));
        EXPECT_EQ(cell(level, 0, 5, 2), makeTileCell(0, 1, 0));
        EXPECT_EQ(cell(level, 0, 7, 2), makeTileCell(0, 1, 2));
    }
}

TEST_F(JsonLevelTest, AWrongVersionOrAnUnreadableFileFailsTheLevel)
{
    std::string printed;
    Level *level = load("two_decimals.lvl", &printed);
    EXPECT_EQ(level->loadState(), LEVEL_FAILED);
    // A failed level keeps the default size rather than any size from the file.
    EXPECT_EQ(level->getWidth(), Level::kDefaultSize);
    // The message names the file and the reason, so a maintainer can tell a bad version from an
    // unreadable file.
    EXPECT_NE(printed.find("LEVEL ERROR: two_decimals.lvl: version is not \"1.0\""), std::string::npos) << printed;
    level = load("nothing_here.lvl", &printed);
    EXPECT_EQ(level->loadState(), LEVEL_FAILED);
    EXPECT_NE(printed.find("LEVEL ERROR: nothing_here.lvl: cannot be read"), std::string::npos) << printed;
}

TEST_F(JsonLevelTest, RecordsArePlacedRelativeToTheLevel)
{
    std::string error;
    std::optional<JsonLevel> read = readJsonLevelFile(kData + "sample.lvl", error);
    ASSERT_TRUE(read);
    // Placing the level at 1000, 2000 moves signs, links and tile layers by that much: the first
    // sign's 48 becomes 1048 and the link's 160 becomes 2160.
    Level placed(1000, 2000, HashedString("placed.lvl"));
    EXPECT_TRUE(placed.loadJson(*read));
    EXPECT_EQ(placed.signs()[0]->getX(), 1048);
    EXPECT_EQ(placed.signs()[0]->getY(), 2032);
    EXPECT_EQ(placed.links()[0]->getX(), 1000);
    EXPECT_EQ(placed.links()[0]->getY(), 2160);
    EXPECT_EQ(placed.getTileLayer(0)->getX(), 1000);
    // NPC records stay level-local: the level's place is added when they spawn.
    ASSERT_EQ(placed.npcRecords().size(), 1u);
    EXPECT_EQ(placed.npcRecords()[0].x, 24.5);
    EXPECT_EQ(placed.npcRecords()[0].y, 40);
    EXPECT_EQ(placed.npcRecords()[0].code, "function onCreated() {}");
    EXPECT_EQ(placed.npcRecords()[0].width, 0);
}

}  // namespace
