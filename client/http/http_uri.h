// A URL split into its parts, as the HTTP client sends it. No part is
// percent-decoded; `path` is "/" when the URL has none, every other part is
// empty when absent.
#pragma once

#include <string>
#include <string_view>

namespace http {

struct Uri {
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;
    std::string port;
    std::string path;
    std::string query;
    std::string fragment;
};

// scheme "://" [user [":" password] "@"] host [":" port] [path] ["?" query]
// ["#" fragment]. The scheme is a letter, then letters, digits, "+", "-"
// and "."; a text that does not start so, or lacks "://", throws
// RequestError "Invalid scheme".
Uri parseUri(std::string_view text);

} // namespace http
