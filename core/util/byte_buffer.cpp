/*
 * Implements the growable byte buffer. Its block is one byte longer than m_capacity, so a NUL
 * always fits after the data. The write cursor extends the data and the read cursor consumes it.
 * Free functions build little-endian integers, length-prefixed texts and framed records on top of
 * write, take and readString. All growth goes through reserve, and every read clamps to
 * remaining().
 */
#include "core/util/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace OrvikOnline {

namespace {

uint8_t *allocateBlock(uint32_t capacity)
{
    // The extra byte is the slot for the trailing NUL. A failed allocation throws bad_alloc
    // instead of returning null.
    auto *block = static_cast<uint8_t *>(std::malloc(size_t(capacity) + 1));
    if (!block)
        throw std::bad_alloc();
    block[0] = 0;
    return block;
}

} // namespace

ByteBuffer::ByteBuffer() : m_data(allocateBlock(200)), m_capacity(200) {}

// m_data starts null so that copyFrom allocates a fresh block.
ByteBuffer::ByteBuffer(const ByteBuffer &other)
    : m_data(nullptr), m_capacity(0)
{
    copyFrom(other);
}

ByteBuffer &ByteBuffer::operator=(const ByteBuffer &other)
{
    if (this != &other) {
        // Replacing a buffer frees its block and copies the other one.
        std::free(m_data);
        m_data = nullptr;
        copyFrom(other);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() { std::free(m_data); }

void ByteBuffer::copyFrom(const ByteBuffer &other)
{
    // The block holds exactly the source's bytes (plus the NUL), so the
    // copy's first write grows it.
    m_capacity = other.m_size ? other.m_size : 10;
    m_data = allocateBlock(m_capacity);
    if (other.m_size)
        std::memcpy(m_data, other.m_data, other.m_size);
    m_size = m_writeCursor = other.m_size;
    m_readCursor = 0;
    m_data[m_size] = 0;
}

void ByteBuffer::reserve(uint32_t length)
{
    // Growth happens when the cursor plus length reaches the capacity. The sum is taken in 64 bits
    // so it cannot wrap. For a size and cursor of 200 and a length of 10, the new capacity is 100
    // + 200 + 10 + 50 = 360.
    if (uint64_t(m_writeCursor) + length >= m_capacity) {
        uint64_t grown = uint64_t(m_size) / 2 + m_writeCursor + length + 50;
        if (grown >= UINT32_MAX)
            throw std::bad_alloc();
        // The extra byte again keeps room for the NUL.
        auto *block = static_cast<uint8_t *>(std::realloc(m_data, grown + 1));
        if (!block)
            throw std::bad_alloc();
        m_data = block;
        m_capacity = uint32_t(grown);
    }
}

uint32_t ByteBuffer::write(const void *bytes, uint32_t length)
{
    reserve(length);
    if (length)
        std::memmove(m_data + m_writeCursor, bytes, length);
    m_writeCursor += length;
    // The write cursor always sits at the end of the data, so this equals the new cursor.
    m_size = std::max(m_size, m_writeCursor);
    m_data[m_size] = 0;
    return length;
}

uint8_t *ByteBuffer::reserveAppend(uint32_t length)
{
    reserve(length);
    return m_data + m_writeCursor;
}

void ByteBuffer::commitAppend(uint32_t count)
{
    // The block always has room for the NUL at m_capacity.
    m_writeCursor += std::min(count, m_capacity - m_writeCursor);
    m_size = m_writeCursor;
    m_data[m_size] = 0;
}

void ByteBuffer::clear()
{
    // The block and its capacity are kept; only the cursors and the NUL are reset.
    m_size = m_readCursor = m_writeCursor = 0;
    m_data[0] = 0;
}

void ByteBuffer::discardRead()
{
    if (m_readCursor == 0)
        return;
    const uint32_t rest = remaining();
    // The source and destination overlap, hence memmove.
    if (rest)
        std::memmove(m_data, m_data + m_readCursor, rest);
    m_size = m_writeCursor = rest;
    m_readCursor = 0;
    m_data[m_size] = 0;
}

ByteBuffer &ByteBuffer::append(const ByteBuffer &other)
{
    if (&other == this) {
        // Writing can reallocate and move m_data, so a self-append first copies the bytes it will
        // read.
        ByteBuffer copy(*this);
        write(copy.m_data, copy.m_size);
    } else {
        write(other.m_data, other.m_size);
    }
    return *this;
}

uint8_t &ByteBuffer::readU8(uint8_t &byte)
{
    // At the end, the byte is left as it was, and the returned reference is the caller's own byte.
    if (m_readCursor < m_size)
        byte = m_data[m_readCursor++];
    return byte;
}

uint8_t *ByteBuffer::take(uint8_t *destination, uint32_t count)
{
    // Destination bytes past n are left untouched. The take functions below zero their arrays, so
    // missing bytes read as 0.
    uint32_t n = std::min(count, remaining());
    std::memcpy(destination, m_data + m_readCursor, n);
    m_readCursor += n;
    return destination;
}

ByteBuffer ByteBuffer::readBuffer(uint32_t count)
{
    uint32_t n = std::min(count, remaining());
    ByteBuffer result;
    result.write(m_data + m_readCursor, n);
    m_readCursor += n;
    return result;
}

void ByteBuffer::skip(uint32_t count)
{
    m_readCursor += std::min(count, remaining());
}

std::string ByteBuffer::readString(uint32_t count)
{
    uint32_t n = std::min(count, remaining());
    std::string result(reinterpret_cast<const char *>(m_data + m_readCursor), n);
    m_readCursor += n;
    return result;
}

std::unique_ptr<ByteBuffer> makePacket(uint8_t type)
{
    auto packet = std::make_unique<ByteBuffer>();
    packet->write(&type, 1);
    return packet;
}

void appendFramedRecord(ByteBuffer &output, const uint8_t *message, uint32_t length)
{
    // Only the low three bytes of the length are written, least significant first. A length of 300
    // is written as 2C 01 00.
    const uint8_t header[3] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)};
    output.write(header, 3);
    output.write(message, length);
}

unsigned readU16LE(const uint8_t bytes[2]) { return bytes[0] | unsigned(bytes[1]) << 8; }

unsigned readU24LE(const uint8_t bytes[3])
{
    return bytes[0] | unsigned(bytes[1]) << 8 | unsigned(bytes[2]) << 16;
}

int32_t readS24LE(const uint8_t bytes[3])
{
    // The top byte is sign-extended through int8_t. For FF FF FF this gives 255 | 65280 | -65536 =
    // -1.
    return int32_t(bytes[0]) | int32_t(bytes[1]) << 8 | int32_t(int8_t(bytes[2])) * 65536;
}

uint32_t readU32BE(const uint8_t bytes[4])
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void writeU8(ByteBuffer &buffer, uint32_t value)
{
    const uint8_t byte = uint8_t(value);
    buffer.write(&byte, 1);
}

void writeU16LE(ByteBuffer &buffer, uint32_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    buffer.write(bytes, 2);
}

void writeU24LE(ByteBuffer &buffer, uint32_t value)
{
    const uint8_t bytes[3] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)};
    buffer.write(bytes, 3);
}

uint8_t takeU8(ByteBuffer &buffer)
{
    uint8_t byte = 0;
    return buffer.readU8(byte);
}

unsigned takeU16LE(ByteBuffer &buffer)
{
    uint8_t bytes[2] = {};
    return readU16LE(buffer.take2(bytes));
}

int32_t takeS16LE(ByteBuffer &buffer)
{
    // The cast reinterprets the 16 bits as signed, so 0xFFFF reads as -1.
    return int16_t(takeU16LE(buffer));
}

unsigned takeU24LE(ByteBuffer &buffer)
{
    uint8_t bytes[3] = {};
    return readU24LE(buffer.take3(bytes));
}

int32_t takeS24LE(ByteBuffer &buffer)
{
    uint8_t bytes[3] = {};
    return readS24LE(buffer.take3(bytes));
}

void writeStr8(ByteBuffer &buffer, std::string_view text)
{
    // The length is cut to 255 before it is written, so the length byte always counts exactly the
    // bytes that follow.
    const uint32_t length = uint32_t(std::min<size_t>(text.size(), UINT8_MAX));
    writeU8(buffer, length);
    buffer.write(text.data(), length);
}

void writeStr16(ByteBuffer &buffer, std::string_view text)
{
    const uint32_t length = uint32_t(std::min<size_t>(text.size(), UINT16_MAX));
    writeU16LE(buffer, length);
    buffer.write(text.data(), length);
}

std::string takeStr8(ByteBuffer &buffer)
{
    // readString clamps the length to what remains, so a length larger than the rest yields a
    // shorter text.
    const uint32_t length = takeU8(buffer);
    return buffer.readString(length);
}

std::string takeStr16(ByteBuffer &buffer)
{
    const uint32_t length = takeU16LE(buffer);
    return buffer.readString(length);
}

} // namespace OrvikOnline
