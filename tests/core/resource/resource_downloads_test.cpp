// Writing received files into the cache: temporary file, rename on the last
// piece, the server's time, and the transfers that must not leave a file.
#include "core/resource_test_support.h"

#include "core/resource/safe_file_name.h"
#include "core/util/byte_buffer.h"
#include "client/net/connection.h"

#include <sys/stat.h>

#include <set>

using namespace ResourceTestSupport;
using OrvikOnline::ByteBuffer;
using OrvikOnline::Connection;
using OrvikOnline::isSafeFileName;
using OrvikOnline::temporaryPathFor;
namespace fs = std::filesystem;

namespace {

// Fixture whose manager writes downloads under folder/resources and takes `connection` as its file
// server, so a name counts as in flight only after it was sent over that connection.
class ResourceDownloadsTest : public ManagerFixture {
protected:
    // The base folder is set first because setBaseDirectoryAndRescan creates the resources
    // subfolder; filesInResources lists that folder, and directory_iterator throws if it does not
    // exist.
    ResourceDownloadsTest()
    {
        manager.setBaseDirectoryAndRescan(folder.path());
        // Transfers belong to this connection: setting another one, or nullptr, drops every
        // unfinished transfer, as DroppedTransferLeavesNoFile and
        // AReplacedTransferLeavesNoTemporaryFile rely on.
        manager.setFileServerConnection(&connection);
    }

    // Queues each name, then sends the queue, which puts the names in flight; a name that is only
    // queued is refused by createDownloadedFile (see OnlyNamesInFlightAreWritten). The ASSERT
    // inside this void helper ends only the helper, not the calling test.
    void sendRequestsFor(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            manager.requestFile(name);
        ASSERT_TRUE(manager.sendFileRequests(&connection, connection.pendingOutput()));
    }

    // Path a finished download of `name` ends at, e.g. resources("Whole.PNG") gives
    // <folder>/resources/Whole.PNG.
    std::string resources(const std::string &name) { return folder / ("resources/" + name); }
    // The temporary file a transfer of `name` is written to, by name.
    std::string temporaryName(const std::string &name)
    {
        // Only the file name is kept so that it can be compared with the entries filesInResources
        // returns.
        return fs::path(temporaryPathFor(resources(name))).filename().string();
    }

    // Every file left in the resources folder, by name.
    std::vector<std::string> filesInResources()
    {
        // Lists only the top level of resources, so files in subfolders such as resources/d are
        // not included.
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder / "resources"))
            names.push_back(entry.path().filename().string());
        // directory_iterator's order is unspecified; sorting makes the vector comparisons in the
        // tests stable.
        std::sort(names.begin(), names.end());
        return names;
    }

    Connection connection;
};

TEST_F(ResourceDownloadsTest, WholeFileGetsTheServerTimeAndIsFound)
{
    sendRequestsFor({"Whole.PNG"});
    // After the first piece only the temporary file exists; the target name appears only when the
    // download is finished, so no reader ever sees a partial Whole.PNG.
    ASSERT_TRUE(manager.createDownloadedFile("Whole.PNG", "resources", "abc", 3));
    EXPECT_EQ(filesInResources(), std::vector<std::string>{temporaryName("Whole.PNG")});
    // The last argument is the server's modification time in seconds since the epoch; the same
    // number is read back below as st_mtime.
    ASSERT_TRUE(manager.finishDownloadedFile("Whole.PNG", "resources", 1234567890));
    struct stat info {};
    ASSERT_EQ(stat(resources("Whole.PNG").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1234567890);
    // The access time must be the epoch as well, so finishing sets both times and not only the
    // modification time.
    EXPECT_EQ(info.st_atime, 0);
    EXPECT_EQ(fileText(resources("Whole.PNG")), "abc");
    EXPECT_EQ(filesInResources(), std::vector<std::string>{"Whole.PNG"});

    std::string path;
    // The lowercase name matches Whole.PNG only through the case index, so finishing must add the
    // new file to it without a rescan.
    EXPECT_TRUE(manager.locateFile("whole.png", path)) << "the new file joins the case index";
}

TEST_F(ResourceDownloadsTest, PiecesAreJoinedInOrder)
{
    sendRequestsFor({"pieces.txt"});
    ASSERT_TRUE(manager.createDownloadedFile("pieces.txt", "resources", "one,", 4));
    ASSERT_TRUE(manager.appendDownloadedFile("pieces.txt", "resources", "two,", 4));
    ASSERT_TRUE(manager.appendDownloadedFile("pieces.txt", "resources", "three", 5));
    // Appending several pieces still writes nothing under the target name; the three pieces become
    // visible together at finish.
    EXPECT_FALSE(fs::exists(resources("pieces.txt")));
    ASSERT_TRUE(manager.finishDownloadedFile("pieces.txt", "resources", 1));
    EXPECT_EQ(fileText(resources("pieces.txt")), "one,two,three");
}

TEST_F(ResourceDownloadsTest, DroppedTransferLeavesNoFile)
{
    folder.write("resources/old.txt", "complete old version");
    // Rescanning makes the manager aware of the existing complete copy before a new version is
    // downloaded over it.
    manager.setBaseDirectoryAndRescan(folder.path());
    sendRequestsFor({"old.txt", "new.txt"});
    // The partial piece for old.txt goes to the temporary file, so the complete old copy stays as
    // it was.
    ASSERT_TRUE(manager.createDownloadedFile("old.txt", "resources", "trunc", 5));
    ASSERT_TRUE(manager.createDownloadedFile("new.txt", "resources", "half", 4));

    Connection next;
    // Both unfinished transfers are dropped with their temporary files: old.txt keeps its full old
    // text, and new.txt never appears.
    manager.setFileServerConnection(&next); // the old server went away mid-transfer
    EXPECT_EQ(filesInResources(), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(fileText(resources("old.txt")), "complete old version");
    // Once the transfer is dropped, later pieces and the finish for that name fail; they do not
    // start a new transfer.
    EXPECT_FALSE(manager.appendDownloadedFile("new.txt", "resources", "rest", 4));
    EXPECT_FALSE(manager.finishDownloadedFile("new.txt", "resources", 5));
    EXPECT_EQ(filesInResources(), std::vector<std::string>{"old.txt"});
}

// Transfers are keyed by the name's hash: a first piece for a name whose
// transfer is under way, or for another name with the same hash (a server
// can choose such names), starts a new transfer, and the replaced one's
// temporary file must go with it.
TEST_F(ResourceDownloadsTest, AReplacedTransferLeavesNoTemporaryFile)
{
    // 200 bytes: the hash samples every second byte, and the two names
    // differ only in one it skips.
    std::string longName(200, 'n'), twin(200, 'n');
    // Only index 1 differs between the two names.
    twin[1] = 'm';
    // Guards the test's premise: if the two hashes ever differ, the collision case below would
    // pass without testing anything, so the test fails here.
    ASSERT_EQ(OrvikOnline::hashString(longName.c_str()), OrvikOnline::hashString(twin.c_str()));
    const struct {
        const char *what;
        std::string first, second;
    } cases[] = {{"the same name again", "again.png", "again.png"}, {"a name with the same hash", longName, twin}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Only c.first is requested. In the twin case the second name's first piece is still
        // accepted, because the transfer is found by hash.
        sendRequestsFor({c.first.c_str()});
        ASSERT_TRUE(manager.createDownloadedFile(c.first, "resources", "first", 5));
        ASSERT_TRUE(manager.createDownloadedFile(c.second, "resources", "second", 6));
        // Only the second transfer's temporary file remains. For the same name both transfers use
        // one temporary name, and the text checked below ("second,last", with no "first") shows
        // that the file was started anew.
        EXPECT_EQ(filesInResources(), std::vector<std::string>{temporaryName(c.second)});
        ASSERT_TRUE(manager.appendDownloadedFile(c.second, "resources", ",last", 5));
        EXPECT_EQ(fileText(temporaryPathFor(resources(c.second))), "second,last");

        // Clearing the server removes the live transfer's temporary file and leaves the folder
        // empty for the next case; restoring the connection lets the next case's request be sent.
        manager.setFileServerConnection(nullptr);  // the file server ends
        EXPECT_TRUE(filesInResources().empty());
        manager.setFileServerConnection(&connection);
    }
}

TEST_F(ResourceDownloadsTest, RefusedAnswerDropsAnUnfinishedTransfer)
{
    sendRequestsFor({"cut.txt"});
    ASSERT_TRUE(manager.createDownloadedFile("cut.txt", "resources", "part", 4));
    // The server's answer that the file is unavailable removes the temporary file of the transfer
    // already begun.
    manager.onFileUnavailable("cut.txt");
    EXPECT_TRUE(filesInResources().empty());
}

TEST_F(ResourceDownloadsTest, FailedWritesAreReportedNotHidden)
{
    sendRequestsFor({"nofolder/x.png", "late.png"});
    // A folder that does not exist under "resources" is not created.
    EXPECT_FALSE(manager.createDownloadedFile("nofolder/x.png", "resources", "x", 1));
    // After a failed first piece there is no transfer, so the append and the finish for that name
    // fail too.
    EXPECT_FALSE(manager.appendDownloadedFile("nofolder/x.png", "resources", "y", 1));
    EXPECT_FALSE(manager.finishDownloadedFile("nofolder/x.png", "resources", 7));
    // Pieces without a first piece never make a file either.
    EXPECT_FALSE(manager.appendDownloadedFile("late.png", "resources", "tail", 4));
    EXPECT_FALSE(manager.finishDownloadedFile("late.png", "resources", 7));
    EXPECT_TRUE(filesInResources().empty());
    // Confirms that the failed write did not create the missing folder as a side effect.
    EXPECT_FALSE(fs::exists(folder / "resources/nofolder"));
}

TEST_F(ResourceDownloadsTest, OnlyNamesInFlightAreWritten)
{
    // CaptureStdout is a gtest internal API; the message is compared exactly, including the
    // trailing newline.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.createDownloadedFile("unasked.png", "resources", "x", 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "UNREQUESTED FILE: unasked.png\n");
    // Queued only: without sendFileRequests the name is not in flight, so the write below is
    // refused.
    manager.requestFile("queued.png"); // queued but not sent yet
    EXPECT_FALSE(manager.createDownloadedFile("queued.png", "resources", "x", 1));
    EXPECT_TRUE(filesInResources().empty());
}

TEST_F(ResourceDownloadsTest, UnsafeNamesNeverReachTheDisk)
{
    const std::string outside = folder / "outside.txt";
    // Each name breaks a rule of the name check: parent steps, an absolute path, '@', ':', a
    // backslash, an embedded NUL (the explicit length 8 keeps the bytes after it), and 256 bytes,
    // one more than the 255-byte name accepted in NamesOfEveryAcceptedLengthCanBeDownloaded.
    const std::string names[] = {"../outside.txt", "../../escape.txt", outside, "a@b.png", "c:d",
                                 "back\\slash", std::string("nul\0.png", 8), std::string(256, 'z')};
    for (const std::string &name : names) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(manager.createDownloadedFile(name, "resources", "evil", 4));
        EXPECT_FALSE(manager.finishDownloadedFile(name, "resources", 1));
        // None of these names was requested, yet the name refusal must still be printed; find
        // allows other output around it.
        EXPECT_NE(testing::internal::GetCapturedStdout().find("REFUSED FILE NAME: "), std::string::npos);
    }
    // The folder argument is checked too: a safe name under "../.." is refused.
    EXPECT_FALSE(manager.createDownloadedFile("fine.png", "../..", "evil", 4));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(folder / "escape.txt"));
    EXPECT_TRUE(filesInResources().empty());
}

TEST_F(ResourceDownloadsTest, ClientScriptIsReplacedWhole)
{
    folder.write("clientScript.byte", "old script");
    // writeCacheFile writes directly under the base folder, not under resources, and replaces an
    // existing file in full.
    ASSERT_TRUE(manager.writeCacheFile("clientScript.byte", "new script", 10));
    EXPECT_EQ(fileText(folder / "clientScript.byte"), "new script");
    // No temporary file is left behind after a successful write.
    EXPECT_FALSE(fs::exists(temporaryPathFor(folder / "clientScript.byte")));
    // Cache file names go through the same name check as downloads.
    EXPECT_FALSE(manager.writeCacheFile("../clientScript.byte", "x", 1));
}

TEST_F(ResourceDownloadsTest, SwitchingTheCacheFolderDropsTransfersForTheOldOne)
{
    sendRequestsFor({"moving.txt"});
    ASSERT_TRUE(manager.createDownloadedFile("moving.txt", "resources", "x", 1));
    // Moving to another base folder drops the transfer: its temporary file in the old resources
    // folder is removed, finish fails, and nothing appears in the new folder.
    manager.setBaseDirectoryAndRescan(folder / "cache/other");
    EXPECT_TRUE(filesInResources().empty());
    EXPECT_FALSE(manager.finishDownloadedFile("moving.txt", "resources", 1));
    EXPECT_FALSE(fs::exists(folder / "cache/other/resources/moving.txt"));
}

// Every name the name check accepts can be downloaded, however long its last
// part: the temporary file beside it must still fit a folder entry (255
// bytes on the usual file systems, and a name may have 255).
TEST_F(ResourceDownloadsTest, NamesOfEveryAcceptedLengthCanBeDownloaded)
{
    // The d subfolder must exist beforehand, because downloads never create folders (see
    // FailedWritesAreReportedNotHidden).
    fs::create_directories(folder / "resources/d");
    // Last parts of 5, 247, 248, 255 (251 + ".png"), 255 and 253 bytes. For the 255-byte names,
    // anything added to the name would pass the 255-byte limit, so the temporary name cannot be
    // built by appending to the target's name.
    const std::string names[] = {"s.png",
                                 std::string(247, 'a'),
                                 std::string(248, 'b'),
                                 std::string(251, 'c') + ".png",
                                 std::string(255, 'e'),
                                 "d/" + std::string(253, 'f')};
    for (const std::string &name : names) {
        SCOPED_TRACE(name.size());
        // Makes sure that each name passes the name check, so a failure below comes from the
        // download path and not from the name.
        ASSERT_TRUE(isSafeFileName(name));
        sendRequestsFor({name.c_str()});
        ASSERT_TRUE(manager.createDownloadedFile(name, "resources", "first,", 6));
        ASSERT_TRUE(manager.appendDownloadedFile(name, "resources", "last", 4));
        ASSERT_TRUE(manager.finishDownloadedFile(name, "resources", 99));
        manager.onFileUpdated(name);
        EXPECT_EQ(fileText(resources(name)), "first,last");
    }
    const std::string cacheFile(255, 'k');
    ASSERT_TRUE(manager.writeCacheFile(cacheFile, "whole", 5));
    EXPECT_EQ(fileText(folder / cacheFile), "whole");
    // Every temporary name contains ':' (see TemporaryPathTest), so finding no ':' anywhere shows
    // that each temporary file was renamed or removed.
    for (const auto &entry : fs::recursive_directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(':'), std::string::npos) << entry.path();
}

TEST(TemporaryPathTest, StaysInTheFolderFitsAndIsNeverAnAcceptedName)
{
    // Two long names that differ only in a byte the names' sampled hash
    // skips: their transfers must still not share a file.
    std::string sampled(200, 'n'), sampledTwin(200, 'n');
    sampledTwin[1] = 'm';
    ASSERT_EQ(OrvikOnline::hashString(sampled.c_str()), OrvikOnline::hashString(sampledTwin.c_str()));
    const std::string targets[] = {"x.png",
                                   "cache/key/resources/x.png",
                                   "cache/key/resources/x.PNG",
                                   "cache/key/resources/" + std::string(255, 'y'),
                                   "cache/key/resources/" + sampled,
                                   "cache/key/resources/" + sampledTwin,
                                   "cache/key/FILENAMECACHE.txt"};
    std::set<std::string> seen;
    for (const std::string &target : targets) {
        SCOPED_TRACE(target);
        const std::string temporary = temporaryPathFor(target);
        // Calling it again on the same target must give the same path, so later pieces and the
        // finish find the file that the first piece created.
        EXPECT_EQ(temporary, temporaryPathFor(target)) << "one target, one temporary file";
        const fs::path path(temporary), targetPath(target);
        // Keeping the same parent folder means the rename at finish never has to move the file to
        // another folder.
        EXPECT_EQ(path.parent_path(), targetPath.parent_path()) << "renamed within its folder";
        const std::string name = path.filename().string();
        EXPECT_LE(name.size(), 255u);
        // The ':' makes every temporary name one that isSafeFileName refuses, so a server can
        // never send a download whose name is another transfer's temporary file.
        EXPECT_NE(name.find(':'), std::string::npos);
        EXPECT_FALSE(isSafeFileName(name));
        // x.png and x.PNG, and the two hash twins, must all get different temporary files, so the
        // temporary name can neither ignore case nor depend on the sampled hash alone.
        EXPECT_TRUE(seen.insert(temporary).second) << "shared with another target";
    }
}

} // namespace
