// The file-server channel over a real socket on 127.0.0.1 with a peer of
// the test's own: requests (GET, IF_NEWER, at most 11 in flight), replies
// whole and in pieces, NO_DATA, a connection dropped in the middle of a
// file, and the thread that serves the connection.
#include "client/net/file_server_client.h"
#include "client/net/test_game_server.h"
#include "client/net/test_patience.h"
#include "core/resource/resource_manager.h"
#include "core/resource/safe_file_name.h"
#include "core/resource_test_support.h"
#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace OrvikOnline;
using TestServer::Bytes;

namespace {

// A listening socket on 127.0.0.1 and the client's connection to it.
class FileServerPeer {
public:
    FileServerPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        std::string error;
        const std::vector<ResolvedAddress> addresses = resolveHost("127.0.0.1", error);
        Socket socket = connectTcp(addresses.at(0), ntohs(address.sin_port), 2000, error);
        setNonBlocking(socket);
        connection = std::make_unique<Connection>(std::move(socket));
        m_peer = ::accept(m_listener, nullptr, nullptr);
    }
    ~FileServerPeer()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        ::close(m_listener);
    }

    void send(const Bytes &message, bool compressed = false)
    {
        const Bytes bytes = TestServer::chunk(TestServer::record(message), compressed);
        ASSERT_EQ(::send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void hangUp()
    {
        ::close(m_peer);
        m_peer = -1;
    }

    // The requests the client sent so far (waits briefly for them).
    std::vector<Bytes> requests()
    {
        uint8_t buffer[65536];
        for (int i = 0; i < 20; ++i) {
            const ssize_t n = ::recv(m_peer, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                m_stream.insert(m_stream.end(), buffer, buffer + n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        TestServer::unpack(m_stream, m_payload, m_records);
        return m_records;
    }

    std::unique_ptr<Connection> connection;

private:
    int m_listener = -1;
    int m_peer = -1;
    Bytes m_stream, m_payload;
    std::vector<Bytes> m_records;
};

Bytes whole(const std::string &name, uint64_t time, const std::string &data)
{
    Bytes m{FILE_REPLY_WHOLE};
    TestServer::putStr8(m, name);
    TestServer::putU32BE(m, uint32_t(time >> 32));
    TestServer::putU32BE(m, uint32_t(time));
    TestServer::putBytes(m, data);
    return m;
}

Bytes piece(uint8_t type, const std::string &name, const std::string &data, uint64_t time = 0)
{
    Bytes m{type};
    TestServer::putStr8(m, name);
    if (type == FILE_REPLY_LAST_PIECE) {
        TestServer::putU32BE(m, uint32_t(time >> 32));
        TestServer::putU32BE(m, uint32_t(time));
    }
    TestServer::putBytes(m, data);
    return m;
}

class FileServerTest : public testing::Test {
protected:
    FileServerTest()
    {
        resources.setBaseDirectoryAndRescan(folder.file("cache/key"));
        client = std::make_unique<FileServerClient>(resources, std::move(peer.connection));
    }

    std::string cached(const std::string &name) { return folder.file("cache/key/resources/" + name); }

    // Passes until `done` holds (a reply may take more than one receive).
    template <class Done>
    bool passUntil(Done done)
    {
        for (int i = 0; i < 200 && !done(); ++i) {
            client->pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    TempFolder folder;
    ResourceManager resources;
    FileServerPeer peer;
    std::unique_ptr<FileServerClient> client;
};

TEST_F(FileServerTest, AWholeFileArrivesWithTheServersTime)
{
    resources.requestFile("a.png");
    ASSERT_TRUE(client->pass());
    const std::vector<Bytes> requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (Bytes{0, 5, 'a', '.', 'p', 'n', 'g'}));

    peer.send(whole("a.png", 1700000000, "PIXELS"), true);
    ASSERT_TRUE(passUntil([&] { return resources.inFlightCount() == 0; }));
    EXPECT_EQ(TempFolder::read(cached("a.png")), "PIXELS");
    struct stat info {};
    ASSERT_EQ(::stat(cached("a.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1700000000);
}

TEST_F(FileServerTest, PiecesAreJoinedAndTheLastOneGivesTheTime)
{
    resources.requestFile("big.gani");
    ASSERT_TRUE(client->pass());
    peer.send(piece(FILE_REPLY_FIRST_PIECE, "big.gani", "one,"));
    peer.send(piece(FILE_REPLY_PIECE, "big.gani", "two,"));
    peer.send(piece(FILE_REPLY_PIECE, "big.gani", "three,"));
    // The pieces so far wait beside the file, under a name no request can
    // carry.
    ASSERT_TRUE(passUntil([&] { return TempFolder::read(temporaryPathFor(cached("big.gani"))) == "one,two,three,"; }));
    EXPECT_FALSE(std::filesystem::exists(cached("big.gani"))) << "not complete yet";
    EXPECT_EQ(resources.inFlightCount(), 1u);
    peer.send(piece(FILE_REPLY_LAST_PIECE, "big.gani", "four", 1600000000));
    ASSERT_TRUE(passUntil([&] { return resources.inFlightCount() == 0; }));
    EXPECT_EQ(TempFolder::read(cached("big.gani")), "one,two,three,four");
}

TEST_F(FileServerTest, ElevenRequestsAreInFlightAtMost)
{
    for (int i = 0; i < 12; ++i)
        resources.requestFile("f" + std::to_string(i) + ".png");
    ASSERT_TRUE(client->pass());
    EXPECT_EQ(peer.requests().size(), 11u);
    EXPECT_EQ(resources.queuedRequestCount(), 1u);

    Bytes noData{FILE_REPLY_NO_DATA};
    TestServer::putStr8(noData, "f0.png");
    peer.send(noData);
    ASSERT_TRUE(passUntil([&] { return resources.queuedRequestCount() == 0; }));
    client->pass();
    EXPECT_EQ(peer.requests().size(), 12u) << "the twelfth goes once one ended";
    EXPECT_FALSE(std::filesystem::exists(cached("f0.png")));
}

TEST_F(FileServerTest, ACachedFileIsCheckedWithItsTimeAndNoDataKeepsIt)
{
    // A file the cache holds is asked for only if the server has a newer
    // one; "no data" ends the request and the cached copy stays as it was.
    ResourceTestSupport::registerTestTypes(resources);
    std::filesystem::create_directories(folder.file("cache/key/resources"));
    {
        std::ofstream(cached("old.txt"), std::ios::binary) << "cached";
    }
    utimbuf times{0, time_t(0x01020304)};
    ASSERT_EQ(::utime(cached("old.txt").c_str(), &times), 0);
    resources.setBaseDirectoryAndRescan(folder.file("cache/key"));
    ResourceRef<Resource> old = resources.get("old.txt", ResourceTestSupport::NOTE_KEY, false);
    ASSERT_TRUE(old);
    ASSERT_TRUE(client->pass());
    const std::vector<Bytes> requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (Bytes{1, 7, 'o', 'l', 'd', '.', 't', 'x', 't', 0, 0, 0, 0, 1, 2, 3, 4}));

    Bytes noData{FILE_REPLY_NO_DATA};
    TestServer::putStr8(noData, "old.txt");
    peer.send(noData);
    ASSERT_TRUE(passUntil([&] { return resources.inFlightCount() == 0; }));
    EXPECT_EQ(TempFolder::read(cached("old.txt")), "cached");
    EXPECT_EQ(ResourceTestSupport::asText(old)->text(), "cached");
}

TEST_F(FileServerTest, ADroppedConnectionLeavesNoPartialFile)
{
    resources.requestFile("cut.png");
    ASSERT_TRUE(client->pass());
    peer.send(piece(FILE_REPLY_FIRST_PIECE, "cut.png", "half"));
    ASSERT_TRUE(passUntil([&] { return !std::filesystem::is_empty(folder.file("cache/key/resources")); }));
    peer.hangUp();
    ASSERT_TRUE(passUntil([&] { return !client->pass(); }));
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("cache/key/resources")));
    EXPECT_EQ(resources.fileServerConnection(), nullptr) << "no more files are asked for";
}

// The file list writes its last recorded lines when told that no file will
// arrive any more, however the thread ends.
TEST_F(FileServerTest, TheThreadTellsOnceThatItEnds)
{
    const struct {
        const char *what;
        std::function<void(FileServerPeer &, FileServerClient &)> end;
    } ends[] = {
        {"stopped", [](FileServerPeer &, FileServerClient &client) { client.stop(); }},
        {"the file server hung up", [](FileServerPeer &server, FileServerClient &) { server.hangUp(); }},
    };
    for (const auto &end : ends) {
        SCOPED_TRACE(end.what);
        FileServerPeer server;
        std::atomic<int> ended{0};
        FileServerClient served(resources, std::move(server.connection), nullptr, [&ended] { ++ended; });
        served.start();
        EXPECT_EQ(ended.load(), 0);
        end.end(server, served);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TestPatience::kWaitMs);
        while (served.running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(served.running());
        EXPECT_EQ(ended.load(), 1);
        served.stop();
        EXPECT_EQ(ended.load(), 1) << "told once";
    }
}

TEST_F(FileServerTest, ATransferReplacedByANameWithItsHashLeavesNoFileWhenTheGameEnds)
{
    // Transfers are keyed by the name's hash, which samples every second
    // byte of these names: the server starts a second transfer over the
    // first one's key.
    std::string first(200, 'n'), twin(200, 'n');
    twin[1] = 'm';
    resources.requestFile(first);
    ASSERT_TRUE(client->pass());
    peer.send(piece(FILE_REPLY_FIRST_PIECE, first, "one"));
    peer.send(piece(FILE_REPLY_FIRST_PIECE, twin, "two"));
    ASSERT_TRUE(passUntil([&] { return TempFolder::read(temporaryPathFor(cached(twin))) == "two"; }));
    EXPECT_FALSE(std::filesystem::exists(temporaryPathFor(cached(first))));
    client.reset();
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("cache/key/resources")));
}

TEST_F(FileServerTest, RepliesForFilesNotAskedForWriteNothing)
{
    peer.send(whole("unasked.png", 1, "x"));
    peer.send(whole("../escape.png", 1, "x"));
    client->pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client->pass();
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("cache/key/resources")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("cache/escape.png")));
}

TEST_F(FileServerTest, TheThreadServesUntilStopped)
{
    client->start();
    EXPECT_TRUE(client->running());
    resources.requestFile("t.png");
    std::vector<Bytes> requests;
    for (int i = 0; i < 100 && requests.empty(); ++i)
        requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    peer.send(whole("t.png", 5, "T"));
    for (int i = 0; i < 200 && resources.inFlightCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(TempFolder::read(cached("t.png")), "T");
    client->stop();
    EXPECT_FALSE(client->running());
}

}  // namespace

// --- A second server key while a file comes in pieces --------------------

namespace {

void handle(ResourceManager &resources, const Bytes &message)
{
    ByteBuffer reply;
    reply.write(message.data(), uint32_t(message.size()));
    FileServerClient::handleReply(resources, reply);
}

// Every file under `top`, as paths relative to it.
std::vector<std::string> filesUnder(const std::filesystem::path &top)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(top))
        if (entry.is_regular_file())
            found.push_back(std::filesystem::relative(entry.path(), top).string());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// The game server sends its key again, naming another cache folder, while
// the pieces of a file come in. Wherever the change falls (between two
// pieces, or while the file-server thread writes one outside the manager's
// lock: the file-work hook changes the folder at that very point), the
// transfer is cut short: no temporary file is left in either folder, the
// new folder gets nothing of the old transfer, the placeholder keeps
// waiting and the name is asked for again, so the file comes into the new
// folder.
TEST(FileServerKeyChange, ATransferCutShortLeavesNothingAndIsAskedForAgain)
{
    const struct {
        const char *when;
        int fileWork;  // the file work after which the folder changes; 0: between pieces
    } cases[] = {{"between the first piece and the next", 0},
                 {"while the first piece is written", 1},
                 {"while the next piece is appended", 2},
                 {"while the last piece is appended", 3},
                 {"while the whole file is put in place", 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        TempFolder folder;
        const std::filesystem::path oldFolder = folder.file("cache/one"), newFolder = folder.file("cache/two");
        ResourceManager resources;
        ResourceTestSupport::registerTestTypes(resources);
        resources.setBaseDirectoryAndRescan(oldFolder);
        Connection connection;
        resources.setFileServerConnection(&connection);
        int fileWork = 0;
        resources.setFileWorkHook([&](const std::string &) {
            if (++fileWork == c.fileWork)
                resources.setBaseDirectoryAndRescan(newFolder);
        });

        testing::internal::CaptureStdout();
        ResourceRef<Resource> waiting = resources.get("cut.txt", ResourceTestSupport::TEXT_KEY, false);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(resources.sendFileRequests(&connection, connection.pendingOutput()));
        connection.pendingOutput() = ByteBuffer();

        handle(resources, piece(FILE_REPLY_FIRST_PIECE, "cut.txt", "one,"));
        if (c.fileWork == 0)
            resources.setBaseDirectoryAndRescan(newFolder);
        handle(resources, piece(FILE_REPLY_PIECE, "cut.txt", "two,"));
        handle(resources, piece(FILE_REPLY_LAST_PIECE, "cut.txt", "three", 1600000000));

        // Nothing of the old transfer is left but, at most, the whole file
        // in the old folder (when it was already complete there).
        for (const std::string &file : filesUnder(oldFolder)) {
            EXPECT_EQ(file, "resources/cut.txt");
            EXPECT_EQ(TempFolder::read((oldFolder / file).string()), "one,two,three");
        }
        EXPECT_EQ(filesUnder(newFolder), std::vector<std::string>{});
        EXPECT_EQ(waiting->referenceCount(), 2) << "the request still holds the placeholder";

        // Asked for again, as a plain request.
        EXPECT_EQ(resources.inFlightCount(), 0u);
        EXPECT_EQ(resources.queuedRequestCount(), 1u);
        ASSERT_TRUE(resources.sendFileRequests(&connection, connection.pendingOutput()));
        const ByteBuffer &sent = connection.pendingOutput();
        EXPECT_EQ(Bytes(sent.data(), sent.data() + sent.size()),
                  (Bytes{9, 0, 0, FILE_REQUEST_GET, 7, 'c', 'u', 't', '.', 't', 'x', 't'}));

        // The answer comes into the new folder and reaches the placeholder.
        handle(resources, whole("cut.txt", 1700000000, "fresh"));
        EXPECT_EQ(TempFolder::read((newFolder / "resources/cut.txt").string()), "fresh");
        ASSERT_TRUE(ResourceTestSupport::waitForLoader(resources));
        EXPECT_EQ(ResourceTestSupport::asText(waiting)->text(), "fresh");
        EXPECT_EQ(waiting->referenceCount(), 1);

        resources.setFileServerConnection(nullptr);  // the file server ends
        EXPECT_EQ(filesUnder(newFolder), std::vector<std::string>{"resources/cut.txt"});
    }
}
