// The ordered list of folders in which resource files are looked for.
//
// Folders are kept in their canonical absolute form with a trailing '/',
// each at most once, in the order they were added. Data made on Windows
// mixes the case of file names freely, so every folder also keeps an index
// from the lower-case name of each file directly in it to the file's real
// name, built when the folder is added: a name is looked up exactly first,
// then through that index. Not locked: the resource manager guards it.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace OrvikOnline {

class SearchFolders {
public:
    // Adds the folder when it exists and is not listed yet. File-system
    // errors are swallowed; the folder is then skipped.
    void add(const std::string &folder);
    // The folder and every folder below it, in the order of the walk; an
    // error ends the walk quietly, keeping what was added.
    void addTree(const std::string &folder);
    void clear();

    // The path of the first regular, readable file of that name: per folder
    // in list order, the exact name first, then a file whose name differs
    // only in ASCII case (names without '/'). An absolute name or one with
    // a ".." part is never found: a name from outside cannot reach a file
    // outside the folders.
    bool locate(const std::string &name, std::string &path) const;

    // Records a file that appeared after its folder was indexed (a download).
    void noteNewFile(const std::string &path);

    std::vector<std::string> paths() const;

private:
    struct Folder {
        std::string path; // canonical, ends in '/'
        std::unordered_map<std::string, std::string> byLowerName;
    };

    std::vector<Folder> m_folders;
    std::unordered_set<std::string> m_listed;
};

// True for an existing regular file that can be opened for reading.
bool isReadableRegularFile(const std::string &path);

std::string asciiLower(std::string text);

} // namespace OrvikOnline
