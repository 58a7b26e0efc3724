// The exceptions of the HTTP client. A request the client refuses to build
// (a bad URL, scheme or header field) is a RequestError; a reply it cannot
// read, one past its size limits, or a time-out is a ResponseError. Failing
// socket calls are std::system_error with errno in std::system_category(),
// and a host name that does not resolve is a std::system_error in
// `resolverCategory()`, whose messages are getaddrinfo's own texts.
#pragma once

#include <stdexcept>
#include <system_error>

namespace http {

class RequestError final : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ResponseError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The category of getaddrinfo's status codes (EAI_*): named "getaddrinfo",
// each message gai_strerror's text for the code.
const std::error_category &resolverCategory() noexcept;

} // namespace http
