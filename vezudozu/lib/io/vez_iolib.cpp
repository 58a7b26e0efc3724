// The io library's functions on paths and whole files, and its loader.
#include "vezudozu/lib/io/vez_iolib.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/platform/vez_platform.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_trust.h"

using namespace vez_corelib;

namespace vez_iolib {

// Reads errno at the moment of the call, so callers record it before anything else that may change
// errno, such as fclose in io_file_read.
void recordErrno(vez_Context *C, bool ok)
{
    C->lastError = ok ? 0 : errno;
}

// A path argument is a byte string with an explicit length. A NUL inside it would make the C calls
// see a shorter path that names a different file, so such a path is refused instead.
bool usablePath(vez_Context *C, const char *path, int length)
{
    if (std::memchr(path, 0, static_cast<size_t>(length)) == nullptr)
        return true;
    // errno is set too, so a caller that next calls recordErrno(C, false) records ENOENT again
    // rather than an older errno value.
    errno = ENOENT;
    C->lastError = ENOENT;
    return false;
}

const char *openMode(int64_t flags)
{
    // Only the two low bits count. For example, flags 3 (FILE_READ and FILE_WRITE) gives "wb+",
    // which truncates the file; flags 5 gives "rb"; flags 4 has low bits 0 and gives null.
    switch (flags & 3) {
    case 1:
        return "rb";
    case 2:
        return "wb";
    case 3:
        return "wb+";
    default:
        return nullptr;
    }
}

}  // namespace vez_iolib

using namespace vez_iolib;

namespace {

// Names the frame and closes the library to untrusted code.
bool enter(vez_Context *C, const char *name)
{
    vez_SetFuncName(C, name);
    // vez_RefuseUntrusted is true when it refuses, so this returns false and the caller returns
    // nothing.
    return !vez_RefuseUntrusted(C);
}

// Loads one path argument ("m"): false after a message or a bad path.
bool loadPath(vez_Context *C, const char **path)
{
    int length = 0;
    return vez_LoadArgs(C, "m", path, &length) && usablePath(C, *path, length);
}

// Returns 1, the count of values pushed for the script; the natives here return 0 when they push
// nothing.
int pushText(vez_Context *C, const std::string &text)
{
    vez_PushBytes(C, text.data(), static_cast<int>(text.size()));
    return 1;
}

// Pushes the outcome and records it.
int pushOutcome(vez_Context *C, bool ok)
{
    recordErrno(C, ok);
    pushBool(C, ok);
    return 1;
}

int io_getcwd(vez_Context *C)
{
    std::string cwd;
    if (!enter(C, "io_getcwd") || !vez_LoadArgs(C, "."))
        return 0;
    if (!vez_GetCurrentDir(&cwd)) {
        // The platform call reports only success or failure, so EACCES is recorded rather than
        // errno, and the script gets nothing back.
        C->lastError = EACCES;
        return 0;
    }
    C->lastError = 0;
    return pushText(C, cwd);
}

int io_setcwd(vez_Context *C)
{
    const char *path = nullptr;
    if (!enter(C, "io_setcwd") || !loadPath(C, &path))
        return 0;
    return pushOutcome(C, vez_SetCurrentDir(path));
}

// On failure errno is recorded and nothing is pushed; on success lastError is cleared before the
// path is pushed.
int io_getexecpath(vez_Context *C)
{
    std::string path;
    if (!enter(C, "io_getexecpath") || !vez_LoadArgs(C, "."))
        return 0;
    if (!vez_GetExecPath(&path)) {
        recordErrno(C, false);
        return 0;
    }
    C->lastError = 0;
    return pushText(C, path);
}

int io_rename(vez_Context *C)
{
    const char *from = nullptr, *to = nullptr;
    int fromLength = 0, toLength = 0;
    if (!enter(C, "io_rename") || !vez_LoadArgs(C, "mm", &from, &fromLength, &to, &toLength))
        return 0;
    // A NUL in either path gives false with ENOENT. Functions that use loadPath give nothing in
    // that case instead.
    if (!usablePath(C, from, fromLength) || !usablePath(C, to, toLength))
        return pushOutcome(C, false);
    return pushOutcome(C, std::rename(from, to) == 0);
}

// A probe for an existing path of one kind; records nothing.
template <typename Kind>
int probe(vez_Context *C, const char *name, Kind kind)
{
    const char *path = nullptr;
    int length = 0;
    // The path is not passed through usablePath, so a probe leaves lastError as it was, and every
    // failure reads as false.
    if (!enter(C, name) || !vez_LoadArgs(C, "m", &path, &length))
        return 0;
    struct stat st;
    // The order matters: the NUL test runs before stat sees the bytes, and kind runs only after
    // stat has filled st.
    const bool found =
        std::memchr(path, 0, static_cast<size_t>(length)) == nullptr && stat(path, &st) == 0 && kind(path, st.st_mode);
    pushBool(C, found);
    return 1;
}

int io_file_exists(vez_Context *C)
{
    // A regular file that can be opened for reading.
    return probe(C, "io_file_exists",
                 [](const char *path, mode_t mode) { return S_ISREG(mode) && access(path, R_OK) == 0; });
}

int io_dir_exists(vez_Context *C)
{
    // Any directory counts; unlike io_file_exists, its permissions are not tested.
    return probe(C, "io_dir_exists", [](const char *, mode_t mode) { return S_ISDIR(mode); });
}

int io_stat(vez_Context *C)
{
    const char *path = nullptr;
    if (!enter(C, "io_stat") || !loadPath(C, &path))
        return 0;
    struct stat st;
    if (stat(path, &st) != 0) {
        recordErrno(C, false);
        return 0;
    }
    C->lastError = 0;
    // The values match the constants FST_DIR (2), FST_FILE (1) and FST_UNKNOWN (0); links are
    // followed by stat, so a link to a folder gives 2.
    const int64_t type = S_ISDIR(st.st_mode) ? 2 : S_ISREG(st.st_mode) ? 1 : 0;
    const NamedInt fields[] = {
        {"atime", st.st_atime}, {"ctime", st.st_ctime}, {"mtime", st.st_mtime}, {"type", type}, {"size", st.st_size},
    };
    return pushIntDict(C, fields);
}

int io_dir_create(vez_Context *C)
{
    const char *path = nullptr;
    int length = 0;
    int64_t mode = 511;  // accepted, not used: folders get the process's default
    if (!enter(C, "io_dir_create") || !vez_LoadArgs(C, "m|i", &path, &length, &mode))
        return 0;
    if (!usablePath(C, path, length))
        return pushOutcome(C, false);
    // mkdir reduces 0777 by the process umask.
    return pushOutcome(C, mkdir(path, 0777) == 0);
}

int io_dir_delete(vez_Context *C)
{
    const char *path = nullptr;
    if (!enter(C, "io_dir_delete") || !loadPath(C, &path))
        return 0;
    // rmdir removes only an empty folder; otherwise it gives false with the platform's errno.
    return pushOutcome(C, rmdir(path) == 0);
}

int io_file_delete(vez_Context *C)
{
    const char *path = nullptr;
    if (!enter(C, "io_file_delete") || !loadPath(C, &path))
        return 0;
    return pushOutcome(C, unlink(path) == 0);
}

int io_file_write(vez_Context *C)
{
    const char *path = nullptr, *data = nullptr;
    int pathLength = 0, dataLength = 0;
    if (!enter(C, "io_file_write") || !vez_LoadArgs(C, "mm", &path, &pathLength, &data, &dataLength))
        return 0;
    // When the path holds a NUL, usablePath has already set errno to ENOENT, so the recordErrno
    // below keeps that value.
    FILE *f = usablePath(C, path, pathLength) ? std::fopen(path, "wb") : nullptr;
    if (!f) {
        recordErrno(C, false);
        return vez_Msg(C, VEZ_WARNING, "failed to create file");
    }
    const size_t size = static_cast<size_t>(dataLength);
    const bool written = std::fwrite(data, 1, size, f) == size;
    // Buffered bytes reach the file at the close: its failure is a failed write.
    const bool closed = std::fclose(f) == 0;
    // A single message covers both failures; lastError gets whatever errno the last failing call
    // left.
    if (!written || !closed) {
        recordErrno(C, false);
        return vez_Msg(C, VEZ_WARNING, "failed to write to file");
    }
    return pushOutcome(C, true);
}

int io_file_read(vez_Context *C)
{
    const char *path = nullptr;
    int length = 0;
    if (!enter(C, "io_file_read") || !vez_LoadArgs(C, "m", &path, &length))
        return 0;
    FILE *f = usablePath(C, path, length) ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        recordErrno(C, false);
        return vez_Msg(C, VEZ_WARNING, "failed to open file");
    }
    // The length is found by seeking to the end; -1 means either the seek or ftello failed.
    const off_t size = fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : -1;
    if (size < 0) {
        std::fclose(f);
        return vez_Msg(C, VEZ_WARNING, "failed to retrieve length of file");
    }
    // Strings hold at most 2147483647 bytes, so a file of 2^31 bytes or more is refused before any
    // memory is taken.
    if (size >= 2147483648LL) {
        std::fclose(f);
        return vez_Msg(C, VEZ_WARNING, "file bigger than allowed to store");
    }
    fseeko(f, 0, SEEK_SET);
    // The string is pushed first and filled in place. A failed read must pop it (see below), so no
    // half-filled string stays on the stack.
    char *bytes = vez_PushStringAlloc(C, static_cast<uint32_t>(size));
    // Clearing errno means a short read with no system error, such as a file that shrank after it
    // was measured, records 0 rather than an older errno.
    errno = 0;
    if (std::fread(bytes, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
        recordErrno(C, false);
        std::fclose(f);
        vez_PopOne(C);
        return vez_Msg(C, VEZ_WARNING, "failed to read file");
    }
    std::fclose(f);
    // The string is finalized only once all its bytes are in.
    vez_FinalizeStringAlloc(C, C->top - 1);
    C->lastError = 0;
    return 1;
}

}  // namespace

void vez_LoadIOLibrary(vez_Context *C)
{
    // FILE_READ and FILE_WRITE are the bits openMode reads. The SEEK_ values index file.seek's
    // table, and the FST_ values match io_stat's type field.
    static const vez_ConstantDef constants[] = {
        {"FILE_READ", 1}, {"FILE_WRITE", 2},  {"SEEK_SET", 0}, {"SEEK_CUR", 1},
        {"SEEK_END", 2},  {"FST_UNKNOWN", 0}, {"FST_FILE", 1}, {"FST_DIR", 2},
    };
    static const vez_FunctionDef functions[] = {
        {"io_getcwd", io_getcwd},
        {"io_setcwd", io_setcwd},
        {"io_getexecpath", io_getexecpath},
        {"io_rename", io_rename},
        {"io_file_exists", io_file_exists},
        {"io_dir_exists", io_dir_exists},
        {"io_stat", io_stat},
        {"io_dir_create", io_dir_create},
        {"io_dir_delete", io_dir_delete},
        {"io_file_delete", io_file_delete},
        {"io_file_write", io_file_write},
        {"io_file_read", io_file_read},
        {"io_file", io_file},
        {"io_dir", io_dir},
    };
    vez_PublishConstants(C, constants, std::size(constants));
    vez_PublishFunctions(C, functions, std::size(functions));
    vez_RegisterType(C, "file", &vez_FileInterface);
    // Each object type is registered under the name its interface also carries.
    vez_RegisterType(C, "directory_iterator", &vez_DirectoryIteratorInterface);
}
