/*
 * Keeps the ordered list of folders searched for resource files and resolves a relative name to a
 * readable file in one of them. Adding a folder canonicalises it, records it once in m_listed, and
 * indexes the regular files directly in it by their ASCII lower-case names. A lookup walks the
 * folders in list order, trying the exact name before the case-folded index. When a download adds
 * a file, the index of its folder is updated. Clearing drops the folders and the listed set
 * together, so a folder can be added again afterwards.
 */
#include "core/resource/search_folders.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace OrvikOnline {

std::string asciiLower(std::string text)
{
    // Only A–Z change; the bytes of non-ASCII names stay as they are.
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

bool isReadableRegularFile(const std::string &path)
{
    std::error_code error;
    // A file-system error counts as not found. The fopen then confirms the file can actually be
    // opened for reading.
    if (!fs::is_regular_file(path, error))
        return false;
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

void SearchFolders::add(const std::string &folder)
{
    std::error_code error;
    fs::path canonical = fs::canonical(folder, error);
    if (error || !fs::is_directory(canonical, error))
        return;
    // The trailing '/' makes the m_listed key match however the folder was spelled, and lets a
    // name be appended directly.
    std::string path = canonical.native() + "/";
    if (!m_listed.insert(path).second)
        return;

    Folder entry{path, {}};
    fs::directory_iterator it(canonical, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::string name = it->path().filename().native();
        // emplace keeps the name already stored for that key, so a case-variant duplicate only
        // replaces it when it sorts smaller.
        auto [slot, added] = entry.byLowerName.emplace(asciiLower(name), name);
        // Two names differing only in case: keep the smaller, so the pick
        // does not depend on the order of the directory listing.
        if (!added && name < slot->second)
            slot->second = name;
    }
    m_folders.push_back(std::move(entry));
}

void SearchFolders::addTree(const std::string &folder)
{
    add(folder);
    std::error_code error;
    // The walk uses the path as given. Subfolders that canonicalise to a folder already listed are
    // skipped by add.
    fs::recursive_directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_directory(typeError))
            continue;
        fs::path canonical = fs::canonical(it->path(), typeError);
        if (!typeError)
            add(canonical.native());
    }
}

void SearchFolders::clear()
{
    m_folders.clear();
    m_listed.clear();
}

// An absolute name, or one with a ".." part, reaches outside the folder it
// is joined to; so does a NUL byte, which would cut the path short.
static bool leavesTheFolder(const std::string &name)
{
    // The caller has already rejected an empty name, so name[0] always exists here.
    if (name[0] == '/' || name.find('\0') != std::string::npos)
        return true;
    size_t start = 0;
    // The condition `<=` also examines an empty last part after a trailing '/'. For "a/../b" the
    // parts are "a" and "..", which gives true; for "a/b.." the part "b.." does not match.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        // Matches only a part that is exactly "..".
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool SearchFolders::locate(const std::string &name, std::string &path) const
{
    // Names come from level, class and world files, scripts and the server:
    // one that would climb out of a search folder names no file.
    if (name.empty() || leavesTheFolder(name))
        return false;
    // The index covers only files directly in each folder, so case folding applies only to names
    // without '/'.
    const bool bareName = name.find('/') == std::string::npos;
    const std::string lower = bareName ? asciiLower(name) : std::string();
    for (const Folder &folder : m_folders) {
        std::string candidate = folder.path + name;
        if (isReadableRegularFile(candidate)) {
            path = candidate;
            return true;
        }
        if (!bareName)
            continue;
        auto found = folder.byLowerName.find(lower);
        // When the index gives back the exact name, that file was just tried and is skipped.
        if (found != folder.byLowerName.end() && found->second != name) {
            candidate = folder.path + found->second;
            if (isReadableRegularFile(candidate)) {
                path = candidate;
                return true;
            }
        }
    }
    return false;
}

void SearchFolders::noteNewFile(const std::string &path)
{
    std::error_code error;
    fs::path file(path);
    // The parent is canonicalised so it compares with the stored folder paths. A file in a folder
    // that is not listed is ignored.
    fs::path parent = fs::canonical(file.parent_path(), error);
    if (error)
        return;
    std::string folderPath = parent.native() + "/";
    for (Folder &folder : m_folders) {
        if (folder.path == folderPath) {
            std::string name = file.filename().native();
            auto [slot, added] = folder.byLowerName.emplace(asciiLower(name), name);
            // The same smaller-name rule as add, so the pick does not depend on the order in which
            // files appeared.
            if (!added && name < slot->second)
                slot->second = name;
            return;
        }
    }
}

std::vector<std::string> SearchFolders::paths() const
{
    std::vector<std::string> result;
    result.reserve(m_folders.size());
    for (const Folder &folder : m_folders)
        result.push_back(folder.path);
    return result;
}

} // namespace OrvikOnline
