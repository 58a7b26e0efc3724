#include "core/util/hashed_string.h"

namespace OrvikOnline {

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
