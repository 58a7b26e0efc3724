// The game protocol's bytes as the tests write them by hand, shared by the
// tests' game server and the connection tests' peer: little-endian fields,
// length-prefixed texts, records [u24 length][message] and chunks
// [u24 n][u8 0][n bytes] or [u24 n][u8 1][u24 m][n bytes of zlib].
// Written apart from the client's own encoder, so the tests do not check
// the client against itself.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

inline void putU8(Bytes &out, uint32_t v) { out.push_back(uint8_t(v)); }
inline void putU16(Bytes &out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void putU24(Bytes &out, uint32_t v)
{
    putU16(out, v);
    out.push_back(uint8_t(v >> 16));
}
inline void putU32BE(Bytes &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
inline void putBytes(Bytes &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }
inline void putStr8(Bytes &out, const std::string &text)
{
    putU8(out, uint32_t(text.size()));
    putBytes(out, text);
}
inline void putStr16(Bytes &out, const std::string &text)
{
    putU16(out, uint32_t(text.size()));
    putBytes(out, text);
}
inline void putStr24(Bytes &out, const std::string &text)
{
    putU24(out, uint32_t(text.size()));
    putBytes(out, text);
}

inline uint32_t u24At(const Bytes &bytes, size_t at)
{
    return bytes[at] | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16;
}

// [u24 length][message]
inline Bytes record(const Bytes &message)
{
    Bytes out;
    putU24(out, uint32_t(message.size()));
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

// [u24 n][0][n bytes]
inline Bytes plainChunk(const Bytes &payload)
{
    Bytes out;
    putU24(out, uint32_t(payload.size()));
    putU8(out, 0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes deflateBytes(const Bytes &payload)
{
    uLongf length = compressBound(uLong(payload.size()));
    Bytes compressed(length);
    if (compress2(compressed.data(), &length, payload.data(), uLong(payload.size()), 6) != Z_OK)
        std::abort();  // only out of memory: the test cannot go on
    compressed.resize(length);
    return compressed;
}

// [u24 n][1][u24 m][n bytes of zlib]; `announced` overrides m.
inline Bytes compressedChunk(const Bytes &payload, std::optional<uint32_t> announced = std::nullopt)
{
    const Bytes compressed = deflateBytes(payload);
    Bytes out;
    putU24(out, uint32_t(compressed.size()));
    putU8(out, 1);
    putU24(out, announced ? *announced : uint32_t(payload.size()));
    out.insert(out.end(), compressed.begin(), compressed.end());
    return out;
}

}  // namespace wire
