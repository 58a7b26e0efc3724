#include "core/hashed_string.h"

#include <cstring>

namespace OrvikOnline {

uint32_t hashBytes(const char *bytes, size_t length)
{
    // Long names are sampled so hashing stays bounded: at most 127 bytes
    // plus one per further 127.
    const size_t step = length / 127 + 1;
    uint32_t h = 0x811c9dc5u;
    for (size_t i = 0; i < length; i += step) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 16777619u;
    }
    return h;
}

uint32_t hashString(const char *text)
{
    return hashBytes(text, std::strlen(text));
}

HashedString::HashedString(const char *text)
    : m_text(text), m_hash(hashString(text))
{
}

// The stored text keeps every byte; the hash covers the bytes before the
// first NUL, as hashString of the C string would.
HashedString::HashedString(const std::string &text)
    : m_text(text), m_hash(hashString(text.c_str()))
{
}

} // namespace OrvikOnline
