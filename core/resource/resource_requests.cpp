// The file-server side of the resource manager: which files to ask for,
// the request messages, and what happens when an answer arrives.
#include "core/resource/resource_manager.h"
#include "core/resource/safe_file_name.h"

#include "core/util/byte_buffer.h"

#include <SDL.h>

#include <cstdio>
#include <sys/stat.h>

namespace OrvikOnline {

namespace {

// Seconds since 1970 of the file's last change; 0 when it cannot be read.
uint64_t modificationTime(const std::string &path)
{
    // A time before 1970 also maps to 0, so the unsigned time sent in a request never wraps to a
    // huge value.
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || info.st_mtime < 0)
        return 0;
    return uint64_t(info.st_mtime);
}

void printRefused(const std::string &name)
{
    // Control bytes are shown as '?', so a refused name cannot break up the diagnostic line.
    std::printf("REFUSED FILE NAME: %s\n", printableName(name).c_str());
}

} // namespace

void ResourceManager::setFileServerConnection(Connection *connection)
{
    // Requests made on the old connection will never be answered on the new one, so every record
    // of what was asked, sent or cut short starts over. Downloads in progress are dropped as well.
    std::lock_guard lock(m_mutex);
    m_requested.clear();
    m_inFlight.clear();
    m_cutShort.clear();
    m_fileRequests.clear();
    dropAllDownloadsLocked();

    if (connection) {
        // What still waits for a file is asked for on the new connection.
        for (auto &[name, resource] : m_pending) {
            m_requested.insert(name);
            // Each pending resource keeps the reference it already holds. It is asked for again
            // with its local path, so it goes out as an if-newer request whenever that path is not
            // empty.
            m_fileRequests.push_back(FileRequest{name, resource->localPath()});
        }
    } else {
        // With no connection nothing can arrive, so every pending reference is given back. The
        // references are gathered and the map emptied before any release runs.
        std::vector<Resource *> waiting;
        for (auto &[name, resource] : m_pending)
            waiting.push_back(resource);
        m_pending.clear();
        for (Resource *resource : waiting)
            release(resource);
    }
    // Set last, after the bookkeeping has been rebuilt for the new connection.
    m_fileServerConnection = connection;
}

Connection *ResourceManager::fileServerConnection() const
{
    std::lock_guard lock(m_mutex);
    return m_fileServerConnection;
}

void ResourceManager::queueRequest(Resource *resource, bool versionCheck)
{
    std::lock_guard lock(m_mutex);
    if (!m_fileServerConnection || !resource)
        return;
    const HashedString &name = resource->name();
    // A name is queued at most once per connection, because m_requested is cleared only on a
    // connection change. A later version check for a name already requested is ignored, and so is
    // a later request after a version check.
    if (m_requested.count(name))
        return;
    // Marked before the safety check, so an unsafe name is refused and printed only once per
    // connection.
    m_requested.insert(name);
    if (!isSafeFileName(name.text())) {
        // Never asked for: the resource stays as it is, as if unavailable.
        printRefused(name.text());
        return;
    }
    if (!versionCheck)
        std::printf("REQUEST: %s\n", name.c_str());
    // The pending entry holds one reference, taken here. It is given back when the answer arrives
    // (onFileUpdated or onFileUnavailable) or when the connection goes away.
    m_pending[name] = resource;
    addReference(resource);
    // A version check carries the local path, which makes sendFileRequests send it as if-newer. A
    // plain request carries an empty path and is sent as a plain get.
    m_fileRequests.push_back(FileRequest{name, versionCheck ? resource->localPath() : std::string()});
}

void ResourceManager::requestFromServer(Resource *resource) { queueRequest(resource, false); }

void ResourceManager::queueVersionCheck(Resource *resource) { queueRequest(resource, true); }

// A file that no resource waits for: there is no pending entry, so its answer only ends the
// in-flight record.
void ResourceManager::requestFile(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    HashedString key(name);
    if (m_requested.count(key))
        return;
    m_requested.insert(key);
    if (!isSafeFileName(name)) {
        printRefused(name);
        return;
    }
    m_fileRequests.push_back(FileRequest{key, std::string()});
}

bool ResourceManager::sendFileRequests(const Connection *connection, ByteBuffer &pendingOutput)
{
    std::lock_guard lock(m_mutex);
    // For any connection other than the current one nothing is sent, and the queue is left as it
    // is.
    if (!connection || connection != m_fileServerConnection)
        return false;
    // Sending goes on while at most 10 requests are in flight, so up to 11 can be outstanding when
    // the loop ends. The rest stay queued for a later call.
    while (!m_fileRequests.empty() && m_inFlight.size() <= 10) {
        FileRequest request = std::move(m_fileRequests.front());
        m_fileRequests.pop_front();
        const std::string &name = request.name.text();
        if (name.size() > MAX_FILE_NAME_LENGTH)
            continue; // refused when queued; cannot be encoded
        const bool ifNewer = !request.localPath.empty();
        ByteBuffer message;
        // The message is type byte, name length, name, then for if-newer an 8-byte time. For
        // example "a.png" sent as if-newer is 2 + 5 + 8 = 15 bytes, or 18 bytes once framed.
        const uint8_t header[2] = {uint8_t(ifNewer ? FILE_REQUEST_IF_NEWER : FILE_REQUEST_GET),
                                   uint8_t(name.size())};
        message.write(header, 2);
        message.write(name.data(), uint32_t(name.size()));
        if (ifNewer) {
            const uint64_t time = modificationTime(request.localPath);
            uint8_t bigEndian[8];
            // Shifts of 56, 48, … 0 put the most significant byte first. A time of 1 becomes seven
            // zero bytes followed by 0x01.
            for (int i = 0; i < 8; ++i)
                bigEndian[i] = uint8_t(time >> (56 - 8 * i));
            message.write(bigEndian, 8);
        }
        appendFramedRecord(pendingOutput, message.data(), message.size());
        // A request counts as in flight only once its bytes are in the output.
        m_inFlight.insert(request.name);
    }
    return true;
}

Resource *ResourceManager::endRequestLocked(const HashedString &name)
{
    // An answer counts only for a name sent on this connection. Late answers from before a
    // connection change are dropped this way.
    if (!m_inFlight.count(name))
        return nullptr; // not asked for on this connection: ignored
    m_inFlight.erase(name);
    dropDownloadLocked(name);
    auto waiting = m_pending.find(name);
    // When a resource is still waiting, the request goes out again with its local path, and the
    // pending entry keeps its reference.
    if (m_cutShort.erase(name)) {
        // The transfer a change of cache folder cut short is over: ask
        // again, so the file comes into the current folder. What waits for
        // it goes on waiting.
        m_fileRequests.push_back(
            FileRequest{name, waiting != m_pending.end() ? waiting->second->localPath() : std::string()});
        return nullptr;
    }
    if (waiting == m_pending.end())
        return nullptr;
    Resource *resource = waiting->second;
    // The pending reference passes to the caller, which must release it.
    m_pending.erase(waiting);
    return resource;
}

void ResourceManager::onFileUpdated(const HashedString &name)
{
    std::lock_guard lock(m_mutex);
    if (Resource *resource = endRequestLocked(name)) {
        // The resource is queued before the pending reference is given back, so it is still alive
        // while it is queued.
        queueForLoading(resource);
        release(resource);
    }
}

void ResourceManager::onFileUnavailable(const HashedString &name)
{
    std::lock_guard lock(m_mutex);
    // The resource is left unloaded; only the pending reference is returned.
    if (Resource *resource = endRequestLocked(name))
        release(resource);
}

size_t ResourceManager::queuedRequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_fileRequests.size();
}

size_t ResourceManager::inFlightCount() const
{
    std::lock_guard lock(m_mutex);
    return m_inFlight.size();
}

// Also true for names that were refused as unsafe, since those are marked as requested too.
bool ResourceManager::wasRequested(const HashedString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_requested.count(name) != 0;
}

} // namespace OrvikOnline
