// The GUI's own file browser, without drawing: which names match a type,
// what a folder lists (folders before files, the game's types or every
// file, hidden names left out, names outside ASCII kept), and walking in
// and out of folders to choose a file or cancel.
#include "client/platform/file_browser.h"

#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace OrvikOnline;

namespace {

// Each case is a name, a semicolon-separated pattern list and the expected answer: a name must end
// in one of the listed extensions, so a bare "nw", a dot-name ".nw" and an inner ".nw." fail,
// while "*.*" matches any name, even one with no dot.
TEST(FileBrowserTypes, ExtensionsMatchWithoutRegardToCase)
{
    struct Case {
        const char *name;
        const char *pattern;
        bool matches;
    };
    const Case cases[] = {
        {"start.nw", "*.nw;*.lvl;*.gmap", true},
        {"EAST.LVL", "*.nw;*.lvl;*.gmap", true},
        {"demo.gmap", "*.nw;*.lvl;*.gmap", true},
        {"notes.txt", "*.nw;*.lvl;*.gmap", false},
        {"nw", "*.nw;*.lvl;*.gmap", false},
        {".nw", "*.nw;*.lvl;*.gmap", false},
        {"level.nw.bak", "*.nw", false},
        {"notes.txt", "*.*", true},
        {"README", "*.*", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchesFileType(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

// Builds a tree that is listed with folders, the game's file types, a non-ASCII name, another type
// and hidden names.
class Browsing : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.file("world/npcs"));
        // A folder whose name looks like a level, to check that it is still listed as a folder.
        std::filesystem::create_directories(folder.file("a folder.nw"));
        std::filesystem::create_directories(folder.file(".hidden"));
        for (const char *file : {"b.nw", "A.LVL", "öst.gmap", "notes.txt", ".secret.nw", "world/start.nw"})
            folder.write(file, "x");
    }
    // Appends "/" to folder entries so one string list shows both the name and the kind.
    static std::vector<std::string> names(const std::vector<BrowserEntry> &entries)
    {
        std::vector<std::string> out;
        for (const BrowserEntry &entry : entries)
            out.push_back(entry.folder ? entry.name + "/" : entry.name);
        return out;
    }
    TempFolder folder;
};

TEST_F(Browsing, AFolderListsFoldersThenTheFilesOfTheType)
{
    std::vector<BrowserEntry> entries;
    std::string error;
    ASSERT_TRUE(listFolder(folder.path(), "*.nw;*.lvl;*.gmap", entries, error)) << error;
    // "../" comes first, then folders, then files; the dot-names and the file inside world are
    // left out.
    EXPECT_EQ(names(entries), (std::vector<std::string>{"../", "a folder.nw/", "world/", "A.LVL", "b.nw", "öst.gmap"}));
    // The same vector is reused, so the call must replace the entries rather than append to them.
    ASSERT_TRUE(listFolder(folder.path(), "*.*", entries, error));
    EXPECT_EQ(names(entries),
              (std::vector<std::string>{"../", "a folder.nw/", "world/", "A.LVL", "b.nw", "notes.txt", "öst.gmap"}));
    // A folder that does not exist makes the call fail and fill in the error.
    EXPECT_FALSE(listFolder(folder.file("missing"), "*.*", entries, error));
    EXPECT_NE(error, "");
}

TEST_F(Browsing, WalkingInAndOutToChooseAFile)
{
    FileBrowser browser;
    browser.open(folder.path());
    EXPECT_TRUE(browser.isOpen());
    // The folder is compared in canonical form, because the browser reports the resolved path.
    EXPECT_EQ(browser.folder(), std::filesystem::canonical(folder.path()));
    EXPECT_FALSE(browser.choose()) << "nothing selected";

    browser.click({"world", true});
    EXPECT_EQ(names(browser.entries()), (std::vector<std::string>{"../", "npcs/", "start.nw"}));
    // Clicking ".." leaves world and returns to the top folder.
    browser.click({"..", true});
    EXPECT_EQ(browser.folder(), std::filesystem::canonical(folder.path()));
    browser.setType(1);
    // Seven entries: the three folder entries and four files, with the dot-names still left out.
    EXPECT_EQ(browser.entries().size(), 7u) << "every file";

    browser.click({"öst.gmap", false});
    EXPECT_EQ(browser.selected(), "öst.gmap");
    ASSERT_TRUE(browser.choose());
    EXPECT_FALSE(browser.isOpen());
    std::string path = "unchanged";
    EXPECT_EQ(browser.draw(path), FileDialogResult::Chosen) << "the result comes back once";
    EXPECT_EQ(path, (std::filesystem::canonical(folder.path()) / "öst.gmap").string());
    // A second draw gives nothing, because the result has already been handed out.
    EXPECT_EQ(browser.draw(path), std::nullopt);
}

TEST_F(Browsing, CancellingLeavesThePath)
{
    FileBrowser browser;
    // The folder does not exist, so the browser falls back to the current directory.
    browser.open(folder.file("no such folder"));
    EXPECT_EQ(browser.folder(), std::filesystem::canonical(std::filesystem::current_path()))
        << "a folder that is not there opens the current one";
    browser.cancel();
    // A cancel must not touch the caller's string, which this sentinel value shows.
    std::string path = "unchanged";
    EXPECT_EQ(browser.draw(path), FileDialogResult::Cancelled);
    EXPECT_EQ(path, "unchanged");
}

}  // namespace
