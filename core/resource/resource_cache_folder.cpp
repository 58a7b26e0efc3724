// The folder of the current server's cache and the files directly under it.
#include "core/resource/resource_manager.h"
#include "core/resource/safe_file_name.h"

#include <cstdio>
#include <filesystem>

namespace OrvikOnline {

void ResourceManager::setBaseDirectoryAndRescan(const std::string &folder)
{
    std::lock_guard lock(m_mutex);
    m_baseDirectory = folder;
    if (m_baseDirectory.empty() || m_baseDirectory.back() != '/')
        m_baseDirectory += '/';

    std::error_code error;
    std::filesystem::create_directories(m_baseDirectory, error);
    std::filesystem::create_directories(m_baseDirectory + "resources", error);

    // Transfers begun for the old folder would land in the wrong cache:
    // they are cut short, and asked for again once the server ends them.
    for (const auto &[name, download] : m_downloads)
        if (m_inFlight.count(name))
            m_cutShort.insert(name);
    dropAllDownloadsLocked();
    ++m_cacheFolderChanges;

    m_searchFolders.clear();
    m_searchFolders.addTree(m_baseDirectory);
}

bool ResourceManager::useServerCache(const std::string &serverKey)
{
    if (!isSafeFolderName(serverKey)) {
        std::printf("REFUSED SERVER KEY: %s\n", printableName(serverKey).c_str());
        return false;
    }
    setBaseDirectoryAndRescan("./cache/" + serverKey + "/");
    return true;
}

bool ResourceManager::findFileUnderBase(const std::string &folder, const std::string &name, std::string &path)
{
    std::lock_guard lock(m_mutex);
    std::string candidate = downloadPath(name, folder);
    if (!isReadableRegularFile(candidate))
        return false;
    path = candidate;
    return true;
}

} // namespace OrvikOnline
