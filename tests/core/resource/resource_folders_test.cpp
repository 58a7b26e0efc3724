// Search folders: order, duplicates, folder trees, names whose case differs,
// and the switch to a server's cache folder.
#include "core/resource_test_support.h"

#include "core/util/byte_buffer.h"

#include <unistd.h>

using namespace ResourceTestSupport;
namespace fs = std::filesystem;

namespace {

class ResourceFoldersTest : public ManagerFixture {
protected:
    // searchFolders entries are compared in this form: canonical, with a trailing slash.
    // fs::canonical throws if the path does not exist.
    std::string canonical(const std::string &path) { return fs::canonical(path).string() + "/"; }
};

TEST_F(ResourceFoldersTest, FoldersAreCanonicalUniqueAndKeptInOrder)
{
    TemporaryFolder other;
    manager.addSearchFolder(other.path());
    // This and the next call name folders that are already in the list once resolved, so nothing
    // is added; a folder that does not exist is dropped without an error.
    manager.addSearchFolder(folder.path() + "/.");            // same folder again
    manager.addSearchFolder(other.path() + "/../" + fs::path(other.path()).filename().string());
    manager.addSearchFolder(folder / "does-not-exist");        // swallowed
    // Duplicates keep their first position, so the order in which folders were first added is
    // preserved.
    EXPECT_EQ(manager.searchFolders(),
              (std::vector<std::string>{canonical(folder.path()), canonical(other.path())}));

    folder.write("same.txt", "first");
    other.write("same.txt", "second");
    other.write("only.txt", "other");
    std::string path;
    // same.txt exists in both folders; the folder that comes first in the search order wins.
    ASSERT_TRUE(manager.locateFile("same.txt", path));
    EXPECT_EQ(path, canonical(folder.path()) + "same.txt");
    ASSERT_TRUE(manager.locateFile("only.txt", path));
    EXPECT_EQ(path, canonical(other.path()) + "only.txt");
}

TEST_F(ResourceFoldersTest, LocateAcceptsRegularFilesOnly)
{
    // A directory whose name looks like a file name must not count as a match.
    fs::create_directories(folder / "dir.txt");
    std::string path = "unchanged";
    EXPECT_FALSE(manager.locateFile("dir.txt", path));
    EXPECT_FALSE(manager.locateFile("", path));
    // On failure the output path is left as it was, so callers cannot count on it being cleared.
    EXPECT_EQ(path, "unchanged");
}

TEST_F(ResourceFoldersTest, NamesThatClimbOutOfTheFoldersFindNothing)
{
    TemporaryFolder outside;
    outside.write("secret.txt", "outside");
    folder.write("sub/inside.txt", "inside");
    folder.write("two..dots.txt", "inside");
    // A relative name that steps out through '..' to outside's secret.txt when both temporary
    // folders share a parent.
    const std::string up = "../" + fs::path(outside.path()).filename().string() + "/secret.txt";
    std::string path;
    // Three ways out: a direct climb, a climb after first going into sub, and an absolute path.
    for (const std::string &name : {up, "sub/../" + up, canonical(outside.path()) + "secret.txt"}) {
        EXPECT_FALSE(manager.locateFile(name, path)) << name;
        // get must refuse these names just as locateFile does.
        EXPECT_FALSE(manager.get(name, NOTE_KEY, false)) << name;
    }
    EXPECT_TRUE(manager.locateFile("sub/inside.txt", path));
    EXPECT_TRUE(manager.locateFile("two..dots.txt", path)) << "'..' inside a name is no parent folder";
}

TEST_F(ResourceFoldersTest, NamesOfAnotherCaseAreFoundThroughTheIndex)
{
    TemporaryFolder first, second;
    first.write("Sprites.PNG", "mixed");
    second.write("sprites.png", "exact");
    second.write("Head1.GIF", "head");
    // A fresh manager without the fixture's folder, so only these two folders are searched, in
    // this order.
    ResourceManager local;
    local.addSearchFolder(first.path());
    local.addSearchFolder(second.path());

    struct Case {
        const char *name;
        std::string expected;
    } cases[] = {
        {"Sprites.PNG", canonical(first.path()) + "Sprites.PNG"},
        // Per folder: the first folder's file wins although its case differs.
        {"sprites.png", canonical(first.path()) + "Sprites.PNG"},
        {"SPRITES.png", canonical(first.path()) + "Sprites.PNG"},
        {"head1.gif", canonical(second.path()) + "Head1.GIF"},
    };
    for (const Case &c : cases) {
        std::string path;
        EXPECT_TRUE(local.locateFile(c.name, path)) << c.name;
        EXPECT_EQ(path, c.expected) << c.name;
    }
    std::string path;
    // No folder holds any case variant of this name.
    EXPECT_FALSE(local.locateFile("head2.gif", path));
}

TEST_F(ResourceFoldersTest, ExactNameIsPreferredWithinAFolder)
{
    // Two names that differ only in case in one folder; this needs a file system that treats case
    // as significant.
    folder.write("Item.txt", "upper");
    folder.write("item.txt", "lower");
    ResourceManager local;
    local.addSearchFolder(folder.path());
    std::string path;
    ASSERT_TRUE(local.locateFile("item.txt", path));
    EXPECT_EQ(fileText(path), "lower");
    ASSERT_TRUE(local.locateFile("ITEM.TXT", path));
    // Neither name matches exactly, so the smaller in byte order wins: 'I' (0x49) comes before 'i'
    // (0x69), which picks Item.txt.
    EXPECT_EQ(fileText(path), "upper") << "the smaller of two case twins";
}

TEST_F(ResourceFoldersTest, ScanFolderTreeAddsEveryFolderBelow)
{
    TemporaryFolder tree;
    tree.write("a/b/deep.txt", "deep");
    tree.write("c/side.txt", "side");
    ResourceManager local;
    registerTestTypes(local);
    // The root folder comes first, followed by every folder below it.
    local.scanFolderTree(tree.path());
    std::vector<std::string> folders = local.searchFolders();
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0], canonical(tree.path()));
    // The order of the subfolders is unspecified, so they are sorted before being compared.
    std::sort(folders.begin() + 1, folders.end());
    EXPECT_EQ(folders[1], canonical(tree / "a"));
    EXPECT_EQ(folders[2], canonical(tree / "a/b"));
    EXPECT_EQ(folders[3], canonical(tree / "c"));

    // deep.txt lies two levels down and is found by its bare name, through a/b in the search list.
    ResourceRef<Resource> deep = local.get("deep.txt", NOTE_KEY, false);
    ASSERT_TRUE(deep);
    EXPECT_EQ(asText(deep)->text(), "deep");
    deep.reset();

    // Scanning a tree that does not exist adds no folders.
    local.scanFolderTree(tree / "missing");
    EXPECT_EQ(local.searchFolders().size(), 4u);
}

TEST_F(ResourceFoldersTest, ServerCacheReplacesTheSearchFolders)
{
    TemporaryFolder other;
    manager.addSearchFolder(other.path());
    folder.write("offline.txt", "offline");
    const std::string cache = folder / "cache/key1/";
    manager.setBaseDirectoryAndRescan(cache);

    EXPECT_TRUE(fs::is_directory(cache + "resources"));
    EXPECT_EQ(manager.baseDirectory(), cache);
    std::vector<std::string> folders = manager.searchFolders();
    // The earlier folders, including the one with offline.txt, are replaced by the cache folder
    // and its resources folder.
    EXPECT_EQ(folders, (std::vector<std::string>{canonical(cache), canonical(cache + "resources")}));
    std::string path;
    EXPECT_FALSE(manager.locateFile("offline.txt", path));

    ASSERT_TRUE(std::ofstream(cache + "resources/net.txt") << "net");
    // A file that appeared outside the manager is found only after a rescan.
    manager.setBaseDirectoryAndRescan(cache);
    EXPECT_TRUE(manager.locateFile("net.txt", path));
}

TEST_F(ResourceFoldersTest, UncreatableCacheFolderStillEmptiesTheSearchFolders)
{
    folder.write("plain-file", "x");
    // The cache folder cannot be created because plain-file is a regular file, but the search
    // folders are still cleared.
    manager.setBaseDirectoryAndRescan(folder / "plain-file/cache/");
    EXPECT_TRUE(manager.searchFolders().empty());
    // With nothing to search, a TEXT_KEY get still returns a placeholder that is not loaded.
    ResourceRef<Resource> placeholder = manager.get("any.txt", TEXT_KEY, false);
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(placeholder->isLoaded());
}

TEST_F(ResourceFoldersTest, ServerKeysThatAreNotOneFolderNameAreRefused)
{
    const std::string original = fs::current_path();
    // useServerCache builds its path from the current directory (the base becomes
    // "./cache/server-7/"), so the test runs inside folder.
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    // Each key is either empty, a parent step, or contains '/', "..", '\\', ':', '@' or a tab.
    for (const char *key : {"", "..", "a/b", "/abs", "x..y", "a\\b", "c:", "a@b", "tab\tkey"}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(manager.useServerCache(key)) << key;
        // rfind with position 0 only matches at the start, so this checks that the output begins
        // with the prefix.
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("REFUSED SERVER KEY: ", 0), 0u);
    }
    // Refused keys leave the search folders untouched: only the fixture's folder remains.
    EXPECT_EQ(manager.searchFolders().size(), 1u);
    EXPECT_TRUE(manager.useServerCache("server-7"));
    EXPECT_TRUE(fs::is_directory(folder / "cache/server-7/resources"));
    EXPECT_EQ(manager.baseDirectory(), "./cache/server-7/");
    ASSERT_EQ(chdir(original.c_str()), 0);
}

TEST_F(ResourceFoldersTest, FindFileUnderBaseJoinsFolderAndName)
{
    folder.write("FILENAMECACHE.txt", "list");
    folder.write("resources/r.txt", "r");
    std::string path;
    // An empty folder argument means the base folder itself.
    ASSERT_TRUE(manager.findFileUnderBase("", "FILENAMECACHE.txt", path));
    EXPECT_EQ(path, folder.path() + "/FILENAMECACHE.txt");
    ASSERT_TRUE(manager.findFileUnderBase("resources", "r.txt", path));
    EXPECT_EQ(path, folder.path() + "/resources/r.txt");
    EXPECT_FALSE(manager.findFileUnderBase("", "resources", path)) << "a folder is no file";
}

TEST_F(ResourceFoldersTest, ReadFileUnderBaseAppendsTheWholeFile)
{
    std::string big(10000, 'q');
    // Marker bytes at index 4094 and at the last byte, so a read that stops early or misplaces any
    // bytes fails the comparison.
    big[4094] = 'A';
    big[9999] = 'Z';
    folder.write("clientScript.byte", big);
    OrvikOnline::ByteBuffer buffer;
    buffer.write("head", 4);
    // The file is appended after the bytes already in the buffer.
    ASSERT_TRUE(manager.readFileUnderBase("clientScript.byte", buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.data()), buffer.size()), "head" + big);
    EXPECT_FALSE(manager.readFileUnderBase("absent.byte", buffer));
    // A failed read leaves the buffer as it was.
    EXPECT_EQ(buffer.size(), 4u + big.size());
}

} // namespace
