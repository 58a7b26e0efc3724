// "FILENAMECACHE.txt" in the server's cache folder: the lines of the
// server's file list ("name,number") whose files this client has. A name
// the server lists that is not recorded there is requested from the file
// server; its line is recorded only once its file arrived, so a file that
// never came (the connection dropped, the server had none) is asked for
// again next time. The numbers are kept but not compared: a changed file
// is caught when the resource manager asks the file server for a newer
// copy of a file it loads.
//
// Invariants:
// - The file on disk holds the recorded lines, in the order of the
//   server's list, and is replaced whole (temporary file, rename). It is
//   written when a list comes, then for arrivals at most once per
//   kWriteIntervalMs (a list of thousands of files is not rewritten for
//   each one); lines recorded since the last write wait for the next
//   arrival after the interval, for the arrival that leaves no listed name
//   awaited, for flush() or for the destructor, whichever comes first. A
//   line lost by a crash only makes its file be asked for again.
// - A name waits for its file at most once per list.
// - The list belongs to the cache folder that was the resource manager's
//   base directory when it came, and its file is written there only. An
//   arrival is recorded only when its file is in that folder's
//   "resources": once the server's key changed, files arrive in the new
//   key's folder, and the old list does not record them as its own (the
//   next list is the new folder's, read from and written to that folder).
// The main thread gives the lists; the file-server thread reports arrivals;
// a mutex guards both.
#pragma once

#include "core/resource/resource_manager.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace OrvikOnline {

class FileListCache {
public:
    static constexpr const char *kFileName = "FILENAMECACHE.txt";
    static constexpr uint64_t kWriteIntervalMs = 1000;
    using Clock = ResourceManager::Clock;

    // `clock` times the writes (milliseconds, monotonic); unset: the
    // steady clock. The resource manager outlives the list cache.
    explicit FileListCache(ResourceManager &resources, Clock clock = nullptr);
    // Writes the lines recorded since the last write.
    ~FileListCache();
    FileListCache(const FileListCache &) = delete;
    FileListCache &operator=(const FileListCache &) = delete;

    // The server's list text (lines split at "\n", each at ","; lines with
    // fewer than two pieces count for nothing). Returns the listed names
    // the cache file does not record, in list order, each once.
    std::vector<std::string> update(const std::string &listText);
    // The file of a listed name arrived: its line is recorded.
    void fileArrived(const std::string &name);
    // Writes the lines recorded since the last write, if any (the file
    // server's thread ended: no arrival will write them).
    void flush();

private:
    // Writes the recorded lines; false (and a warning) when that fails.
    bool writeLocked();

    ResourceManager &m_resources;
    Clock m_clock;
    std::mutex m_mutex;
    // The server's list in order: name, line, and whether it is recorded.
    struct Entry {
        std::string name;
        std::string line;
        bool recorded;
    };
    std::string m_folder;  // the list's cache folder, "/" at the end
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, size_t> m_byName;
    size_t m_awaited = 0;      // entries not recorded
    bool m_unwritten = false;  // a recorded line is not on disk yet
    uint64_t m_nextWrite = 0;  // an arrival before this time only records
};

}  // namespace OrvikOnline
