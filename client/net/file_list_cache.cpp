#include "client/net/file_list_cache.h"

#include "core/resource/resource_manager.h"
#include "core/util/text_utils.h"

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

}  // namespace

std::vector<std::string> FileListCache::update(const std::string &listText)
{
    std::lock_guard lock(m_mutex);
    std::unordered_set<std::string> had;
    std::string path;
    if (m_resources.findFileUnderBase(std::string(), kFileName, path)) {
        std::vector<std::string> lines;
        readTextLines(path, lines);
        for (auto &[name, line] : namedLines(lines))
            had.insert(name);
    }

    std::vector<std::string> lines;
    splitString(listText, "\n", lines);
    m_entries.clear();
    m_byName.clear();
    std::vector<std::string> wanted;
    for (auto &[name, line] : namedLines(lines)) {
        if (m_byName.count(name))
            continue;  // listed twice: the first line counts
        const bool recorded = had.count(name) != 0;
        m_byName.emplace(name, m_entries.size());
        m_entries.push_back(Entry{name, line, recorded});
        if (!recorded)
            wanted.push_back(name);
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
    m_entries[found->second].recorded = true;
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
    if (m_resources.writeCacheFile(kFileName, text.data(), text.size()))
        return true;
    std::fprintf(stderr, "Warning: %s cannot be written to the server's cache\n", kFileName);
    return false;
}

}  // namespace OrvikOnline
