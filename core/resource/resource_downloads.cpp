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
    removeQuietly(download->second.temporary);
    m_downloads.erase(download);
}

void ResourceManager::dropAllDownloadsLocked()
{
    for (auto &[name, download] : m_downloads)
        removeQuietly(download.temporary);
    m_downloads.clear();
}

std::string ResourceManager::downloadPath(const std::string &name, const std::string &folder) const
{
    return folder.empty() ? m_baseDirectory + name : m_baseDirectory + folder + "/" + name;
}

bool ResourceManager::keepPiece(const HashedString &key, const std::string &temporary, uint64_t serial, bool written)
{
    std::lock_guard lock(m_mutex);
    auto download = m_downloads.find(key);
    if (download != m_downloads.end() && download->second.serial == serial) {
        if (written)
            return true;
        dropDownloadLocked(key); // a file missing a piece is no use
        return false;
    }
    // The transfer was dropped (its request ended, the cache folder or the
    // file server changed) while this piece was written: the write may have
    // made the temporary file again, and nothing would ever delete it. (One
    // thread writes downloads, so no newer transfer uses this file.)
    removeQuietly(temporary);
    return false;
}

bool ResourceManager::createDownloadedFile(const std::string &name, const std::string &folder,
                                           const void *bytes, size_t length)
{
    if (!namesAreSafe(name, folder))
        return false;
    const HashedString key(name);
    Download download;
    {
        std::lock_guard lock(m_mutex);
        if (!m_inFlight.count(key)) {
            std::printf("UNREQUESTED FILE: %s\n", name.c_str());
            return false;
        }
        // A first piece for a name whose transfer is under way (or for
        // another name with its hash: one key) starts it over, into the
        // current folder.
        dropDownloadLocked(key);
        m_cutShort.erase(key);
        download = Download{temporaryPathFor(downloadPath(name, folder)), ++m_lastDownloadSerial};
        m_downloads[key] = download;
    }
    if (m_fileWorkStarts)
        m_fileWorkStarts(name);
    const bool written = writeBytes(download.temporary, "wb", bytes, length);
    return keepPiece(key, download.temporary, download.serial, written);
}

bool ResourceManager::appendDownloadedFile(const std::string &name, const std::string &folder,
                                           const void *bytes, size_t length)
{
    if (!namesAreSafe(name, folder))
        return false;
    const HashedString key(name);
    Download download;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_downloads.find(key);
        if (!m_inFlight.count(key) || found == m_downloads.end())
            return false; // no first piece, an earlier piece failed, or cut short
        download = found->second;
    }
    if (m_fileWorkStarts)
        m_fileWorkStarts(name);
    const bool written = writeBytes(download.temporary, "ab", bytes, length);
    return keepPiece(key, download.temporary, download.serial, written);
}

bool ResourceManager::finishDownloadedFile(const std::string &name, const std::string &folder, uint64_t time)
{
    if (!namesAreSafe(name, folder))
        return false;
    const HashedString key(name);
    std::string temporary, target;
    uint64_t folderChanges = 0;
    {
        std::lock_guard lock(m_mutex);
        auto download = m_downloads.find(key);
        if (!m_inFlight.count(key) || download == m_downloads.end())
            return false;
        // The temporary file and the target are in one folder: a change of
        // folder would have dropped the transfer.
        temporary = download->second.temporary;
        m_downloads.erase(download);
        target = downloadPath(name, folder);
        folderChanges = m_cacheFolderChanges;
    }
    if (m_fileWorkStarts)
        m_fileWorkStarts(name);
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        removeQuietly(temporary);
        return false;
    }
    setFileTime(target, time);
    std::lock_guard lock(m_mutex);
    if (m_cacheFolderChanges != folderChanges) {
        // The file is whole, but in the folder it was fetched for, which is
        // no longer searched: the current folder has to ask for it again.
        if (m_inFlight.count(key))
            m_cutShort.insert(key);
        return false;
    }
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
