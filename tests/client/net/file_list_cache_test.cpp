// The server's file list against "FILENAMECACHE.txt": new names are asked
// for once, and a name is recorded only once its file arrived, so a file
// that never came is asked for again by the next game.
#include "client/net/file_list_cache.h"
#include "core/resource/resource_manager.h"
#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace OrvikOnline;

namespace {

class FileListCacheTest : public testing::Test {
protected:
    FileListCacheTest() { resources.setBaseDirectoryAndRescan(folder.file("cache/key")); }

    std::string onDisk() { return TempFolder::read(folder.file("cache/key/FILENAMECACHE.txt")); }

    // The file server wrote the file into a cache folder and reported it.
    void arrive(FileListCache &cache, const std::string &name, const std::string &key = "key")
    {
        folder.write("cache/" + key + "/resources/" + name, "data");
        cache.fileArrived(name);
    }

    // A list cache on the test's clock.
    std::unique_ptr<FileListCache> makeCache()
    {
        return std::make_unique<FileListCache>(resources, [this] { return now; });
    }

    TempFolder folder;
    ResourceManager resources;
    uint64_t now = 5000;
};

using Names = std::vector<std::string>;

TEST_F(FileListCacheTest, ANameIsRecordedOnlyOnceItsFileArrived)
{
    FileListCache first(resources);
    EXPECT_EQ(first.update("a.png,1\nb.gani,7\nbroken line\na.png,9\n"), (Names{"a.png", "b.gani"}))
        << "a name listed twice is asked for once";
    EXPECT_EQ(onDisk(), "");
    arrive(first, "b.gani");
    arrive(first, "never-listed.png");
    EXPECT_EQ(onDisk(), "b.gani,7\n");

    // The next game: a.png never came, so it is asked for again; b.gani is
    // not, even with another number (newer copies are a matter of the
    // resource manager's version checks).
    FileListCache second(resources);
    EXPECT_EQ(second.update("b.gani,8\na.png,1\nc.wav,2"), (Names{"a.png", "c.wav"}));
    EXPECT_EQ(onDisk(), "b.gani,8\n");
    arrive(second, "c.wav");
    arrive(second, "a.png");
    EXPECT_EQ(onDisk(), "b.gani,8\na.png,1\nc.wav,2\n") << "in the order of the server's list";
}

// A first visit to a server that lists thousands of files must not rewrite
// the whole list for each one.
TEST_F(FileListCacheTest, ArrivalsAreWrittenAtMostOnceASecond)
{
    std::unique_ptr<FileListCache> cache = makeCache();
    ASSERT_EQ(cache->update("a,1\nb,2\nc,3\nd,4\ne,5\nf,6\n").size(), 6u);
    const struct {
        uint64_t time;
        const char *arrives;
        const char *onDisk;
    } steps[] = {
        {5000, "a", "a,1\n"},  // the first arrival is written at once
        {5400, "b", "a,1\n"},
        {5999, "c", "a,1\n"},
        {6000, "d", "a,1\nb,2\nc,3\nd,4\n"},  // a second after the last write
        {6700, "e", "a,1\nb,2\nc,3\nd,4\n"},
        {6800, "f", "a,1\nb,2\nc,3\nd,4\ne,5\nf,6\n"},  // nothing is awaited any more
    };
    for (const auto &step : steps) {
        now = step.time;
        arrive(*cache, step.arrives);
        EXPECT_EQ(onDisk(), step.onDisk) << step.arrives << " arrived at " << step.time;
    }
}

// Lines still waiting for their write are not lost when no arrival comes to
// write them.
TEST_F(FileListCacheTest, WaitingLinesAreWrittenWhenArrivalsEnd)
{
    const struct {
        const char *what;
        std::function<void(std::unique_ptr<FileListCache> &)> end;
    } ends[] = {
        {"the file server's thread ends", [](std::unique_ptr<FileListCache> &cache) { cache->flush(); }},
        {"the list cache goes", [](std::unique_ptr<FileListCache> &cache) { cache.reset(); }},
        {"the next list comes",
         [](std::unique_ptr<FileListCache> &cache) {
             EXPECT_EQ(cache->update("a,1\nb,2\nc,3\n"), Names{"c"}) << "b arrived: not asked for again";
         }},
    };
    for (const auto &end : ends) {
        SCOPED_TRACE(end.what);
        std::filesystem::remove(folder.file("cache/key/FILENAMECACHE.txt"));
        std::unique_ptr<FileListCache> cache = makeCache();
        cache->update("a,1\nb,2\nc,3\n");
        arrive(*cache, "a");
        arrive(*cache, "b");
        ASSERT_EQ(onDisk(), "a,1\n");
        end.end(cache);
        EXPECT_EQ(onDisk(), "a,1\nb,2\n");
    }
}

// Within one session the client may meet a second server key, whose cache
// folder replaces the first one: each folder's list records only the files
// that arrived in that folder.
TEST_F(FileListCacheTest, EachCacheFolderRecordsOnlyItsOwnFiles)
{
    std::unique_ptr<FileListCache> cache = makeCache();
    EXPECT_EQ(cache->update("x.png,1\ny.png,2\nz.png,3\n"), (Names{"x.png", "y.png", "z.png"}));
    arrive(*cache, "x.png");
    now += 100;
    arrive(*cache, "y.png");  // waits for its write

    resources.setBaseDirectoryAndRescan(folder.file("cache/other"));
    const std::string otherList = folder.file("cache/other/FILENAMECACHE.txt");
    now += 2000;
    arrive(*cache, "z.png", "other");  // asked for the first key, arrived in the second's cache
    EXPECT_FALSE(std::filesystem::exists(otherList)) << TempFolder::read(otherList);

    EXPECT_EQ(cache->update("w.png,4\nx.png,1\n"), (Names{"w.png", "x.png"}));
    EXPECT_EQ(onDisk(), "x.png,1\ny.png,2\n") << "the first list's waiting line went to its own folder";
    EXPECT_EQ(TempFolder::read(otherList), "");
    now += 2000;
    arrive(*cache, "w.png", "other");
    EXPECT_EQ(TempFolder::read(otherList), "w.png,4\n");
    EXPECT_EQ(onDisk(), "x.png,1\ny.png,2\n");
}

}  // namespace
