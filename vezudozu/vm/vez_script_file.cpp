// Reading a script file through the engine's file-system callback, refusing
// native program files before anything tries to compile them.
#include "vezudozu/vm/vez_engine.h"

#include <cstring>

namespace {

// Executables and libraries of the usual platforms, by their first bytes.
bool isNativeProgram(const unsigned char *b)
{
    if (b[0] == 0x4D && b[1] == 0x5A)  // MZ: only two bytes count
        return true;
    static const unsigned char magics[][4] = {
        {0x7F, 0x45, 0x4C, 0x46},  // ELF
        {0xCA, 0xFE, 0xBA, 0xBE},  // Mach-O universal
        {0xCE, 0xFA, 0xED, 0xFE},  // Mach-O 32-bit
        {0xCF, 0xFA, 0xED, 0xFE},  // Mach-O 64-bit
    };
    for (const auto &magic : magics)
        if (std::memcmp(b, magic, 4) == 0)
            return true;
    return false;
}

} // namespace

int vez_ReadScriptFile(vez_Context *C, const char *path, char **outBuffer, uint64_t *outSize)
{
    vez_SharedState *S = C->shared;
    vez_FileRecord file{};
    file.path = path;
    int r = S->fileSys(S->fileSysUser, C, VEZ_FS_OPEN, &file);
    if (r != 0)
        return r == -1 ? VEZ_ENOTFND : VEZ_EINPROC;
    const int64_t size = file.size;
    if (size > 4) {
        unsigned char head[4];
        file.buffer = reinterpret_cast<char *>(head);
        file.size = 4;
        if (S->fileSys(S->fileSysUser, C, VEZ_FS_READ, &file) != 0) {
            S->fileSys(S->fileSysUser, C, VEZ_FS_CLOSE, &file);
            return VEZ_EINPROC;
        }
        if (isNativeProgram(head)) {
            S->fileSys(S->fileSysUser, C, VEZ_FS_CLOSE, &file);
            return VEZ_ENOTSUP;
        }
    }
    // Nothing this large can be compiled; refuse before allocating it.
    if (size < 0 || size >= 2147483648LL) {
        S->fileSys(S->fileSysUser, C, VEZ_FS_CLOSE, &file);
        return VEZ_EINVAL;
    }
    // One spare byte keeps the text NUL-terminated for readers that like it.
    char *buffer = static_cast<char *>(vez_Alloc(C, static_cast<size_t>(size) + 1));
    buffer[size] = 0;
    file.buffer = buffer;
    file.size = size;
    r = S->fileSys(S->fileSysUser, C, VEZ_FS_READ, &file);
    S->fileSys(S->fileSysUser, C, VEZ_FS_CLOSE, &file);
    if (r != 0) {
        vez_Free(C, buffer);
        return VEZ_EINPROC;
    }
    *outBuffer = buffer;
    *outSize = static_cast<uint64_t>(size);
    return VEZ_SUCCESS;
}
