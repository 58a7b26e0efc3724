// Reading the fields of one message from the game server, counting what the
// message holds.
//
// Every read takes its field when all of the field's bytes are there. A
// field that runs past the end of the message reads as 0 (a text as empty),
// the rest of the message is skipped, and the reader remembers that the
// message was cut short. A handler reads the fields it needs and applies
// the message only when complete() holds, so a cut message changes nothing
// (the server's framing gives every message its exact length: a short one
// is malformed, and its missing fields have no value to stand for).
// Sizes and counts read here are only ever compared with remaining()
// before anything is made for them.
#pragma once

#include "core/util/byte_buffer.h"

#include <cstdint>
#include <string>

namespace OrvikOnline {

class MessageFields {
public:
    explicit MessageFields(ByteBuffer &buffer) : m_buffer(buffer) {}
    MessageFields(const MessageFields &) = delete;
    MessageFields &operator=(const MessageFields &) = delete;

    uint8_t u8() { return has(1) ? takeU8(m_buffer) : 0; }
    int32_t s8() { return int8_t(u8()); }
    unsigned u16() { return has(2) ? takeU16LE(m_buffer) : 0; }
    unsigned u24() { return has(3) ? takeU24LE(m_buffer) : 0; }
    int32_t s24() { return has(3) ? takeS24LE(m_buffer) : 0; }
    // A text with a u8, u16 or u24 length: the whole text, or empty when it
    // runs past the end.
    std::string str8() { return text(u8()); }
    std::string str16() { return text(u16()); }
    std::string str24() { return text(u24()); }
    // The next `length` bytes as text.
    std::string text(uint32_t length) { return has(length) ? m_buffer.readString(length) : std::string(); }
    // The next `length` bytes, left in the buffer: a pointer to them (valid
    // while the message is), or null when they are not all there.
    const uint8_t *bytes(uint32_t length)
    {
        if (!has(length))
            return nullptr;
        const uint8_t *at = m_buffer.readPointer();
        m_buffer.skip(length);
        return at;
    }
    void skip(uint32_t length)
    {
        if (has(length))
            m_buffer.skip(length);
    }

    // No field so far ran past the end.
    bool complete() const { return m_complete; }
    uint32_t remaining() const { return m_buffer.remaining(); }
    // The message itself, for what reads the rest (property lists).
    ByteBuffer &buffer() { return m_buffer; }

private:
    bool has(uint32_t length)
    {
        if (m_complete && length <= m_buffer.remaining())
            return true;
        m_complete = false;
        m_buffer.skip(m_buffer.remaining());
        return false;
    }

    ByteBuffer &m_buffer;
    bool m_complete = true;
};

}  // namespace OrvikOnline
