// Hands out named, reference-counted resources by name and type key.
//
// A file is found by trying the search folders and loaded either at once on
// the caller's thread or later on the manager's loader thread. Every
// resource someone holds is in the in-use table; a resource released to
// zero waits in a cache for 10 to 12 seconds, so a quick re-request finds
// it, and is then freed by expireCache. Names whose file exists but does not
// load are remembered and never tried again. While a file-server connection
// is set, missing files and newer versions of found files are requested
// from the file server and written into the per-server cache folder, and
// the waiting resources are reloaded (resource_requests.cpp,
// resource_downloads.cpp).
//
// Callers hold resources through ResourceRef (resource_ref.h): get<T>
// counts one reference for the caller and the ResourceRef gives it back.
//
// One recursive mutex guards every table, the folder list and the load
// queue, and is held for the whole of every operation, including loading.
// Lock order: this mutex before the FileAccessManager's.
#pragma once

#include "core/util/hashed_string.h"
#include "core/resource/resource.h"
#include "core/resource/resource_ref.h"
#include "core/resource/resource_type.h"
#include "core/resource/search_folders.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct SDL_semaphore;
struct SDL_Thread;

namespace OrvikOnline {

class ByteBuffer;
class Connection;

// The first byte of a file request.
enum FileRequestType : uint8_t {
    FILE_REQUEST_GET = 0,      // no local copy
    FILE_REQUEST_IF_NEWER = 1, // local copy with its modification time
};

// A file to ask the file server for; `localPath` is the copy the client
// already has (empty for none), whose time makes it an if-newer request.
struct FileRequest {
    HashedString name;
    std::string localPath;
};

class ResourceManager {
public:
    // Milliseconds on a monotonic clock; and a source of non-negative random
    // numbers. Unset: SDL_GetTicks64 and the run-time library's rand().
    using Clock = std::function<uint64_t()>;
    using RandomSource = std::function<int()>;

    // Starts the loader thread at once.
    explicit ResourceManager(Clock clock = nullptr, RandomSource random = nullptr);
    // Stops and waits for the loader thread, then frees every resource in
    // the in-use table and the cache (the running program never does this)
    // and deletes unfinished downloads.
    ~ResourceManager();
    ResourceManager(const ResourceManager &) = delete;
    ResourceManager &operator=(const ResourceManager &) = delete;

    void registerType(const HashedString &typeKey, ResourceType type);
    // Ends the loader thread and waits for it (idempotent); the program
    // calls it before it ends. Nothing is loaded asynchronously afterwards.
    void stopLoader();

    // A reference on the resource, or an empty one: for a name held under
    // another type key, a name remembered as missing, a file that does not
    // load, or a missing file of a kind without placeholders. With `async`
    // a kind that loads asynchronously is queued for the loader thread and
    // handed out empty (isLoaded() false) until then. When the last
    // reference goes, the resource moves to the cache.
    //     ResourceRef<Ani> ani = manager.get<Ani>(name, true);
    // T names its type key as T::resourceTypeKey(), so the result is of T.
    template <class T>
    [[nodiscard]] ResourceRef<T> get(const HashedString &name, bool async)
    {
        return ResourceRef<T>(*this, acquire(name, T::resourceTypeKey(), async));
    }
    // The same for a key chosen at run time.
    [[nodiscard]] ResourceRef<Resource> get(const HashedString &name, const HashedString &typeKey, bool async)
    {
        return ResourceRef<Resource>(*this, acquire(name, typeKey, async));
    }
    // Frees every cached resource whose time is up (called once per tick).
    void expireCache();
    // Resources waiting on the load queue (one being loaded does not count).
    int loadQueueLength() const { return m_loadQueueLength.load(); }
    // Nothing queued and nothing being loaded.
    bool loaderIdle() const { return m_loadQueueLength.load() == 0 && !m_loaderWorking.load(); }

    // Folder under which the current server's cache files live ("/" added).
    void setBaseDirectory(const std::string &folder);
    std::string baseDirectory() const;
    void addSearchFolder(const std::string &folder);
    void scanFolderTree(const std::string &folder);
    // Makes the folder (created with its "resources" folder when missing)
    // and every folder below it the only search folders. Transfers under way
    // are cut short: their temporary files are deleted, the rest of their
    // pieces is dropped, and when the server ends such a transfer its name
    // is asked for again, into the new folder.
    void setBaseDirectoryAndRescan(const std::string &folder);
    // The game server announced its key: its cache "./cache/<key>/" becomes
    // the only place resources are found. A key that is not a safe folder
    // name is refused (false, one line printed, nothing changed).
    bool useServerCache(const std::string &serverKey);
    std::vector<std::string> searchFolders() const;

    bool locateFile(const std::string &name, std::string &path);
    // baseDirectory + folder + "/" + name (or + name for an empty folder),
    // when that is a readable regular file.
    bool findFileUnderBase(const std::string &folder, const std::string &name, std::string &path);
    // Appends the whole file baseDirectory + name to the buffer.
    bool readFileUnderBase(const std::string &name, ByteBuffer &buffer);

    // --- File-server requests (resource_requests.cpp) ---

    // A new file-server connection (null: none) starts from a clean slate:
    // what was requested, queued or in flight on the old one is forgotten
    // and unfinished downloads are deleted. Resources still waiting for a
    // file are asked for again on the new connection, or given up without
    // one.
    void setFileServerConnection(Connection *connection);
    Connection *fileServerConnection() const;
    void requestFromServer(Resource *resource);
    void queueVersionCheck(Resource *resource);
    void requestFile(const std::string &name);
    // Moves queued requests into the connection's pending output while 10
    // or fewer are unanswered (so at most 11 are in flight). False, sending
    // nothing, when `connection` is no longer the file-server connection:
    // the thread that serves it should end.
    bool sendFileRequests(const Connection *connection, ByteBuffer &pendingOutput);
    void onFileUpdated(const HashedString &name);
    void onFileUnavailable(const HashedString &name);
    size_t queuedRequestCount() const;
    size_t inFlightCount() const;
    bool wasRequested(const HashedString &name) const;

    // --- Writing received files (resource_downloads.cpp) ---
    // Only for names in flight; folder is "resources" for file-server
    // replies. A file is written to a temporary name and renamed into place
    // by finishDownloadedFile, which then gives it the server's time, so an
    // unfinished or failed transfer never leaves a file that looks current.
    // False when anything failed; the caller then reports the file as
    // unavailable instead of updated. File work is done outside the mutex;
    // afterwards a piece is kept only while its transfer is still the one
    // registered (same temporary file, same cache folder), and otherwise
    // what it wrote is deleted. Per reply of the file server:
    //   whole file:  create, finish(time), then onFileUpdated (or, on any
    //                false, onFileUnavailable)
    //   first piece: create          middle piece: append
    //   last piece:  append, finish(time), then as for a whole file
    //   no data:     onFileUnavailable
    bool createDownloadedFile(const std::string &name, const std::string &folder,
                              const void *bytes, size_t length);
    bool appendDownloadedFile(const std::string &name, const std::string &folder,
                              const void *bytes, size_t length);
    bool finishDownloadedFile(const std::string &name, const std::string &folder, uint64_t time);
    // Test seam: called on the writing thread with the file's name when a
    // piece's file work begins, outside the mutex (before a piece is written
    // or the finished file renamed into place), where another thread may
    // change the cache folder or end the transfer. Set it before any file
    // arrives.
    using FileWorkHook = std::function<void(const std::string &name)>;
    void setFileWorkHook(FileWorkHook hook) { m_fileWorkStarts = std::move(hook); }
    // Replaces baseDirectory + name whole (the game server's client script).
    bool writeCacheFile(const std::string &name, const void *bytes, size_t length);
    // Replaces cacheFolder + name whole, where cacheFolder is a base
    // directory this manager had (baseDirectory()): for a file that belongs
    // to that server's cache even after the base directory changed.
    bool writeCacheFileIn(const std::string &cacheFolder, const std::string &name, const void *bytes, size_t length);

    // --- Inspection ---
    size_t inUseCount() const;
    size_t cachedCount() const;
    bool isMissing(const HashedString &name) const;

    // The manager's mutex, held until the lock goes (holds the loader
    // thread back between two steps).
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() const
    {
        return std::unique_lock<std::recursive_mutex>(m_mutex);
    }

private:
    friend void releaseResource(ResourceManager &manager, Resource *resource);

    struct CacheEntry {
        Resource *resource;
        uint64_t expiry;
    };

    // The resource with one reference counted for the caller, or null.
    Resource *acquire(const HashedString &name, const HashedString &typeKey, bool async);
    // Gives back one reference; at zero the resource moves to the cache.
    void release(Resource *resource);
    static int loaderMain(void *manager);
    void runLoader();
    void addReference(Resource *resource) { ++resource->m_references; }
    void queueForLoading(Resource *resource);
    void queueRequest(Resource *resource, bool versionCheck);
    std::string downloadPath(const std::string &name, const std::string &folder) const;
    // Forget the transfer of `name` (by hash) or every transfer, deleting
    // the temporary files.
    void dropDownloadLocked(const HashedString &name);
    void dropAllDownloadsLocked();
    // After a piece was written outside the mutex: true when the transfer
    // `serial` is still registered for `key` and the write succeeded; else
    // the transfer is dropped if it stands, or else what the piece wrote
    // is deleted.
    bool keepPiece(const HashedString &key, const std::string &temporary, uint64_t serial, bool written);
    // Ends the in-flight request for `name`: null when it was not asked for
    // on this connection, when nothing waits for it, or when its transfer
    // was cut short (the name is then queued again and what waits for it
    // keeps waiting); else the waiting resource (still holding the
    // request's reference).
    Resource *endRequestLocked(const HashedString &name);

    Clock m_clock;
    RandomSource m_random;

    std::atomic<bool> m_stopLoader{false};
    bool m_tearingDown = false;
    Connection *m_fileServerConnection = nullptr;
    std::string m_baseDirectory;
    HashedStringMap<ResourceType> m_types;
    HashedStringMap<Resource *> m_inUse;
    HashedStringMap<CacheEntry> m_cache;
    SearchFolders m_searchFolders;
    HashedStringSet m_missing;

    HashedStringSet m_requested;
    HashedStringMap<Resource *> m_pending;
    std::deque<FileRequest> m_fileRequests;
    HashedStringSet m_inFlight;
    // A transfer being written: its temporary file, in the cache folder it
    // was begun for, and a serial number that no later transfer shares.
    struct Download {
        std::string temporary;
        uint64_t serial = 0;
    };
    // name -> its transfer, one per hash. An entry leaves only with its file
    // renamed into place or deleted.
    HashedStringMap<Download> m_downloads;
    uint64_t m_lastDownloadSerial = 0;
    // Names in flight whose transfer a change of cache folder cut short: the
    // rest of its pieces is dropped, and when the server ends it (its last
    // piece, or no data) the name is queued again. A new first piece for the
    // name starts a transfer into the current folder instead.
    HashedStringSet m_cutShort;
    // Counts changes of the cache folder, so a file put in place while the
    // folder changed is known to be in the old one.
    uint64_t m_cacheFolderChanges = 0;
    FileWorkHook m_fileWorkStarts;

    SDL_semaphore *m_loadSemaphore = nullptr;
    mutable std::recursive_mutex m_mutex;
    std::deque<Resource *> m_loadQueue;
    std::atomic<int> m_loadQueueLength{0};
    std::atomic<bool> m_loaderWorking{false};
    SDL_Thread *m_loaderThread = nullptr;
};

} // namespace OrvikOnline
