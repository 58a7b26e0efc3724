// Reading a JSON level file straight into a level by its path.
#include "engine/level/level_fixture.h"

#include "engine/tiles/tilemap.h"

namespace {

using namespace LevelTestSupport;

// Each case writes its text and reads it with loadJson; a null text gives a path to a file that is
// never written. Failures print "LEVEL ERROR" to stdout, so the output is captured and searched.
// keys.lvl shows that the type and version keys are accepted in any letter case, while version
// "1.00" and type "levels" are refused.
TEST_F(LevelTest, AJsonFileIsReadIntoTheLevelByItsPath)
{
    struct Case {
        const char *name;
        const char *text;  // null: no file
        bool ok;
    } cases[] = {
        {"keys.lvl", R"({"Type": "level", "VERSION": "1.0", "hcount": 4, "vcount": 2,
            "tileLayers": [{"chunks": [[1, 1, "QA B"]]}]})", true},
        {"version.lvl", R"({"type": "level", "version": "1.00", "hcount": 4})", false},
        {"type.lvl", R"({"type": "levels", "version": "1.0"})", false},
        {"broken.lvl", R"({"type": "level", "version": "1.0")", false},
        {"missing.lvl", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.text ? folder.write(c.name, c.text) : folder.file(c.name);
        Level level(0, 0, HashedString(c.name));
        testing::internal::CaptureStdout();
        EXPECT_EQ(level.loadJson(path), c.ok);
        const std::string out = testing::internal::GetCapturedStdout();
        if (!c.ok) {
            EXPECT_NE(out.find("LEVEL ERROR"), std::string::npos) << out;
            continue;
        }
        // With hcount 4 and vcount 2 the level is 64 by 32 pixels, 16 per tile, and a cell's index
        // is row * 4 + column.
        EXPECT_EQ(level.getWidth(), 64);
        EXPECT_EQ(level.getHeight(), 32);
        Tilemap *layer = level.getTileLayer(0);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->cells()[1 * 4 + 1], TileCell(1 << 10));
        EXPECT_EQ(layer->cells()[1 * 4 + 2], TileCell(1));
        EXPECT_EQ(layer->cells()[0], TileCell(0xFFFFF));
    }
}

}  // namespace
