// Native script modules through dlopen.
#include "vezudozu/platform/vez_platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Whether the file starts like an ELF object: dlopen's failure on such a
// file is a load failure, on anything else a wrong format.
bool looksLikeElf(const char *path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char head[4] = {};
    const bool elf = read(fd, head, 4) == 4 && std::memcmp(head,
                                                           "\x7f"
                                                           "ELF",
                                                           4) == 0;
    close(fd);
    return elf;
}

}  // namespace

vez_NativeStatus vez_LoadNativeProc(const char *path, const char *procName, void **proc)
{
    *proc = nullptr;
    if (!path || !*path || access(path, F_OK) != 0)
        return vez_NativeStatus::NotFound;
    // dlopen searches the system's library folders for a name without a
    // slash; the path as given means the file in the current folder.
    std::string file = std::strchr(path, '/') ? std::string(path) : std::string("./") + path;
    void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return looksLikeElf(file.c_str()) ? vez_NativeStatus::Failed : vez_NativeStatus::BadFormat;
    dlerror();
    void *symbol = dlsym(library, procName);
    if (!symbol)
        return vez_NativeStatus::NoProcedure;
    *proc = symbol;
    return vez_NativeStatus::Found;
}
