#include "core/util/file_access.h"

#include <unzip.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OrvikOnline {

// The archive kept open between member reads: minizip's handle and the
// stream through which minizip reads the archive file (closed after it).
struct OpenArchive {
    OpenArchive(unzFile handle, std::unique_ptr<FileStream> file) : zip(handle), stream(std::move(file)) {}
    ~OpenArchive() { unzClose(zip); }
    OpenArchive(const OpenArchive &) = delete;
    OpenArchive &operator=(const OpenArchive &) = delete;

    unzFile zip;
    std::unique_ptr<FileStream> stream;
};

namespace {

// ---- minizip's file functions over the archive's own stream. The table's
// opaque value is the already open FileStream.

voidpf ZCALLBACK zipStreamOpen(voidpf opaque, const char *, int)
{
    return opaque;
}

uLong ZCALLBACK zipStreamRead(voidpf, voidpf stream, void *buffer, uLong size)
{
    return static_cast<uLong>(static_cast<IDataStream *>(stream)->read(buffer, 1, size));
}

uLong ZCALLBACK zipStreamWrite(voidpf, voidpf stream, const void *buffer, uLong size)
{
    return static_cast<uLong>(static_cast<IDataStream *>(stream)->write(buffer, 1, size));
}

long ZCALLBACK zipStreamTell(voidpf, voidpf stream)
{
    return static_cast<IDataStream *>(stream)->tell();
}

long ZCALLBACK zipStreamSeek(voidpf, voidpf stream, uLong offset, int origin)
{
    IDataStream *data = static_cast<IDataStream *>(stream);
    const int32_t offset32 = static_cast<int32_t>(offset);
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: data->seek(offset32, 0); break;
    case ZLIB_FILEFUNC_SEEK_CUR: data->seek(offset32, 1); break;
    case ZLIB_FILEFUNC_SEEK_END: data->seek(offset32, 2); break;
    default: break;
    }
    return 0;
}

// The stream goes with the OpenArchive that owns it.
int ZCALLBACK zipStreamClose(voidpf, voidpf) { return 0; }
int ZCALLBACK zipStreamError(voidpf, voidpf) { return 0; }

bool isWriteMode(const char *mode)
{
    return mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'));
}

const size_t kMemberBlock = 65535;

} // namespace

FileAccessManager::FileAccessManager() = default;
FileAccessManager::~FileAccessManager() = default;

FileAccessManager &FileAccessManager::instance()
{
    static FileAccessManager *manager = new FileAccessManager();
    return *manager;
}

std::unique_ptr<IDataStream> FileAccessManager::open(const std::string &path, const char *mode)
{
    if (path.find('@') != std::string::npos) {
        // A member lives in memory only: writing to it could never reach
        // the archive, so say so instead of pretending.
        if (isWriteMode(mode))
            return nullptr;
        return openArchiveMember(path);
    }
    return FileStream::openRegular(path.c_str(), mode ? mode : "rb");
}

std::unique_ptr<IDataStream> FileAccessManager::openArchiveMember(const std::string &path)
{
    const size_t at = path.find('@');
    const std::string archiveName = path.substr(0, at);
    std::string member = path.substr(at + 1);
    std::string password;
    const size_t hash = member.find('#');
    if (hash != std::string::npos) {
        password = member.substr(hash + 1);
        member.resize(hash);
    }

    std::lock_guard lock(m_mutex);
    if (!m_cached || m_cachedName != archiveName) {
        m_cached.reset();
        m_cachedName.clear();
        std::unique_ptr<FileStream> stream = FileStream::openRegular(archiveName.c_str(), "rb");
        unzFile zip = nullptr;
        if (stream) {
            zlib_filefunc_def functions = {};
            functions.zopen_file = zipStreamOpen;
            functions.zread_file = zipStreamRead;
            functions.zwrite_file = zipStreamWrite;
            functions.ztell_file = zipStreamTell;
            functions.zseek_file = zipStreamSeek;
            functions.zclose_file = zipStreamClose;
            functions.zerror_file = zipStreamError;
            functions.opaque = stream.get();
            zip = unzOpen2(archiveName.c_str(), &functions);
        }
        if (!zip)
            return nullptr;
        m_cached = std::make_unique<OpenArchive>(zip, std::move(stream));
        m_cachedName = archiveName;
        ++m_archiveOpens;
    }

    return readArchiveMember(*m_cached, member, password);
}

std::unique_ptr<MemoryStream> FileAccessManager::readArchiveMember(OpenArchive &archive, const std::string &member,
                                                   const std::string &password)
{
    // 2: member names compared without regard to ASCII letter case.
    if (unzLocateFile(archive.zip, member.c_str(), 2) != UNZ_OK)
        return nullptr;
    // Protected members are not read (an empty password is no password).
    if (!password.empty())
        return nullptr;
    // Without a password an encrypted member would come out as garbage.
    unz_file_info info;
    if (unzGetCurrentFileInfo(archive.zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
        || (info.flag & 1) != 0)
        return nullptr;
    if (unzOpenCurrentFile(archive.zip) != UNZ_OK)
        return nullptr;

    auto stream = std::make_unique<MemoryStream>();
    std::vector<char> block(kMemberBlock);
    for (;;) {
        const int got = unzReadCurrentFile(archive.zip, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) {
            // A corrupt member: nothing of it is handed out.
            unzCloseCurrentFile(archive.zip);
            return nullptr;
        }
        if (got > 0)
            stream->write(block.data(), 1, static_cast<size_t>(got));
        if (got == 0 || static_cast<size_t>(got) < kMemberBlock)
            break;
    }
    stream->rewind();
    unzCloseCurrentFile(archive.zip);
    return stream;
}

std::string FileAccessManager::readWholeFile(const std::string &path)
{
    std::unique_ptr<IDataStream> stream = instance().open(path, "rb");
    if (!stream)
        return std::string();
    const int32_t size = stream->size();
    if (size <= 0)
        return std::string();
    std::string bytes(static_cast<size_t>(size), '\0');
    bytes.resize(stream->read(bytes.data(), 1, bytes.size()));
    return bytes;
}

namespace {

// Writes all of `text` to `fd`; false on any error or short write.
bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace

bool FileAccessManager::writeWholeFile(const std::string &path, const std::string &text)
{
    return writeFileReplacing(path, text, FileMode::KeepExisting);
}

bool FileAccessManager::writePrivateFile(const std::string &path, const std::string &text)
{
    return writeFileReplacing(path, text, FileMode::OwnerOnly);
}

bool FileAccessManager::writeFileReplacing(const std::string &path, const std::string &text, FileMode mode)
{
    // Archive members cannot be written back into their archive.
    if (path.empty() || path.find('@') != std::string::npos) {
        errno = EINVAL;
        return false;
    }

    // Write through a symbolic link to the file it names, as an open for
    // writing would, rather than replacing the link.
    std::filesystem::path target(path);
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (!error)
            target = resolved;
    }

    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return false;
    }

    // A temporary file in the same folder, renamed into place once it is
    // complete: a crash leaves the old file or the new one, never half.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // A private file is never readable by others, not even while it is
        // being written.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    mode == FileMode::OwnerOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // errno of the first step that failed, for the caller's message.
    int failure = 0;
    auto step = [&failure](bool ok) {
        if (!ok && failure == 0)
            failure = errno != 0 ? errno : EIO;
        return ok;
    };
    errno = 0;
    bool ok = step(writeAll(fd, text));
    if (ok && mode == FileMode::OwnerOnly)
        ok = step(::fchmod(fd, 0600) == 0);
    else if (ok && exists)
        ok = step(::fchmod(fd, existing.st_mode & 07777) == 0);
    if (ok)
        ok = step(::fsync(fd) == 0);
    if (!step(::close(fd) == 0))
        ok = false;
    if (ok)
        ok = step(::rename(temporary.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = failure;
    }
    return ok;
}

std::string readWholeFile(const std::string &path)
{
    return FileAccessManager::readWholeFile(path);
}

bool writePrivateFile(const std::string &path, const std::string &text)
{
    return FileAccessManager::writePrivateFile(path, text);
}

bool writeWholeFile(const std::string &path, const std::string &text)
{
    return FileAccessManager::writeWholeFile(path, text);
}

} // namespace OrvikOnline
