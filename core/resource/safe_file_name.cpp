#include "core/resource/safe_file_name.h"

namespace OrvikOnline {

bool isSafeFileName(const std::string &name)
{
    if (name.empty() || name.size() > MAX_FILE_NAME_LENGTH || name[0] == '/')
        return false;
    if (name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name) {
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
    std::string shown = name.substr(0, MAX_FILE_NAME_LENGTH);
    for (char &c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return shown;
}

} // namespace OrvikOnline
