// The server's file list against "FILENAMECACHE.txt": new names are asked
// for once, and a name is recorded only once its file arrived, so a file
// that never came is asked for again by the next game.
#include "client/net/file_list_cache.h"
#include "core/resource/resource_manager.h"
#include "core/temp_folder.h"

#include <gtest/gtest.h>

using namespace OrvikOnline;

namespace {

class FileListCacheTest : public testing::Test {
protected:
    FileListCacheTest() { resources.setBaseDirectoryAndRescan(folder.file("cache/key")); }

    std::string onDisk() { return TempFolder::read(folder.file("cache/key/FILENAMECACHE.txt")); }

    TempFolder folder;
    ResourceManager resources;
};

using Names = std::vector<std::string>;

TEST_F(FileListCacheTest, ANameIsRecordedOnlyOnceItsFileArrived)
{
    FileListCache first(resources);
    EXPECT_EQ(first.update("a.png,1\nb.gani,7\nbroken line\na.png,9\n"), (Names{"a.png", "b.gani"}))
        << "a name listed twice is asked for once";
    EXPECT_EQ(onDisk(), "");
    first.fileArrived("b.gani");
    first.fileArrived("never-listed.png");
    EXPECT_EQ(onDisk(), "b.gani,7\n");

    // The next game: a.png never came, so it is asked for again; b.gani is
    // not, even with another number (newer copies are a matter of the
    // resource manager's version checks).
    FileListCache second(resources);
    EXPECT_EQ(second.update("b.gani,8\na.png,1\nc.wav,2"), (Names{"a.png", "c.wav"}));
    EXPECT_EQ(onDisk(), "b.gani,8\n");
    second.fileArrived("c.wav");
    second.fileArrived("a.png");
    EXPECT_EQ(onDisk(), "b.gani,8\na.png,1\nc.wav,2\n") << "in the order of the server's list";
}

}  // namespace
