/*
 * Runs one file-server connection on a thread of its own and turns each reply into
 * resource-manager calls. start() launches the thread, which calls run() until stop() sets m_stop
 * or pass() returns false; then the end hook runs and m_finished is set, so running() turns false.
 * Each pass sends the queued requests, flushes, receives and hands every complete packet to
 * handleReply. handleReply creates or appends a download, and on the final piece finishes it with
 * the server's time and reports the file as updated or unavailable. m_sleepMutex and m_wake let
 * stop() cut the wait between passes short.
 */
#include "client/net/file_server_client.h"

#include "core/resource/resource_manager.h"
#include "core/util/byte_buffer.h"

#include <pthread.h>

#include <cstdio>

namespace OrvikOnline {

namespace {

// The two big-endian halves are joined high first: bytes 00 00 00 01 00 00 00 02 give 1 << 32 | 2
// = 4294967298.
uint64_t takeU64BE(ByteBuffer &reader)
{
    uint8_t first[4] = {}, second[4] = {};
    const uint64_t high = readU32BE(reader.take4(first));
    const uint64_t low = readU32BE(reader.take4(second));
    return high << 32 | low;
}

}  // namespace

FileServerClient::FileServerClient(ResourceManager &resources, std::unique_ptr<Connection> connection,
                                   ArrivalHook arrived, EndHook ended)
    : m_resources(resources), m_connection(std::move(connection)), m_arrived(std::move(arrived)),
      m_ended(std::move(ended))
{
    // Registered before start(), so the connection check in pass() succeeds from the first pass.
    m_resources.setFileServerConnection(m_connection.get());
}

FileServerClient::~FileServerClient()
{
    stop();
    // Cleared only while it still names this connection; a newer client that took over keeps its
    // own.
    if (m_resources.fileServerConnection() == m_connection.get())
        m_resources.setFileServerConnection(nullptr);
}

void FileServerClient::start()
{
    // m_stop is never reset, so a thread started again after stop() leaves run() at once.
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "File server cli");
        run();
        if (m_ended)
            m_ended();
        // Set after the end hook, so running() stays true while the hook runs.
        m_finished = true;
    });
}

void FileServerClient::stop()
{
    {
        // Setting the flag under the wait's mutex keeps it from landing between the predicate
        // check and the thread blocking, where notify_all would be missed.
        std::lock_guard lock(m_sleepMutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void FileServerClient::run()
{
    while (!m_stop.load()) {
        if (!pass())
            return;  // another connection serves the files now
        std::unique_lock lock(m_sleepMutex);
        // The predicate ends the wait as soon as stop() sets the flag; otherwise the next pass
        // starts after kPassIntervalMs.
        m_wake.wait_for(lock, std::chrono::milliseconds(kPassIntervalMs), [this] { return m_stop.load(); });
    }
}

bool FileServerClient::pass()
{
    Connection &connection = *m_connection;
    // A false result ends the thread through run().
    if (!m_resources.sendFileRequests(&connection, connection.pendingOutput()))
        return false;
    connection.flush(nullptr);
    connection.receive();
    ByteBuffer reply;
    while (connection.nextPacket(reply)) {
        handleReply(m_resources, reply, m_arrived);
        // Cleared so each packet is read into an empty buffer.
        reply.clear();
    }
    if (connection.isClosed()) {
        // No more files come: unfinished downloads are deleted and what
        // waits for a file keeps its placeholder; the game goes on.
        std::fprintf(stderr, "Warning: the file server closed the connection%s%s; no more files arrive\n",
                     connection.closeReason().empty() ? "" : ": ", connection.closeReason().c_str());
        if (m_resources.fileServerConnection() == &connection)
            m_resources.setFileServerConnection(nullptr);
        return false;
    }
    return true;
}

void FileServerClient::handleReply(ResourceManager &resources, ByteBuffer &reply, const ArrivalHook &arrived)
{
    const uint8_t type = takeU8(reply);
    // Unknown reply types are dropped whole, before the name is read.
    if (type > FILE_REPLY_NO_DATA_ALT)
        return;
    const std::string name = takeStr8(reply);
    const HashedString key(name);
    if (type == FILE_REPLY_NO_DATA || type == FILE_REPLY_NO_DATA_ALT) {
        resources.onFileUnavailable(key);
        return;
    }
    const bool finishes = type == FILE_REPLY_WHOLE || type == FILE_REPLY_LAST_PIECE;
    // Only the whole-file and last-piece replies carry the time; for other pieces 0 is passed on
    // to no one.
    const uint64_t time = finishes ? takeU64BE(reply) : 0;
    const uint8_t *data = reply.readPointer();
    const uint32_t length = reply.remaining();
    // A whole file or first piece starts the download afresh; the other pieces append to it.
    const bool written = type == FILE_REPLY_WHOLE || type == FILE_REPLY_FIRST_PIECE
                             ? resources.createDownloadedFile(name, kFolder, data, length)
                             : resources.appendDownloadedFile(name, kFolder, data, length);
    // A non-final piece reports nothing; the resource manager hears of the file only when it is
    // complete.
    if (!finishes)
        return;
    // A file that could not be written whole is reported as unavailable,
    // never as arrived: the placeholder or the older copy stays in use.
    if (written && resources.finishDownloadedFile(name, kFolder, time)) {
        resources.onFileUpdated(key);
        if (arrived)
            arrived(name);
    } else {
        resources.onFileUnavailable(key);
    }
}

}  // namespace OrvikOnline
