// The current folder, the executable's path and the error names.
#include "vezudozu/platform/vez_platform.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

bool vez_SetCurrentDir(const char *path)
{
    // Reports success only; chdir leaves errno set on failure.
    return chdir(path) == 0;
}

bool vez_GetCurrentDir(std::string *out)
{
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            out->assign(buffer.data());
            return true;
        }
        // ERANGE means the buffer was too small: it doubles from 256 bytes, and at 1 MiB the call
        // gives up with errno still ERANGE.
        if (errno != ERANGE || buffer.size() >= (size_t{1} << 20))
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool vez_GetExecPath(std::string *out)
{
    std::vector<char> buffer(256);
    for (;;) {
        // readlink writes no terminating null and returns the byte count.
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return false;
        // Only a count smaller than the buffer proves the path is whole.
        if (static_cast<size_t>(n) < buffer.size()) {
            out->assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        // The link may have been cut at the buffer's end; try a larger one.
        if (buffer.size() >= (size_t{1} << 20)) {
            // After doubling up to 1 MiB the path counts as too long.
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The count must equal the 38 the header declares; the names are in alphabetical order and each
// value comes from this platform's errno.h.
const vez_ErrnoName vez_ErrnoNames[38] = {
    {"E2BIG", E2BIG},
    {"EACCES", EACCES},
    {"EAGAIN", EAGAIN},
    {"EBADF", EBADF},
    {"EBUSY", EBUSY},
    {"ECHILD", ECHILD},
    {"EDEADLK", EDEADLK},
    {"EDOM", EDOM},
    {"EEXIST", EEXIST},
    {"EFAULT", EFAULT},
    {"EFBIG", EFBIG},
    {"EILSEQ", EILSEQ},
    {"EINTR", EINTR},
    {"EINVAL", EINVAL},
    {"EIO", EIO},
    {"EISDIR", EISDIR},
    {"EMFILE", EMFILE},
    {"EMLINK", EMLINK},
    {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENFILE", ENFILE},
    {"ENODEV", ENODEV},
    {"ENOENT", ENOENT},
    {"ENOEXEC", ENOEXEC},
    {"ENOLCK", ENOLCK},
    {"ENOMEM", ENOMEM},
    {"ENOSPC", ENOSPC},
    {"ENOSYS", ENOSYS},
    {"ENOTDIR", ENOTDIR},
    {"ENOTEMPTY", ENOTEMPTY},
    {"ENOTTY", ENOTTY},
    {"ENXIO", ENXIO},
    {"EPERM", EPERM},
    {"EPIPE", EPIPE},
    {"ERANGE", ERANGE},
    {"EROFS", EROFS},
    {"ESPIPE", ESPIPE},
    {"ESRCH", ESRCH},
    {"EXDEV", EXDEV},
};
