/*
 * Checks server-given file and folder names before they are joined to a cache folder, makes names
 * printable for diagnostics, and derives a download's temporary path. The folder check is the file
 * check plus a ban on '/'. The temporary path keeps the target's folder prefix and hashes only its
 * last part, so the temporary file sits next to its target.
 */
#include "core/resource/safe_file_name.h"

#include <cstdint>
#include <cstdio>

namespace OrvikOnline {

bool isSafeFileName(const std::string &name)
{
    if (name.empty() || name.size() > MAX_FILE_NAME_LENGTH || name[0] == '/')
        return false;
    // Any "..", even inside a part such as "a..b", is refused. This is stricter than checking
    // whole path parts.
    if (name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name) {
        // Bytes of 0x80 and above pass, so UTF-8 names are accepted.
        if (c < 0x20 || c == 0x7F || c == '\\' || c == ':' || c == '@')
            return false;
    }
    return true;
}

bool isSafeFolderName(const std::string &name)
{
    return isSafeFileName(name) && name.find('/') == std::string::npos;
}

std::string printableName(const std::string &name)
{
    // Cutting the name first keeps the diagnostic line short, however long the name.
    std::string shown = name.substr(0, MAX_FILE_NAME_LENGTH);
    for (char &c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return shown;
}

std::string temporaryPathFor(const std::string &target)
{
    const size_t slash = target.rfind('/');
    const size_t lastPart = slash == std::string::npos ? 0 : slash + 1;
    // 64-bit FNV-1a over every byte (the names' 32-bit hash samples long
    // names, and names that share it may be in transfer one after another).
    uint64_t hash = 0xcbf29ce484222325u;
    for (size_t i = lastPart; i < target.size(); ++i)
        hash = (hash ^ static_cast<unsigned char>(target[i])) * 0x100000001b3u;
    char name[32];
    // Sixteen hex digits plus ":partial" make 24 characters, which fit the 32-byte array with its
    // NUL. For example "maps/a.png" becomes "maps/" followed by the hash and ":partial".
    std::snprintf(name, sizeof name, "%016llx:partial", static_cast<unsigned long long>(hash));
    return target.substr(0, lastPart) + name;
}

} // namespace OrvikOnline
