// Opening data files by path: plain files, or members of zip archives
// named "archive@member" (optionally "archive@member#password").
//
// A member is read whole into a MemoryStream when it is opened. The last
// archive used stays open so that many members of one archive are read
// without reopening it; a mutex guards that cached archive, so open()
// may be called from any thread. Lock order: the ResourceManager mutex may
// be held while this one is taken, never the reverse.
#pragma once

#include "core/util/data_stream.h"

#include <memory>
#include <mutex>
#include <string>

namespace OrvikOnline {

struct OpenArchive;

class FileAccessManager {
public:
    // The one manager, made on first use and never destroyed.
    static FileAccessManager &instance();

    // A new stream, or null.
    // Plain path: the regular file opened with fopen's `mode`.
    // Archive path: the member read into memory (mode must be a read mode;
    // write modes fail because the bytes could never reach the archive).
    std::unique_ptr<IDataStream> open(const std::string &path, const char *mode);

    // Reads a member of an open archive whole. Null when the member is
    // missing, has a non-empty password, is encrypted or cannot be read.
    // Caller must hold the manager's mutex (open() does).
    static std::unique_ptr<MemoryStream> readArchiveMember(OpenArchive &archive, const std::string &member,
                                           const std::string &password);

    // The whole file (or archive member) as bytes; empty when it cannot be
    // opened or read. Same as the free readWholeFile.
    static std::string readWholeFile(const std::string &path);
    // Same as the free writeWholeFile.
    static bool writeWholeFile(const std::string &path, const std::string &text);

    // Same as the free writePrivateFile.
    static bool writePrivateFile(const std::string &path, const std::string &text);

    FileAccessManager(const FileAccessManager &) = delete;
    FileAccessManager &operator=(const FileAccessManager &) = delete;

    // How many times an archive file has been opened (for diagnostics).
    unsigned archiveOpenCount() const { return m_archiveOpens; }

private:
    enum class FileMode { KeepExisting, OwnerOnly };
    static bool writeFileReplacing(const std::string &path, const std::string &text, FileMode mode);
    FileAccessManager();
    ~FileAccessManager(); // never called: the manager is never destroyed

    std::unique_ptr<IDataStream> openArchiveMember(const std::string &path);

    std::mutex m_mutex;
    std::unique_ptr<OpenArchive> m_cached;
    std::string m_cachedName;
    unsigned m_archiveOpens = 0;
};

// The whole file (or archive member) as bytes; empty when it cannot be
// opened or read.
std::string readWholeFile(const std::string &path);

// Replaces the plain file at `path` with `text`: writes a temporary file in
// the same folder and renames it into place, so a crash never leaves a
// truncated file. False on any failure, and for archive paths, with errno
// set to the reason (for a message).
bool writeWholeFile(const std::string &path, const std::string &text);

// As writeWholeFile, but the file is made readable and writable by its
// owner only (mode 0600), also while it is written and when an older file
// allowed more: for files that hold a password.
bool writePrivateFile(const std::string &path, const std::string &text);

} // namespace OrvikOnline
