/*
 * Turns a parsed URL, a method, header fields and a body into the bytes of one HTTP/1.1 request.
 * encodeRequest checks the method and the target, then adds Host, Content-Length and, when the URL
 * carries credentials, Basic Authorization to a copy of the caller's fields. It passes them all
 * through encodeHeaderFields, which refuses any name or value that could break the line framing.
 * Each refusal is a RequestError thrown before any bytes are returned.
 */
#include "client/http/http_request_encoding.h"

#include "client/http/http_errors.h"

#include <cstring>

namespace http {

bool isTokenCharacter(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The c != 0 test is needed because strchr also finds the string's terminating zero, which
    // would make a NUL byte count as a token character.
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

namespace {

bool isToken(const std::string &text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!isTokenCharacter(c))
            return false;
    return true;
}

bool isFieldValueByte(unsigned char c)
{
    // CR and LF lie outside every accepted range, so a value can never end its line or start
    // another field.
    return c == '\t' || (c >= 0x20 && c <= 0x7E) || c >= 0x80;
}

// A request target may hold visible ASCII only: anything else would end
// the request line early or split it.
bool isTargetByte(unsigned char c)
{
    return c > 0x20 && c < 0x7F;
}

} // namespace

std::string encodeHeaderFields(const HeaderFields &fields)
{
    std::string text;
    for (const auto &[name, value] : fields) {
        if (!isToken(name))
            throw RequestError("Invalid header field name");
        for (unsigned char c : value)
            if (!isFieldValueByte(c))
                throw RequestError("Invalid header field value");
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    return text;
}

std::string encodeBase64(const std::string &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t at = 0;
    // Each full group of three bytes becomes four characters of six bits each: "Man" is 0x4D616E,
    // giving indices 19, 22, 5 and 46, that is "TWFu".
    for (; at + 3 <= bytes.size(); at += 3) {
        const uint32_t group = uint32_t(uint8_t(bytes[at])) << 16 | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                               uint32_t(uint8_t(bytes[at + 2]));
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += alphabet[group >> 6 & 63];
        text += alphabet[group & 63];
    }
    const size_t left = bytes.size() - at;
    // One leftover byte gives two characters and "==", two give three and "=": "M" encodes as
    // "TQ==".
    if (left > 0) {
        uint32_t group = uint32_t(uint8_t(bytes[at])) << 16;
        if (left == 2)
            group |= uint32_t(uint8_t(bytes[at + 1])) << 8;
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += left == 2 ? alphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

std::vector<uint8_t> encodeRequest(const Uri &uri, const std::string &method, const std::vector<uint8_t> &body,
                                   const HeaderFields &fields)
{
    if (uri.scheme != "http")
        throw RequestError("Only HTTP scheme is supported");
    if (!isToken(method))
        throw RequestError("Invalid method");
    std::string target = uri.path;
    if (!uri.query.empty())
        target += "?" + uri.query;
    for (unsigned char c : target)
        if (!isTargetByte(c))
            throw RequestError("Invalid request target");

    // The fixed fields go after the caller's, on a copy, and pass the same checks, so a host
    // holding CR or LF is refused too.
    HeaderFields all = fields;
    all.emplace_back("Host", uri.host);
    all.emplace_back("Content-Length", std::to_string(body.size()));
    if (!uri.user.empty() || !uri.password.empty())
        all.emplace_back("Authorization", "Basic " + encodeBase64(uri.user + ":" + uri.password));

    const std::string head = method + " " + target + " HTTP/1.1\r\n" + encodeHeaderFields(all) + "\r\n";
    std::vector<uint8_t> request(head.begin(), head.end());
    request.insert(request.end(), body.begin(), body.end());
    return request;
}

} // namespace http
