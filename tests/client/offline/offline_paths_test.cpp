/*
 * Table-driven checks of the offline start's path helpers: each case splits a path into its file
 * name and folder, where a bare name's folder is "." and a file at the root has the folder "/"; a
 * second test holds that only a lower-case ".gmap" ending the last path segment marks a world map.
 */
#include "client/offline/offline_start.h"

#include <gtest/gtest.h>

using namespace OrvikOnline;

namespace {

TEST(OfflinePaths, FileAndFolderParts)
{
    const struct {
        const char *path, *file, *folder;
    } cases[] = {
        {"levels/start.nw", "start.nw", "levels"},
        {"start.nw", "start.nw", "."},
        {"data/demo/world.gmap", "world.gmap", "data/demo"},
        {"/abs/level.lvl", "level.lvl", "/abs"},
        {"/level.nw", "level.nw", "/"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fileNamePart(c.path), c.file) << c.path;
        EXPECT_EQ(folderPart(c.path), c.folder) << c.path;
    }
}

TEST(OfflinePaths, OnlyALowerCaseGmapExtensionNamesAWorldMap)
{
    EXPECT_TRUE(isWorldMapPath("world.gmap"));
    EXPECT_TRUE(isWorldMapPath("maps/a.b.gmap"));
    EXPECT_FALSE(isWorldMapPath("world.GMAP"));
    EXPECT_FALSE(isWorldMapPath("world.gmap.nw"));
    EXPECT_FALSE(isWorldMapPath("gmap"));
    EXPECT_FALSE(isWorldMapPath("folder.gmap/level.nw"));
}

}  // namespace
