#include "client/net/file_list_cache.h"

#include "client/net/file_server_client.h"
#include "core/resource/search_folders.h"
#include "core/util/text_utils.h"

#include <chrono>
#include <cstdio>
#include <unordered_set>

namespace OrvikOnline {

namespace {

// The lines of a list that have a name and a number, with their names.
std::vector<std::pair<std::string, std::string>> namedLines(const std::vector<std::string> &lines)
{
    std::vector<std::pair<std::string, std::string>> named;
    std::vector<std::string> pieces;
    for (const std::string &line : lines) {
        pieces.clear();
        if (splitString(line, ",", pieces) >= 2)
            named.emplace_back(pieces[0], line);
    }
    return named;
}

uint64_t steadyMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

FileListCache::FileListCache(ResourceManager &resources, Clock clock)
    : m_resources(resources), m_clock(clock ? std::move(clock) : Clock(steadyMilliseconds))
{
}

FileListCache::~FileListCache()
{
    flush();
}

std::vector<std::string> FileListCache::update(const std::string &listText)
{
    std::lock_guard lock(m_mutex);
    // The lines the last list recorded since its last write are read back
    // below: write them first.
    if (m_unwritten)
        writeLocked();
    // The list belongs to the cache folder of the server that sent it.
    m_folder = m_resources.baseDirectory();
    std::unordered_set<std::string> had;
    const std::string path = m_folder + kFileName;
    if (isReadableRegularFile(path)) {
        std::vector<std::string> lines;
        readTextLines(path, lines);
        for (auto &[name, line] : namedLines(lines))
            had.insert(name);
    }

    std::vector<std::string> lines;
    splitString(listText, "\n", lines);
    m_entries.clear();
    m_byName.clear();
    m_awaited = 0;
    std::vector<std::string> wanted;
    for (auto &[name, line] : namedLines(lines)) {
        if (m_byName.count(name))
            continue;  // listed twice: the first line counts
        const bool recorded = had.count(name) != 0;
        m_byName.emplace(name, m_entries.size());
        m_entries.push_back(Entry{name, line, recorded});
        if (!recorded) {
            wanted.push_back(name);
            ++m_awaited;
        }
    }
    writeLocked();
    return wanted;
}

void FileListCache::fileArrived(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    auto found = m_byName.find(name);
    if (found == m_byName.end() || m_entries[found->second].recorded)
        return;
    // Since the server's key changed, files arrive in another cache folder:
    // a line is recorded only for a file in the list's own folder.
    if (!isReadableRegularFile(m_folder + FileServerClient::kFolder + "/" + name))
        return;
    m_entries[found->second].recorded = true;
    --m_awaited;
    m_unwritten = true;
    const uint64_t now = m_clock();
    if (m_awaited == 0 || now >= m_nextWrite) {
        writeLocked();
        m_nextWrite = now + kWriteIntervalMs;
    }
}

void FileListCache::flush()
{
    std::lock_guard lock(m_mutex);
    if (m_unwritten)
        writeLocked();
}

bool FileListCache::writeLocked()
{
    std::string text;
    for (const Entry &entry : m_entries) {
        if (!entry.recorded)
            continue;
        text += entry.line;
        text += '\n';
    }
    if (m_resources.writeCacheFileIn(m_folder, kFileName, text.data(), text.size())) {
        m_unwritten = false;
        return true;
    }
    std::fprintf(stderr, "Warning: %s cannot be written to the server's cache\n", kFileName);
    return false;
}

}  // namespace OrvikOnline
