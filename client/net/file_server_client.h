// The "File server client": serves one file-server connection (the game
// server's port + 1, the game connection's framing, no UDP) on a thread of
// its own. Each pass sends the resource manager's queued file requests (at
// most 11 in flight), flushes and receives the connection, and handles
// every reply: files are written into the server's cache folder under
// "resources" through a temporary file and renamed when complete, given
// the server's time, and the resource manager is told that the file
// arrived (it reloads the waiting resource) or will not come. Between
// passes the thread sleeps 50 ms.
//
// Invariants:
// - One thread per connection; the connection is used by that thread only
//   once it started, and the object owns both: destroying it (or stop())
//   ends the thread and joins it before the connection goes.
// - The thread ends by itself when the resource manager no longer names
//   this connection as its file server (a new game took over).
// - Replies count only for files in flight (the resource manager checks);
//   names that could leave the cache are refused there.
#pragma once

#include "client/net/connection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace OrvikOnline {

class ResourceManager;

// The first byte of a file server's reply.
enum FileReplyType : uint8_t {
    FILE_REPLY_WHOLE = 0,        // str8 name, u64be time, the whole file
    FILE_REPLY_FIRST_PIECE = 1,  // str8 name, the first piece
    FILE_REPLY_PIECE = 2,        // str8 name, the next piece
    FILE_REPLY_LAST_PIECE = 3,   // str8 name, u64be time, the last piece
    FILE_REPLY_NO_DATA = 4,      // str8 name: no file will come
    FILE_REPLY_NO_DATA_ALT = 5,  // the same
};

class FileServerClient {
public:
    static constexpr int kPassIntervalMs = 50;
    // The folder under the cache folder that downloads go to.
    static constexpr const char *kFolder = "resources";

    // Told, on the file-server thread, of each file that arrived whole.
    using ArrivalHook = std::function<void(const std::string &name)>;
    // Told, on the file-server thread, that it ends (stopped, or its
    // connection closed or was replaced): no file arrives after it.
    using EndHook = std::function<void()>;

    // Hands the connection to the resource manager as its file server.
    // `arrived` (may be empty) is called after the resource manager was told;
    // `ended` (may be empty) once when the thread ends, never without it.
    FileServerClient(ResourceManager &resources, std::unique_ptr<Connection> connection, ArrivalHook arrived = nullptr,
                     EndHook ended = nullptr);
    // stop(), then the resource manager forgets the connection.
    ~FileServerClient();
    FileServerClient(const FileServerClient &) = delete;
    FileServerClient &operator=(const FileServerClient &) = delete;

    // Starts the thread (once).
    void start();
    // Ends the thread and waits for it; the connection stays.
    void stop();
    bool running() const { return m_thread.joinable() && !m_finished.load(); }

    // One pass on the caller's thread (tests; never while the thread runs):
    // false when the resource manager no longer serves this connection.
    bool pass();
    Connection &connection() { return *m_connection; }

    // Handles one reply (type byte first).
    static void handleReply(ResourceManager &resources, ByteBuffer &reply, const ArrivalHook &arrived = nullptr);

private:
    void run();

    ResourceManager &m_resources;
    std::unique_ptr<Connection> m_connection;
    ArrivalHook m_arrived;
    EndHook m_ended;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};

}  // namespace OrvikOnline
