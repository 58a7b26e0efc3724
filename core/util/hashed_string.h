// Hashed names: a text with its sampled FNV-1a hash kept beside it.
//
// Tables keyed by HashedString place and compare entries by the stored hash
// alone, so two texts with one hash are one key (by design: lookups never
// compare characters). The script engine applies the same hash to every
// script string, so native code can look script names up by the hash the
// script string already carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace OrvikOnline {

// One step of 32-bit FNV-1a: the running hash after one more byte. A hash
// starts at kFnv1aBasis. Every FNV-1a of the program is made of these two.
constexpr uint32_t kFnv1aBasis = 0x811c9dc5u;
constexpr uint32_t fnv1aStep(uint32_t hash, unsigned char byte)
{
    return (hash ^ byte) * 16777619u;
}

// FNV-1a over the bytes at 0, s, 2s, ... with s = length / 127 + 1.
// hashBytes hashes exactly `length` bytes (NULs included), as the script
// engine does over a string's stored length; hashString stops at the first
// NUL.
// Both are constexpr so that key hashes can be compile-time constants.
constexpr uint32_t hashBytes(const char *bytes, size_t length)
{
    // Long names are sampled so hashing stays bounded: at most 127 bytes
    // plus one per further 127.
    const size_t step = length / 127 + 1;
    uint32_t h = kFnv1aBasis;
    for (size_t i = 0; i < length; i += step)
        h = fnv1aStep(h, static_cast<unsigned char>(bytes[i]));
    return h;
}

constexpr uint32_t hashString(const char *text)
{
    return hashBytes(text, std::char_traits<char>::length(text));
}

class HashedString {
public:
    HashedString() : m_hash(hashBytes("", 0)) {}
    HashedString(const char *text);
    HashedString(const std::string &text);

    const std::string &text() const { return m_text; }
    const char *c_str() const { return m_text.c_str(); }
    uint32_t hash() const { return m_hash; }

    bool operator==(const HashedString &other) const { return m_hash == other.m_hash; }
    bool operator!=(const HashedString &other) const { return m_hash != other.m_hash; }

private:
    std::string m_text;
    uint32_t m_hash;
};

struct HashedStringHasher {
    size_t operator()(const HashedString &s) const { return s.hash(); }
};

template <typename Value>
using HashedStringMap = std::unordered_map<HashedString, Value, HashedStringHasher>;
using HashedStringSet = std::unordered_set<HashedString, HashedStringHasher>;

} // namespace OrvikOnline
