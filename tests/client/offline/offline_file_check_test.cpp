#include "client/offline/offline_file_check.h"

#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

using namespace OrvikOnline;

namespace {

TEST(OfflineFileCheck, AWorldMapNeedsALevelInTheCellUnderTheStart)
{
    // Two by two cells; the level of cell (1, 0) is there, cell (0, 1)
    // names a level that is not, the others are empty.
    TempFolder folder;
    folder.write("east.nw", "GLEVNW01\n");
    const std::string map =
        folder.write("map.gmap", "GMAP001\nWIDTH 2\nHEIGHT 2\nLEVELNAMES\n,east.nw\ngone.nw,\nLEVELNAMESEND\n");
    const struct {
        double x, y;
        std::string reason;  // empty: playable
    } cases[] = {
        {1024.0, 0.0, ""},
        {2047.5, 1023.9, ""},
        {1023.9, 0.0, "the world map has no level at the start position (1023.9, 0)"},
        {100.0, 1500.0, "its level at the start position, gone.nw, cannot be found"},
        {-1.0, 10.0, "the world map has no level at the start position (-1, 10)"},
        {2048.0, 0.0, "the world map has no level at the start position (2048, 0)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        std::string reason;
        EXPECT_EQ(checkOfflineFile(map, c.x, c.y, reason), c.reason.empty());
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(OfflineFileCheck, ALevelIsReadByItsNameAsTheLevelLoaderReadsIt)
{
    TempFolder folder;
    const std::string text = "GLEVNW01\r\nBOARD 0 0 1 0 AA\r\n";
    const std::string json = R"({"type": "level", "version": "1.0", "hcount": 4, "vcount": 4})";
    const struct {
        std::string name, bytes;
        bool playable;
    } cases[] = {
        // A line end of CR LF counts as the line's end.
        {"a.nw", text, true},
        {"a.lvl", json, true},
        {"a.lvl", text, false},
        // Upper case is not ".lvl": a text level.
        {"a.LVL", json, false},
        {"b.LVL", text, true},
        // Any other name: a text level; upper case is not a world map.
        {"a.txt", text, true},
        {"a.GMAP", text, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_EQ(checkOfflineFile(folder.write(c.name, c.bytes), 1000.0, 1000.0, reason), c.playable) << reason;
    }
}

}  // namespace
