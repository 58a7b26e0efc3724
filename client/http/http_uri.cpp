#include "client/http/http_uri.h"

#include "client/http/http_errors.h"

namespace http {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter(char c)
{
    return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Cuts `rest` at the first `separator`: what follows it is returned (and
// dropped from `rest`), or nothing when the separator is absent.
std::string cutAfter(std::string_view &rest, char separator, bool keepSeparator = false)
{
    const size_t at = rest.find(separator);
    if (at == std::string_view::npos)
        return std::string();
    std::string tail(rest.substr(keepSeparator ? at : at + 1));
    rest = rest.substr(0, at);
    return tail;
}

} // namespace

Uri parseUri(std::string_view text)
{
    if (text.empty() || !isLetter(text.front()))
        throw RequestError("Invalid scheme");
    size_t at = 1;
    while (at < text.size() && isSchemeCharacter(text[at]))
        ++at;
    if (text.substr(at, 3) != "://")
        throw RequestError("Invalid scheme");

    Uri uri;
    uri.scheme = std::string(text.substr(0, at));
    std::string_view rest = text.substr(at + 3);
    uri.fragment = cutAfter(rest, '#');
    uri.query = cutAfter(rest, '?');
    uri.path = cutAfter(rest, '/', true);
    // One character appended, not a string assigned: GCC 12 inlines an
    // assignment here into a copy it then wrongly reports as overlapping.
    if (uri.path.empty())
        uri.path.push_back('/');

    std::string_view hostPart = rest;
    const size_t atSign = rest.find('@');
    if (atSign != std::string_view::npos) {
        std::string_view userInformation = rest.substr(0, atSign);
        hostPart = rest.substr(atSign + 1);
        uri.password = cutAfter(userInformation, ':');
        uri.user = std::string(userInformation);
    }
    uri.port = cutAfter(hostPart, ':');
    uri.host = std::string(hostPart);
    return uri;
}

} // namespace http
