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
// - The file on disk always holds exactly the recorded lines, in the order
//   of the server's list, and is replaced whole (temporary file, rename).
// - A name waits for its file at most once per list.
// The main thread gives the lists; the file-server thread reports arrivals;
// a mutex guards both.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace OrvikOnline {

class ResourceManager;

class FileListCache {
public:
    static constexpr const char *kFileName = "FILENAMECACHE.txt";

    explicit FileListCache(ResourceManager &resources) : m_resources(resources) {}

    // The server's list text (lines split at "\n", each at ","; lines with
    // fewer than two pieces count for nothing). Returns the listed names
    // the cache file does not record, in list order, each once.
    std::vector<std::string> update(const std::string &listText);
    // The file of a listed name arrived: its line is recorded.
    void fileArrived(const std::string &name);

private:
    // Writes the recorded lines; false (and a warning) when that fails.
    bool writeLocked();

    ResourceManager &m_resources;
    std::mutex m_mutex;
    // The server's list in order: name, line, and whether it is recorded.
    struct Entry {
        std::string name;
        std::string line;
        bool recorded;
    };
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, size_t> m_byName;
};

}  // namespace OrvikOnline
