// File-server requests: what is asked for, the request bytes, the limit of
// unanswered requests, answers, and a new connection.
#include "core/resource_test_support.h"

#include "core/util/byte_buffer.h"
#include "client/net/connection.h"

#include <utime.h>

using namespace ResourceTestSupport;
using OrvikOnline::ByteBuffer;
using OrvikOnline::Connection;

namespace {

// Copies the bytes from data() up to size(), so the NUL the buffer keeps after its data is left
// out.
std::vector<uint8_t> bytesOf(const ByteBuffer &buffer)
{
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

// Builds a plain request for a name with no local copy: the name length plus 2, three zero bytes,
// the name length, then the name. For example, "a.png" gives 7, 0, 0, 0, 5, 'a', '.', 'p', 'n',
// 'g'.
std::vector<uint8_t> getRequest(const std::string &name)
{
    std::vector<uint8_t> bytes = {uint8_t(name.size() + 2), 0, 0, 0, uint8_t(name.size())};
    for (char c : name)
        bytes.push_back(uint8_t(c));
    return bytes;
}

class ResourceRequestsTest : public ManagerFixture {
protected:
    // Each test's manager has this fixture's connection set before the test body runs, so names
    // are queued for it from the first get().
    ResourceRequestsTest() { manager.setFileServerConnection(&connection); }

    // Sends what may be sent and returns the bytes, emptying the output.
    std::vector<uint8_t> send()
    {
        // The call must return true whenever the fixture's connection is the current one, even
        // when the in-flight limit leaves nothing to write. Later tests expect an empty result
        // here, not a failure.
        EXPECT_TRUE(manager.sendFileRequests(&connection, connection.pendingOutput()));
        std::vector<uint8_t> bytes = bytesOf(connection.pendingOutput());
        connection.pendingOutput() = ByteBuffer();
        return bytes;
    }

    Connection connection;
};

// A missing TEXT_KEY file gives a placeholder that is queued for the server. The log holds a
// single line and the count stays at 2, so asking again adds nothing. Once sent, the name counts
// as in flight.
TEST_F(ResourceRequestsTest, MissingFileIsRequestedOnceWithOneReference)
{
    testing::internal::CaptureStdout();
    ResourceRef<Resource> placeholder = manager.get("a.png", TEXT_KEY, false);
    manager.requestFromServer(placeholder.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "REQUEST: a.png\n");
    EXPECT_EQ(placeholder->referenceCount(), 2); // caller and the pending request
    EXPECT_EQ(send(), (std::vector<uint8_t>{7, 0, 0, 0, 5, 'a', '.', 'p', 'n', 'g'}));
    EXPECT_EQ(manager.inFlightCount(), 1u);
}

// A file found locally is still asked of the server, with an 8-byte modification time after the
// name. The first byte 15 is 5 name bytes plus 2 plus 8, the fourth byte is 1 instead of 0, and
// the time 0x01020304 ends the request as 0, 0, 0, 0, 1, 2, 3, 4.
TEST_F(ResourceRequestsTest, VersionCheckCarriesTheLocalFileTimeBigEndian)
{
    folder.write("v.txt", "old");
    // utimbuf holds the access time and then the modification time; only the modification time
    // reaches the request.
    utimbuf times{0, time_t(0x01020304)};
    ASSERT_EQ(utime((folder / "v.txt").c_str(), &times), 0);
    testing::internal::CaptureStdout();
    ResourceRef<Resource> found = manager.get("v.txt", TEXT_KEY, false);
    manager.requestFromServer(found.get()); // already asked: nothing more
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(found->referenceCount(), 2);

    std::vector<uint8_t> expected = {15, 0, 0, 1, 5, 'v', '.', 't', 'x', 't', 0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(send(), expected);
}

// The file is removed after get() but before send(), and the eight time bytes after the 10 bytes
// of header and name come out as zero.
TEST_F(ResourceRequestsTest, UnreadableLocalTimeIsSentAsZero)
{
    folder.write("w.txt", "w");
    ResourceRef<Resource> found = manager.get("w.txt", NOTE_KEY, false);
    std::filesystem::remove(folder / "w.txt");
    std::vector<uint8_t> bytes = send();
    ASSERT_EQ(bytes.size(), 18u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()), std::vector<uint8_t>(8, 0));
}

// With no connection, get() leaves the placeholder with only the caller's reference and records
// nothing, while requestFile still queues the name. Sending to a connection that is not the
// manager's current one returns false and writes no bytes.
TEST_F(ResourceRequestsTest, NothingIsRequestedWithoutAConnection)
{
    manager.setFileServerConnection(nullptr);
    ResourceRef<Resource> placeholder = manager.get("off.png", TEXT_KEY, false);
    EXPECT_EQ(placeholder->referenceCount(), 1);
    EXPECT_FALSE(manager.wasRequested("off.png"));
    manager.requestFile("list.txt");
    EXPECT_EQ(manager.queuedRequestCount(), 1u) << "file-list names wait for a connection";
    EXPECT_FALSE(manager.sendFileRequests(&connection, connection.pendingOutput()));
    EXPECT_EQ(connection.pendingOutput().size(), 0u);
}

// Here the missing file is noticed on the loader thread, so the log line and the second reference
// appear only after waitForLoader. The bytes sent are a plain request.
TEST_F(ResourceRequestsTest, LoaderRequestsWhatItCannotFind)
{
    testing::internal::CaptureStdout();
    ResourceRef<Resource> queued = manager.get("later.png", TEXT_KEY, true);
    ASSERT_TRUE(waitForLoader(manager));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "REQUEST: later.png\n");
    EXPECT_EQ(queued->referenceCount(), 2);
    EXPECT_EQ(send(), getRequest("later.png"));
}

// Fifteen distinct names are queued, and the repeated f3.png is not added again. The first send
// writes f0 to f10 in queue order and leaves f11 to f14 queued. A second send writes nothing while
// eleven are unanswered, and one answer, even a refusal, frees one slot for f11.
TEST_F(ResourceRequestsTest, AtMostElevenRequestsAreUnanswered)
{
    for (int i = 0; i < 15; ++i)
        manager.requestFile("f" + std::to_string(i) + ".png");
    manager.requestFile("f3.png"); // twice: queued once
    EXPECT_EQ(manager.queuedRequestCount(), 15u);

    std::vector<uint8_t> sent = send();
    EXPECT_EQ(manager.inFlightCount(), 11u);
    EXPECT_EQ(manager.queuedRequestCount(), 4u);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 11; ++i) {
        std::vector<uint8_t> one = getRequest("f" + std::to_string(i) + ".png");
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(sent, expected) << "oldest first";

    EXPECT_TRUE(send().empty());
    manager.onFileUnavailable("f0.png");
    EXPECT_EQ(send(), getRequest("f11.png"));
    EXPECT_EQ(manager.inFlightCount(), 11u);
}

// Every listed name is refused on both calls, and the captured text must start with "REFUSED FILE
// NAME: "; rfind at 0 checks only the start. A placeholder for a refused name gets no pending
// reference. The limit is 255 bytes: 256 is refused, 255 is queued.
TEST_F(ResourceRequestsTest, UnsafeNamesAreNeverRequested)
{
    const std::string tooLong(256, 'n');
    const std::string names[] = {"", "/etc/passwd", "../up.png", "a/../../b", "back\\slash.png",
                                 "c:drive.png", "zip@member.png", std::string("nul\0x", 5),
                                 "line\nfeed.png", "del\x7f.png", tooLong};
    for (const std::string &name : names) {
        testing::internal::CaptureStdout();
        manager.requestFile(name);
        manager.requestFile(name);
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("REFUSED FILE NAME: ", 0), 0u);
    }
    ResourceRef<Resource> placeholder = manager.get("../x.png", TEXT_KEY, false);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->referenceCount(), 1) << "refused: nothing pending";
    EXPECT_EQ(manager.queuedRequestCount(), 0u);
    manager.requestFile(std::string(255, 'n'));
    EXPECT_EQ(manager.queuedRequestCount(), 1u) << "255 bytes still fit";
}

// Dropping the caller's reference leaves the request's own, so the resource is not counted in the
// cache yet. The refusal drops its count to 0 and moves it into the cache. A second refusal finds
// nothing in flight and changes nothing, so the reference is released only once.
TEST_F(ResourceRequestsTest, RefusedAnswerReleasesThePendingReferenceOnce)
{
    ResourceRef<Resource> placeholder = manager.get("gone.png", TEXT_KEY, false);
    Resource *resource = placeholder.get();
    send();
    placeholder.reset();
    EXPECT_EQ(manager.cachedCount(), 0u) << "still held by the request";
    manager.onFileUnavailable("gone.png");
    EXPECT_EQ(resource->referenceCount(), 0);
    EXPECT_EQ(manager.cachedCount(), 1u);
    manager.onFileUnavailable("gone.png");
    EXPECT_EQ(manager.cachedCount(), 1u);
    EXPECT_EQ(manager.inFlightCount(), 0u);
}

// An answer takes three calls in order: createDownloadedFile with the contents and their length,
// finishDownloadedFile with a time, then onFileUpdated. After the loader runs, the waiting
// placeholder holds the new text and the request's reference is gone.
TEST_F(ResourceRequestsTest, ArrivedFileIsLoadedIntoTheWaitingResource)
{
    ResourceRef<Resource> placeholder = manager.get("arrives.txt", TEXT_KEY, false);
    send();
    ASSERT_TRUE(manager.createDownloadedFile("arrives.txt", "", "fresh", 5));
    ASSERT_TRUE(manager.finishDownloadedFile("arrives.txt", "", 1700000000));
    manager.onFileUpdated("arrives.txt");
    ASSERT_TRUE(waitForLoader(manager));
    EXPECT_TRUE(placeholder->isLoaded());
    EXPECT_EQ(asText(placeholder)->text(), "fresh");
    EXPECT_EQ(placeholder->referenceCount(), 1);
    EXPECT_EQ(manager.inFlightCount(), 0u);
}

// A resource already loaded from a local copy is still asked of the server. After the update, the
// same reference reads the downloaded text.
TEST_F(ResourceRequestsTest, NewerVersionReplacesLoadedData)
{
    folder.write("swap.txt", "version 1");
    ResourceRef<Resource> loaded = manager.get("swap.txt", TEXT_KEY, false);
    send();
    ASSERT_TRUE(manager.createDownloadedFile("swap.txt", "", "version 2", 9));
    EXPECT_EQ(fileText(folder / "swap.txt"), "version 1") << "the old file stays until the last piece";
    ASSERT_TRUE(manager.finishDownloadedFile("swap.txt", "", 1700000000));
    manager.onFileUpdated("swap.txt");
    ASSERT_TRUE(waitForLoader(manager));
    EXPECT_EQ(asText(loaded)->text(), "version 2");
}

// The loader reloads resources while the main thread keeps reading them
// (run under ThreadSanitizer too).
TEST_F(ResourceRequestsTest, ReloadOnTheLoaderDoesNotRaceTheReader)
{
    std::vector<ResourceRef<Resource>> held;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "r" + std::to_string(i) + ".txt";
        folder.write(name, "old");
        held.push_back(manager.get(name, TEXT_KEY, false));
    }
    send(); send(); // 11, then the last one after answers below
    for (size_t i = 0; i < held.size(); ++i) {
        const std::string name = held[i]->name().text();
        // By i == 11 the eleven earlier answers have emptied the in-flight slots, so this send
        // writes r11's request before its answer is given.
        if (i == 11)
            send();
        ASSERT_TRUE(manager.createDownloadedFile(name, "", "new", 3));
        ASSERT_TRUE(manager.finishDownloadedFile(name, "", 1));
        manager.onFileUpdated(name);
        std::string seen;
        // The reader polls for up to 20000 rounds with 1 ms pauses, also calling isLoaded and
        // loadQueueLength, so these reads overlap the loader's reload. Each text() call adopts
        // whatever the loader has staged.
        for (int spin = 0; spin < 20000 && seen != "new"; ++spin) {
            seen = asText(held[i])->text();
            (void)held[i]->isLoaded();
            (void)manager.loadQueueLength();
            if (seen != "new")
                SDL_Delay(1);
        }
        EXPECT_EQ(seen, "new") << name;
    }
    // Once every answer is handled, only the vector's reference should remain on each resource.
    ASSERT_TRUE(waitForLoader(manager));
    for (const ResourceRef<Resource> &resource : held)
        EXPECT_EQ(resource->referenceCount(), 1);
}

TEST_F(ResourceRequestsTest, AnswersForNamesNotInFlightAreIgnored)
{
    ResourceRef<Resource> placeholder = manager.get("wait.png", TEXT_KEY, false); // queued, not sent
    // The name was queued but never sent, so both answers are ignored: the pending reference stays
    // and nothing is queued for loading.
    manager.onFileUpdated("wait.png");
    manager.onFileUnavailable("wait.png");
    EXPECT_EQ(placeholder->referenceCount(), 2);
    EXPECT_EQ(manager.loadQueueLength(), 0);
}

// listed.png comes from requestFile and wanted.png from get(). After both are sent, a new
// connection clears the in-flight set and forgets the requestFile name. The waiting resource is
// asked again on the new connection, with its pending reference kept, and setting no connection
// then drops that reference.
TEST_F(ResourceRequestsTest, NewConnectionForgetsWhatWasAskedOfTheOldOne)
{
    manager.requestFile("listed.png");
    ResourceRef<Resource> waiting = manager.get("wanted.png", TEXT_KEY, false);
    send();
    EXPECT_EQ(manager.inFlightCount(), 2u);

    Connection next;
    manager.setFileServerConnection(&next);
    EXPECT_EQ(manager.inFlightCount(), 0u);
    EXPECT_FALSE(manager.wasRequested("listed.png"));
    EXPECT_FALSE(manager.sendFileRequests(&connection, connection.pendingOutput())) << "old connection";
    ASSERT_TRUE(manager.sendFileRequests(&next, next.pendingOutput()));
    EXPECT_EQ(bytesOf(next.pendingOutput()), getRequest("wanted.png")) << "the waiting resource is asked again";
    EXPECT_EQ(waiting->referenceCount(), 2);
    // listed.png was forgotten with the old connection, so asking for it again queues it anew.
    manager.requestFile("listed.png");
    EXPECT_EQ(manager.queuedRequestCount(), 1u);

    manager.setFileServerConnection(nullptr);
    EXPECT_EQ(waiting->referenceCount(), 1) << "given up without a connection";
}

} // namespace
