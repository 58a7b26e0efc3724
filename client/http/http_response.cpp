/*
 * Parses an HTTP/1.1 response as its bytes arrive. The free parsers each read a [begin, end) range
 * and return the position after what they read. ResponseReader::feed gathers bytes until the blank
 * line ends the header block, then parses that block once to choose the body's framing:
 * Content-Length, chunked, or until the close. That and all later bytes go to the stage machine in
 * feedBody. appendBody is the one place body bytes are stored, so the body limit is kept there;
 * finish settles a body that runs to the close.
 */
#include "client/http/http_response.h"

#include "client/http/http_errors.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace http {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isFieldByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E) || byte >= 0x80;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWith(const char *at, const char *end, std::string_view text)
{
    return size_t(end - at) >= text.size() && std::memcmp(at, text.data(), text.size()) == 0;
}

const char *expectLineEnd(const char *at, const char *end, const char *message)
{
    if (!startsWith(at, end, "\r\n"))
        throw ResponseError(message);
    return at + 2;
}

const std::string_view kBlankLine = "\r\n\r\n";

} // namespace

std::pair<const char *, HttpVersion> parseHttpVersion(const char *begin, const char *end)
{
    if (!startsWith(begin, end, "HTTP/"))
        throw ResponseError("Invalid HTTP version");
    const char *at = begin + 5;
    HttpVersion version;
    if (at == end)
        throw ResponseError("Invalid HTTP version");
    if (!isDigit(*at))
        throw ResponseError("Invalid digit");
    // Only one digit on each side of the dot is accepted: "HTTP/1.1" gives 1 and 1, while
    // "HTTP/10.1" fails where the dot should be.
    version.major = uint8_t(*at++ - '0');
    if (at == end || *at != '.')
        throw ResponseError("Invalid HTTP version");
    if (++at == end)
        throw ResponseError("Invalid HTTP version");
    if (!isDigit(*at))
        throw ResponseError("Invalid digit");
    version.minor = uint8_t(*at++ - '0');
    return {at, version};
}

std::pair<const char *, Status> parseStatusLine(const char *begin, const char *end)
{
    Status status;
    auto [at, version] = parseHttpVersion(begin, end);
    status.version = version;
    if (at == end || *at != ' ')
        throw ResponseError("Invalid status line");
    ++at;
    // Exactly three digits: "200 OK" builds 2, 20, 200; a fourth digit is refused below, so the
    // code never passes 999 and fits uint16_t.
    for (int digit = 0; digit < 3; ++digit, ++at) {
        if (at == end || !isDigit(*at))
            throw ResponseError("Invalid status code");
        status.code = uint16_t(status.code * 10 + (*at - '0'));
    }
    if (at != end && isDigit(*at))
        throw ResponseError("Invalid status code");
    if (at == end || *at != ' ')
        throw ResponseError("Invalid status line");
    ++at;
    const char *reason = at;
    // The reason may be empty; it stops at the first byte outside the field set, which must then
    // be the CR of the line end.
    while (at != end && isFieldByte(*at))
        ++at;
    status.reason.assign(reason, at);
    return {expectLineEnd(at, end, "Invalid status line"), std::move(status)};
}

std::pair<const char *, std::string> parseFieldValue(const char *begin, const char *end)
{
    const char *at = begin;
    while (at != end && isFieldByte(*at))
        ++at;
    const char *last = at;
    // Only trailing spaces and tabs are trimmed; the returned position is the stop itself, not the
    // trimmed end, so the caller's line-end check sees the CR.
    while (last != begin && (last[-1] == ' ' || last[-1] == '\t'))
        --last;
    return {at, std::string(begin, last)};
}

std::pair<const char *, HeaderField> parseHeaderField(const char *begin, const char *end)
{
    HeaderField field;
    const char *at = begin;
    while (at != end && isTokenCharacter(static_cast<unsigned char>(*at))) {
        const char c = *at++;
        // Names are lowered in ASCII, so the reader's comparisons with "content-length" and
        // "transfer-encoding" match any case the server uses.
        field.first += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (field.first.empty())
        throw ResponseError("Invalid token");
    if (at == end || *at != ':')
        throw ResponseError("Invalid header");
    ++at;
    while (at != end && (*at == ' ' || *at == '\t'))
        ++at;
    for (;;) {
        auto [after, value] = parseFieldValue(at, end);
        field.second += value;
        at = expectLineEnd(after, end, "Invalid header");
        // A line that starts with a space or tab continues the value.
        if (at == end || (*at != ' ' && *at != '\t'))
            break;
        // "a" CRLF "  b" yields "a  b": one space stands for the line break, one leading blank is
        // skipped, and any further blanks stay in the value.
        field.second += ' ';
        ++at;
    }
    return {at, std::move(field)};
}

// The limit is clamped once here; every later check compares against m_maxBody.
ResponseReader::ResponseReader(size_t maxBody) : m_maxBody(std::min(maxBody, MAX_BODY))
{
}

void ResponseReader::parseHeaderBlock(const char *begin, const char *end)
{
    auto [at, status] = parseStatusLine(begin, end);
    m_response.status = std::move(status);
    bool chunked = false;
    bool sized = false;
    // `end` is after the blank line; the fields end where it starts.
    while (!startsWith(at, end, "\r\n")) {
        auto [after, field] = parseHeaderField(at, end);
        at = after;
        // Only the exact value "chunked" is accepted; a list such as "gzip, chunked" is refused.
        if (field.first == "transfer-encoding") {
            if (field.second != "chunked")
                throw ResponseError("Unsupported transfer encoding: " + field.second);
            chunked = true;
        } else if (field.first == "content-length") {
            if (field.second.empty())
                throw ResponseError("Invalid digit");
            size_t length = 0;
            for (char c : field.second) {
                if (!isDigit(c))
                    throw ResponseError("Invalid digit");
                // The check after every digit keeps length from overflowing: a long value is
                // refused as soon as it passes m_maxBody.
                length = length * 10 + size_t(c - '0');
                if (length > m_maxBody)
                    throw ResponseError("Response body too large");
            }
            m_expected = length;
            sized = true;
        }
        m_response.headerFields.push_back(std::move(field));
    }
    if (chunked) {
        // A length beside chunked coding is ignored.
        m_expected = 0;
        m_stage = Stage::ChunkSize;
    } else if (sized)
        m_stage = m_expected == 0 ? Stage::Done : Stage::SizedBody;
    else
        m_stage = Stage::BodyToClose;
}

void ResponseReader::appendBody(const char *bytes, size_t length)
{
    // Written as a subtraction so the sum cannot overflow; body.size() never exceeds m_maxBody, so
    // the difference never wraps.
    if (length > m_maxBody - m_response.body.size())
        throw ResponseError("Response body too large");
    m_response.body.insert(m_response.body.end(), bytes, bytes + length);
}

size_t ResponseReader::feedBody(const char *bytes, size_t length)
{
    const char *at = bytes;
    const char *end = bytes + length;
    while (at != end && m_stage != Stage::Done) {
        switch (m_stage) {
        case Stage::SizedBody: {
            // Takes only what the declared length still needs; bytes beyond it stay unconsumed.
            const size_t take = std::min(size_t(end - at), m_expected - m_response.body.size());
            appendBody(at, take);
            at += take;
            if (m_response.body.size() == m_expected)
                m_stage = Stage::Done;
            break;
        }
        case Stage::BodyToClose:
            appendBody(at, size_t(end - at));
            at = end;
            break;
        case Stage::ChunkSize: {
            // Sizes are read one byte per pass, so a size line split across reads resumes from
            // m_expected and m_chunkDigits. Any byte other than a hex digit or CR, such as ';', is
            // an error.
            const char c = *at++;
            if (c == '\r') {
                if (m_chunkDigits == 0)
                    throw ResponseError("Invalid chunk");
                m_stage = Stage::ChunkSizeEnd;
                break;
            }
            const int digit = hexValue(c);
            if (digit < 0)
                throw ResponseError("Invalid hex digit");
            // Checked before it grows: the size never passes the limit.
            const size_t room = m_maxBody - m_response.body.size();
            // The test is m_expected * 16 + digit <= room, rearranged so nothing overflows: with
            // room 100, m_expected 6 and digit 5, (100 - 5) / 16 is 5, and 6 > 5 throws, matching
            // 101 > 100.
            if (size_t(digit) > room || m_expected > (room - size_t(digit)) / 16)
                throw ResponseError("Response body too large");
            m_expected = m_expected * 16 + size_t(digit);
            ++m_chunkDigits;
            break;
        }
        case Stage::ChunkSizeEnd:
            if (*at++ != '\n')
                throw ResponseError("Invalid hex digit");
            m_chunkDigits = 0;
            // A zero-size chunk ends the response at once: its LF is the last byte read, and
            // anything after it is left alone.
            m_stage = m_expected == 0 ? Stage::Done : Stage::ChunkData;
            break;
        case Stage::ChunkData: {
            const size_t take = std::min(size_t(end - at), m_expected);
            appendBody(at, take);
            at += take;
            m_expected -= take;
            if (m_expected == 0)
                m_stage = Stage::ChunkEnd;
            break;
        }
        case Stage::ChunkEnd:
            // Each chunk's data must be followed by exactly CRLF before the next size line.
            if (*at++ != '\r')
                throw ResponseError("Invalid chunk");
            m_stage = Stage::ChunkEndLf;
            break;
        case Stage::ChunkEndLf:
            if (*at++ != '\n')
                throw ResponseError("Invalid chunk");
            m_stage = Stage::ChunkSize;
            break;
        case Stage::Header:
        case Stage::Done:
            return size_t(at - bytes);
        }
    }
    return size_t(at - bytes);
}

bool ResponseReader::feed(const char *bytes, size_t length)
{
    if (m_stage == Stage::Header) {
        // Only the new bytes (and the three before them) can complete the
        // blank line, so a header block that trickles in is searched once.
        const size_t searchFrom = m_header.size() < 3 ? 0 : m_header.size() - 3;
        const size_t room = MAX_HEADER_BLOCK - m_header.size();
        m_header.append(bytes, std::min(length, room));
        const size_t blank = m_header.find(kBlankLine, searchFrom);
        if (blank == std::string::npos) {
            // A block that fills the buffer without a blank line is refused, even when the blank
            // line would have come in the bytes that did not fit.
            if (length > room || m_header.size() == MAX_HEADER_BLOCK)
                throw ResponseError("Response header too large");
            return false;
        }
        const size_t blockEnd = blank + kBlankLine.size();
        // The new bytes past the header block are body bytes.
        const size_t usedOfNew = blockEnd - (m_header.size() - std::min(length, room));
        parseHeaderBlock(m_header.data(), m_header.data() + blockEnd);
        std::string().swap(m_header);
        bytes += usedOfNew;
        length -= usedOfNew;
    }
    feedBody(bytes, length);
    return complete();
}

void ResponseReader::finish()
{
    // Only a body that runs to the close is completed by the close; a short sized or chunked body,
    // or an unfinished header block, throws.
    if (m_stage == Stage::BodyToClose)
        m_stage = Stage::Done;
    if (m_stage != Stage::Done)
        throw ResponseError("Connection closed before the response was complete");
}

} // namespace http
