// The bytes of an HTTP/1.1 request: request line, header fields, body.
#pragma once

#include "client/http/http_uri.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace http {

using HeaderField = std::pair<std::string, std::string>;
using HeaderFields = std::vector<HeaderField>;

// Each field as name ": " value CRLF. A name is one or more token
// characters (RequestError "Invalid header field name"); a value holds
// tabs, printable ASCII and bytes from 128 up only (RequestError "Invalid
// header field value"), so no field can end a line early.
std::string encodeHeaderFields(const HeaderFields &fields);

// Standard base64 (RFC 4648) with "=" padding.
std::string encodeBase64(const std::string &bytes);

// method SP path ["?" query] " HTTP/1.1" CRLF, the caller's fields, "Host"
// (the host without the port), "Content-Length" (the body's size, also 0),
// "Authorization: Basic ..." when the URL names a user or a password, a
// blank line and the body. The fragment is never sent. RequestError: a
// scheme other than "http" ("Only HTTP scheme is supported"), a method that
// is not a token ("Invalid method"), a path or query holding a space,
// control byte or byte from 128 up ("Invalid request target"), or a bad
// header field.
std::vector<uint8_t> encodeRequest(const Uri &uri, const std::string &method, const std::vector<uint8_t> &body,
                                   const HeaderFields &fields);

// Token characters of field names and methods: letters, digits and
// ! # $ % & ' * + - . ^ _ ` | ~.
bool isTokenCharacter(unsigned char c);

} // namespace http
