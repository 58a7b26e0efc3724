// An HTTP/1.1 response and the reading of one from untrusted bytes.
//
// ResponseReader takes the bytes as they arrive and holds at most
// MAX_HEADER_BLOCK bytes of status line and header fields and at most
// MAX_BODY bytes of body (or its own smaller limit): a reply past either is
// a ResponseError before more is stored. Chunk sizes are checked against
// the body limit digit by digit, so no size overflows. Every parse failure
// is a ResponseError with a short message; nothing is read past `end`.
#pragma once

#include "client/http/http_request_encoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace http {

struct HttpVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
};

struct Status {
    HttpVersion version;
    uint16_t code = 0;  // three decimal digits
    std::string reason;
};

struct Response {
    Status status;
    HeaderFields headerFields;  // in the order received, names in lower case
    std::vector<uint8_t> body;
};

// Each parser reads from `begin` up to `end` and returns the position after
// what it read with its result.
// "HTTP/" digit "." digit: "Invalid HTTP version" (prefix, dot, early end),
// "Invalid digit" (a non-digit where a digit belongs).
std::pair<const char *, HttpVersion> parseHttpVersion(const char *begin, const char *end);
// version SP three digits SP reason CRLF: "Invalid status code" unless the
// code is exactly three digits, "Invalid status line" for a missing space
// or line end.
std::pair<const char *, Status> parseStatusLine(const char *begin, const char *end);
// Tabs, printable ASCII and bytes from 128 up, trailing spaces and tabs
// removed; stops at the first other byte.
std::pair<const char *, std::string> parseFieldValue(const char *begin, const char *end);
// token ":" OWS value CRLF, with folded continuation lines (CRLF then a
// space or tab) joined by one space; the name in lower case. "Invalid
// token" for no name, "Invalid header" for a missing ":" or line end.
std::pair<const char *, HeaderField> parseHeaderField(const char *begin, const char *end);

class ResponseReader {
public:
    static constexpr size_t MAX_HEADER_BLOCK = 64 * 1024;
    static constexpr size_t MAX_BODY = 16 * 1024 * 1024;

    // `maxBody` (at most MAX_BODY): the largest body this reader keeps.
    explicit ResponseReader(size_t maxBody = MAX_BODY);

    // Takes the next bytes; true once the response is complete (later bytes
    // are not looked at). A body sized by Content-Length ends at that size:
    // bytes past it are not part of the response.
    bool feed(const char *bytes, size_t length);
    bool complete() const { return m_stage == Stage::Done; }
    // The peer closed the connection: a body that runs to the close is
    // complete now; anything cut short throws ResponseError "Connection
    // closed before the response was complete".
    void finish();
    // The response (complete or not); the reader is spent afterwards.
    Response take() { return std::move(m_response); }

private:
    enum class Stage { Header, SizedBody, BodyToClose, ChunkSize, ChunkSizeEnd, ChunkData, ChunkEnd, ChunkEndLf, Done };

    void parseHeaderBlock(const char *begin, const char *end);
    size_t feedBody(const char *bytes, size_t length);
    void appendBody(const char *bytes, size_t length);

    size_t m_maxBody;
    Stage m_stage = Stage::Header;
    std::string m_header;
    size_t m_expected = 0;  // sized body: its length; chunk: bytes left
    size_t m_chunkDigits = 0;
    Response m_response;
};

} // namespace http
