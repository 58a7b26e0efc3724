// The growable byte buffer in which every network message is built and read.
//
// Writes always append (the write cursor stays at the end of the data);
// reads move a separate read cursor and never run past the data: a read at
// the end copies nothing and leaves its destination as it was. A NUL byte is
// kept after the data so the contents can also be handed out as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace OrvikOnline {

class ByteBuffer {
public:
    ByteBuffer();
    // The copy holds the source's bytes with its read cursor at 0, whatever
    // the source's cursors were.
    ByteBuffer(const ByteBuffer &other);
    ByteBuffer &operator=(const ByteBuffer &other);
    ~ByteBuffer();

    // Appends `length` bytes and returns `length`.
    uint32_t write(const void *bytes, uint32_t length);
    // Appends the other buffer's bytes (a copy of them when it is this one).
    ByteBuffer &append(const ByteBuffer &other);

    // Reserves room for `length` more bytes at the end and returns where
    // they go; commitAppend(count) then makes the first `count` of them
    // (at most `length`) part of the data. Until then the reserved bytes,
    // and the NUL after the data, may be overwritten: nothing else may be
    // done with the buffer in between. For writers that produce their bytes
    // in place (recv, inflate, deflate) instead of copying them in.
    uint8_t *reserveAppend(uint32_t length);
    void commitAppend(uint32_t count);

    // Empties the buffer (both cursors to 0), keeping its block.
    void clear();
    // Drops the bytes before the read cursor: what remains moves to the
    // front and the read cursor becomes 0. Reading with the cursor and
    // discarding now and then keeps taking from the front of a long
    // buffer linear.
    void discardRead();

    uint8_t &readU8(uint8_t &byte);
    uint8_t *take2(uint8_t destination[2]) { return take(destination, 2); }
    uint8_t *take3(uint8_t destination[3]) { return take(destination, 3); }
    uint8_t *take4(uint8_t destination[4]) { return take(destination, 4); }
    // The next min(count, remaining) bytes, as a new buffer or as text.
    ByteBuffer readBuffer(uint32_t count);
    std::string readString(uint32_t count);
    // Advances the read cursor by min(count, remaining).
    void skip(uint32_t count);
    // The first byte not read yet (the NUL after the data when none remain).
    const uint8_t *readPointer() const { return m_data + m_readCursor; }

    const uint8_t *data() const { return m_data; }
    uint32_t size() const { return m_size; }
    uint32_t capacity() const { return m_capacity; }
    uint32_t readCursor() const { return m_readCursor; }
    uint32_t writeCursor() const { return m_writeCursor; }
    uint32_t remaining() const { return m_size - m_readCursor; }

private:
    void reserve(uint32_t length);
    uint8_t *take(uint8_t *destination, uint32_t count);
    void copyFrom(const ByteBuffer &other);

    uint8_t *m_data;
    uint32_t m_capacity;
    uint32_t m_size = 0;
    uint32_t m_readCursor = 0;
    uint32_t m_writeCursor = 0;
};

// A buffer holding the one type byte that starts every message.
std::unique_ptr<ByteBuffer> makePacket(uint8_t type);

// Appends [u24 little-endian length][message]: the framing of every message
// on the client's TCP connections (lengths are below 16777216).
void appendFramedRecord(ByteBuffer &output, const uint8_t *message, uint32_t length);

// Decoders of the small byte arrays filled by the take operations.
unsigned readU16LE(const uint8_t bytes[2]);
unsigned readU24LE(const uint8_t bytes[3]);
int32_t readS24LE(const uint8_t bytes[3]);
uint32_t readU32BE(const uint8_t bytes[4]);

// Message fields, little-endian. A writer appends the low bytes of the value
// (a negative value in two's complement); a reader takes the field's bytes,
// and bytes missing at the end of the buffer read as 0.
void writeU8(ByteBuffer &buffer, uint32_t value);
void writeU16LE(ByteBuffer &buffer, uint32_t value);
void writeU24LE(ByteBuffer &buffer, uint32_t value);
uint8_t takeU8(ByteBuffer &buffer);
unsigned takeU16LE(ByteBuffer &buffer);
int32_t takeS16LE(ByteBuffer &buffer);
unsigned takeU24LE(ByteBuffer &buffer);
int32_t takeS24LE(ByteBuffer &buffer);

// Texts with a u8 or u16 length. A longer text is cut to the 255 or 65535
// bytes the length can say, so the length always counts the bytes that
// follow. A reader takes at most the bytes that remain after the length.
void writeStr8(ByteBuffer &buffer, std::string_view text);
void writeStr16(ByteBuffer &buffer, std::string_view text);
std::string takeStr8(ByteBuffer &buffer);
std::string takeStr16(ByteBuffer &buffer);

} // namespace OrvikOnline
