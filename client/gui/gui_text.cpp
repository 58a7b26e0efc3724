#include "client/gui/gui_text.h"

#include <cstring>

namespace OrvikOnline {

size_t utf8PrefixLength(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // Back off continuation bytes (10xxxxxx) so that the cut falls before
    // the first byte of the sequence it would split.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

size_t copyToTextBuffer(char *buffer, size_t size, std::string_view text)
{
    if (!buffer || size == 0)
        return 0;
    const size_t length = utf8PrefixLength(text, size - 1);
    if (length > 0)
        std::memcpy(buffer, text.data(), length);
    std::memset(buffer + length, 0, size - length);
    return length;
}

}  // namespace OrvikOnline
