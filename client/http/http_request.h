// A small blocking HTTP/1.1 client. Each `Request::send` opens one TCP
// connection over IPv4, writes the request, reads the whole response and
// closes the connection: no keep-alive, no redirects, no cookies.
//
// Every failure throws: RequestError for requests it refuses to build,
// ResponseError for replies it cannot read, replies past the reader's
// limits (see ResponseReader) and the time-out, std::system_error for
// failing socket calls (errno, std::system_category()) and for names that
// do not resolve (getaddrinfo's code, resolverCategory()). The socket is
// closed however `send` ends.
//
// The time-out covers the whole exchange from connect to the last byte, so
// a server that never answers or sends a byte now and then cannot hold the
// caller longer; name resolution is the system's and is not covered.
#pragma once

#include "client/http/http_response.h"
#include "client/http/http_uri.h"
#include "client/net/socket.h"

#include <chrono>
#include <string>
#include <vector>

namespace http {

enum class InternetProtocol { V4 };

class Request {
public:
    // Parses the URL (RequestError "Invalid scheme"); nothing is sent yet.
    explicit Request(const std::string &url, InternetProtocol protocol = InternetProtocol::V4);

    // `timeout` negative: no limit. `maxBody`: the largest body accepted
    // (at most ResponseReader::MAX_BODY).
    Response send(const std::string &method = "GET", const std::vector<uint8_t> &body = {},
                  const HeaderFields &headerFields = {},
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(-1),
                  size_t maxBody = ResponseReader::MAX_BODY);

    const Uri &uri() const { return m_uri; }

private:
    InternetProtocol m_protocol;
    Uri m_uri;
};

enum class SocketWait { Reading, Writing };
// Waits until the socket is ready at most `timeoutMs` milliseconds
// (negative: no limit): ResponseError "Request timed out" when the time
// passes, std::system_error "Failed to select socket" when waiting fails.
void waitSocket(const OrvikOnline::Socket &socket, SocketWait direction, int64_t timeoutMs);

} // namespace http
