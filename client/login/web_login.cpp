#include "client/login/web_login.h"

#include "client/http/http_errors.h"
#include "client/http/http_request.h"

#include <cJSON.h>
#include <nettle/sha2.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace OrvikOnline {

namespace {

struct JsonDeleter {
    void operator()(cJSON *json) const { cJSON_Delete(json); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;

// The text cut to fit a field of `fieldSize` bytes with its terminating
// zero, never inside a UTF-8 character.
std::string fitted(const char *text, size_t fieldSize)
{
    std::string value(text);
    if (value.size() < fieldSize)
        return value;
    size_t keep = fieldSize - 1;
    while (keep > 0 && (static_cast<unsigned char>(value[keep]) & 0xC0) == 0x80)
        --keep;
    value.resize(keep);
    return value;
}

// A member's text when it is a string, else `fallback`; names are matched
// without regard to case.
std::string textMember(const cJSON *object, const char *name, const char *fallback, size_t fieldSize)
{
    // cJSON_GetObjectItem compares names without regard to case.
    const cJSON *member = cJSON_GetObjectItem(object, name);
    return fitted(cJSON_IsString(member) && member->valuestring ? member->valuestring : fallback, fieldSize);
}

// A port written as decimal text, read as atoi reads it (leading white
// space, a sign, digits up to the first other character); 0 for a value
// out of the int32 range or anything else.
int32_t portFromText(const std::string &text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            return 0;
    }
    value = negative ? -value : value;
    return value < INT32_MIN || value > INT32_MAX ? 0 : int32_t(value);
}

ListedServer serverFrom(const cJSON *entry)
{
    ListedServer server;
    server.name = textMember(entry, "name", "ERROR", kServerTextField);
    server.players = textMember(entry, "players", "", kServerTextField);
    server.description = textMember(entry, "description", "", kServerTextField);
    server.host = textMember(entry, "host", "", kServerTextField);
    server.port = portFromText(textMember(entry, "port", "", 100));
    return server;
}

// The service address without a final "/", so the path joins cleanly.
std::string withoutTrailingSlash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// Sets the reply's error and names it on standard error. The reply is
// changed in place, never passed by value: a reason built from the reply
// in the same call could be read after the reply was moved away.
void failed(WebLoginReply &reply, const std::string &why)
{
    reply.error = why;
    std::fprintf(stderr, "Error: web login: %s\n", why.c_str());
}

} // namespace

std::string loginServiceUrl()
{
    const char *url = std::getenv("ORVIK_LOGIN_URL");
    return url && *url ? url : kDefaultLoginServiceUrl;
}

std::string passwordHash(std::string_view user, std::string_view password)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, user.size(), reinterpret_cast<const uint8_t *>(user.data()));
    sha256_update(&context, password.size(), reinterpret_cast<const uint8_t *>(password.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string percentEncode(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

bool readWebLoginReply(std::string_view body, WebLoginReply &reply)
{
    const JsonTree tree(cJSON_ParseWithLength(body.data(), body.size()));
    if (!tree || !cJSON_IsObject(tree.get())) {
        reply.error = "the login service's reply is not a JSON object";
        return false;
    }
    const cJSON *success = cJSON_GetObjectItem(tree.get(), "success");
    if (cJSON_IsTrue(success)) {
        reply.signedIn = true;
        const cJSON *token = cJSON_GetObjectItem(tree.get(), "token");
        reply.token = cJSON_IsString(token) && token->valuestring ? token->valuestring : "";
    }
    const cJSON *servers = cJSON_GetObjectItem(tree.get(), "servers");
    if (cJSON_IsArray(servers)) {
        const cJSON *entry = nullptr;
        cJSON_ArrayForEach(entry, servers)
        {
            if (reply.servers.size() == MAX_SERVERS)
                break;
            reply.servers.push_back(serverFrom(entry));
        }
    }
    return true;
}

WebLoginReply webLogin(const std::string &serviceUrl, const std::string &user, const std::string &password)
{
    return webLogin(serviceUrl, user, password, kWebLoginTimeoutMs);
}

WebLoginReply webLogin(const std::string &serviceUrl, const std::string &user, const std::string &password,
                       int timeoutMs)
{
    WebLoginReply reply;
    const std::string service = withoutTrailingSlash(serviceUrl);
    const std::string url =
        service + "/verifylogin.php?username=" + percentEncode(user) + "&password=" + passwordHash(user, password);
    http::Response response;
    try {
        response = http::Request(url).send("GET", {}, {}, std::chrono::milliseconds(timeoutMs), MAX_REPLY_BYTES);
    } catch (const std::exception &error) {
        failed(reply, "the login service at " + service + " cannot be used: " + error.what());
        return reply;
    }
    const std::string_view body(reinterpret_cast<const char *>(response.body.data()), response.body.size());
    if (!readWebLoginReply(body, reply)) {
        const std::string why = reply.error + " (" + service + ")";
        failed(reply, why);
        return reply;
    }
    // A reply that signs nobody in is a failure too: the player is told,
    // though its server list is still shown.
    if (!reply.signedIn)
        failed(reply, "the login service at " + service + " refused the sign-in: check the user name and password");
    return reply;
}

} // namespace OrvikOnline
