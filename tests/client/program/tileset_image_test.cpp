// The built program playing a fixture level (and a world map of it) whose
// tileset image is missing or no picture: one "Warning: " line names the
// level or world map and the image, and the level still plays.
#include "client/headless/screenshot.h"

#include "core/png_fixture.h"
#include "core/temp_folder.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace OrvikOnline;
using program_run::ProgramRun;
using program_run::runProgram;

namespace {

const std::string kFixture = std::string(ORVIK_TEST_DATA_DIR) + "/program";

// A copy of the fixture folder with a good tileset picture beside the level.
void prepareFixture(const TempFolder &folder)
{
    std::filesystem::copy(kFixture, folder.path(), std::filesystem::copy_options::recursive);
    std::vector<uint8_t> rgba(16 * 16 * 4, 0xFF);
    std::ofstream(folder.file("levels/pics1.png"), std::ios::binary) << encodePng(16, 16, rgba);
}

std::vector<std::string> tilesetLines(const ProgramRun &run)
{
    std::vector<std::string> found;
    for (const std::string &line : run.errLines)
        if (line.find("tileset image") != std::string::npos)
            found.push_back(line);
    return found;
}

TEST(TilesetImage, AnImageThatGivesNoPictureIsNamedOnceAndTheLevelPlays)
{
    const struct {
        std::string tilesetLine;  // added to the level, or the world map's
        bool worldMap;
        std::string warning;
    } cases[] = {
        {"TILESETIMAGE missing.png", false,
         "Warning: level field.nw: its tileset image missing.png cannot be found; its tiles are not drawn"},
        {"TILESETIMAGE broken.png", false,
         "Warning: level field.nw: its tileset image broken.png is not a picture that can be read; its tiles are not "
         "drawn"},
        {"TILESETIMAGE missing.png", true,
         "Warning: world map map.gmap: its tileset image missing.png cannot be found; its tiles are not drawn"},
        // Indexed PNGs that are broken in ways once taken for pictures.
        {"TILESETIMAGE zero-type.png", false,
         "Warning: level field.nw: its tileset image zero-type.png is not a picture that can be read; its tiles are "
         "not drawn"},
        {"TILESETIMAGE late-palette.png", false,
         "Warning: level field.nw: its tileset image late-palette.png is not a picture that can be read; its tiles "
         "are not drawn"},
    };
    const auto text = [](const png_fixture::Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.warning);
        TempFolder folder;
        prepareFixture(folder);
        folder.write("levels/broken.png", "this is not a picture");
        folder.write("levels/zero-type.png", text(png_fixture::indexedPngWithZeroTypeChunk()));
        folder.write("levels/late-palette.png", text(png_fixture::indexedPngWithPaletteEmptiedAfterData()));
        std::string args = "levels/field.nw";
        if (c.worldMap) {
            folder.write("levels/map.gmap",
                         "GMAP001\nWIDTH 1\nHEIGHT 1\n" + c.tilesetLine + "\nLEVELNAMES\nfield.nw\nLEVELNAMESEND\n");
            args = "levels/map.gmap";
        } else {
            std::ofstream(folder.file("levels/field.nw"), std::ios::app) << c.tilesetLine << "\n";
        }
        // Enough frames for the loader thread to have looked the image up.
        const ProgramRun run =
            runProgram(folder.path().string(), {{"ORVIK_FRAMES", "60"}, {"ORVIK_INPUT", "input.txt"}}, {args});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(tilesetLines(run), std::vector<std::string>{c.warning}) << run.err;
        if (c.warning.find("not a picture") != std::string::npos) {
            EXPECT_NE(run.out.find("IMAGE ERROR: "), std::string::npos) << run.out;
        }
        // Left was held for three frames: the player walked.
        EXPECT_NE(std::find(run.errLines.begin(), run.errLines.end(),
                            "Info: local player: level field.nw, x 988, y 1000, network id 10000, hearts 4 of 4"),
                  run.errLines.end())
            << run.err;
    }
}

TEST(TilesetImage, AGoodImageIsNotMentioned)
{
    TempFolder folder;
    prepareFixture(folder);
    const ProgramRun run = runProgram(folder.path().string(), {{"ORVIK_FRAMES", "60"}}, {"levels/field.nw"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tilesetLines(run), std::vector<std::string>{}) << run.err;
}

}  // namespace
