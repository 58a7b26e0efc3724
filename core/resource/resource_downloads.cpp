// Writing files received from the file server into the cache folder.
//
// Pieces go to a temporary file next to the target (temporaryPathFor: a
// name of fixed length holding ':', which never occurs in an accepted name,
// so no real file is hit and a name of any accepted length can be
// downloaded). Only the last piece renames it into place and then gives it
// the server's time, so a dropped or failed transfer never leaves a
// truncated file that looks current. Tables are touched under the mutex;
// file work is done after releasing it.
#include "core/resource/resource_manager.h"
#include "core/resource/safe_file_name.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <utime.h>

namespace OrvikOnline {

namespace {

bool writeBytes(const std::string &path, const char *mode, const void *bytes, size_t length)
{
    std::FILE *file = std::fopen(path.c_str(), mode);
    if (!file)
        return false;
    bool written = length == 0 || std::fwrite(bytes, 1, length, file) == length;
    if (std::fclose(file) != 0)
        written = false;
    return written;
}

void removeQuietly(const std::string &path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
}

bool namesAreSafe(const std::string &name, const std::string &folder)
{
    if (isSafeFileName(name) && (folder.empty() || isSafeFileName(folder)))
        return true;
    std::printf("REFUSED FILE NAME: %s\n", printableName(folder.empty() ? name : folder + "/" + name).c_str());
    return false;
}

void setFileTime(const std::string &path, uint64_t time)
{
    constexpr uint64_t latest = uint64_t(std::numeric_limits<time_t>::max());
    utimbuf times{};
    times.actime = 0;
    times.modtime = time_t(time > latest ? latest : time);
    ::utime(path.c_str(), &times); // a file without the server's time is only re-checked
}

} // namespace

void ResourceManager::dropDownloadLocked(const HashedString &name)
{
    auto download = m_downloads.find(name);
    if (download == m_downloads.end())
        return;
    removeQuietly(download->second);
    m_downloads.erase(download);
}

void ResourceManager::dropAllDownloadsLocked()
{
    for (auto &[name, temporary] : m_downloads)
        removeQuietly(temporary);
    m_downloads.clear();
}

std::string ResourceManager::downloadPath(const std::string &name, const std::string &folder) const
{
    return folder.empty() ? m_baseDirectory + name : m_baseDirectory + folder + "/" + name;
}

bool ResourceManager::createDownloadedFile(const std::string &name, const std::string &folder,
                                           const void *bytes, size_t length)
{
    if (!namesAreSafe(name, folder))
        return false;
    const HashedString key(name);
    std::string temporary;
    {
        std::lock_guard lock(m_mutex);
        if (!m_inFlight.count(key)) {
            std::printf("UNREQUESTED FILE: %s\n", name.c_str());
            return false;
        }
        // A first piece for a name whose transfer is under way (or for
        // another name with its hash: one key) starts it over.
        dropDownloadLocked(key);
        temporary = temporaryPathFor(downloadPath(name, folder));
    }
    const bool written = writeBytes(temporary, "wb", bytes, length);
    std::lock_guard lock(m_mutex);
    if (!written || !m_inFlight.count(key)) {
        removeQuietly(temporary);
        return false;
    }
    m_downloads[key] = temporary;
    return true;
}

bool ResourceManager::appendDownloadedFile(const std::string &name, const std::string &folder,
                                           const void *bytes, size_t length)
{
    if (!namesAreSafe(name, folder))
        return false;
    const HashedString key(name);
    std::string temporary;
    {
        std::lock_guard lock(m_mutex);
        auto download = m_downloads.find(key);
        if (!m_inFlight.count(key) || download == m_downloads.end())
            return false; // no first piece, or an earlier piece failed
        temporary = download->second;
    }
    const bool written = writeBytes(temporary, "ab", bytes, length);
    std::lock_guard lock(m_mutex);
    if (!written || !m_inFlight.count(key)) {
        removeQuietly(temporary);
        m_downloads.erase(key);
        return false;
    }
    return true;
}

bool ResourceManager::finishDownloadedFile(const std::string &name, const std::string &folder, uint64_t time)
{
    if (!namesAreSafe(name, folder))
        return false;
    const HashedString key(name);
    std::string temporary, target;
    {
        std::lock_guard lock(m_mutex);
        auto download = m_downloads.find(key);
        if (!m_inFlight.count(key) || download == m_downloads.end())
            return false;
        temporary = download->second;
        m_downloads.erase(download);
        target = downloadPath(name, folder);
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        removeQuietly(temporary);
        return false;
    }
    setFileTime(target, time);
    std::lock_guard lock(m_mutex);
    m_searchFolders.noteNewFile(target);
    return true;
}

bool ResourceManager::writeCacheFile(const std::string &name, const void *bytes, size_t length)
{
    return writeCacheFileIn(baseDirectory(), name, bytes, length);
}

bool ResourceManager::writeCacheFileIn(const std::string &cacheFolder, const std::string &name, const void *bytes,
                                       size_t length)
{
    if (!namesAreSafe(name, std::string()))
        return false;
    const std::string target = cacheFolder + name;
    const std::string temporary = temporaryPathFor(target);
    std::error_code error;
    const bool written = writeBytes(temporary, "wb", bytes, length);
    if (written)
        std::filesystem::rename(temporary, target, error);
    if (!written || error) {
        removeQuietly(temporary);
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_searchFolders.noteNewFile(target);
    return true;
}

} // namespace OrvikOnline
