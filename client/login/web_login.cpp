// Stand-in for the web login until its own implementation is merged: a
// plain blocking HTTP/1.0 GET on 127.0.0.1-style "http://host:port" URLs,
// enough for the screens and their tests.
#include "client/login/web_login.h"

#include <cJSON.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace OrvikOnline {

namespace {

constexpr const char *kDefaultService = "http://login.orvik-online.net";
constexpr int kTimeoutMs = 10000;
constexpr size_t kMaxReplyBytes = 1 << 20;

std::string percentEncode(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string text(const cJSON *object, const char *name)
{
    const cJSON *item = cJSON_GetObjectItem(object, name);
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
}

WebLoginReply failed(const std::string &why)
{
    WebLoginReply reply;
    reply.error = why;
    std::fprintf(stderr, "Error: web login: %s\n", why.c_str());
    return reply;
}

}  // namespace

std::string loginServiceUrl()
{
    const char *url = std::getenv("ORVIK_LOGIN_URL");
    return url && *url ? url : kDefaultService;
}

std::string passwordHash(std::string_view, std::string_view)
{
    // The stand-in sends no real hash.
    return std::string(64, '0');
}

WebLoginReply webLogin(const std::string &serviceUrl, const std::string &user, const std::string &password)
{
    constexpr std::string_view scheme = "http://";
    if (serviceUrl.compare(0, scheme.size(), scheme) != 0)
        return failed("the login service address must start with http://");
    std::string hostPort = serviceUrl.substr(scheme.size());
    if (const size_t slash = hostPort.find('/'); slash != std::string::npos)
        hostPort.resize(slash);
    std::string host = hostPort, port = "80";
    if (const size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return failed("cannot find the login service " + host);
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    auto waitFor = [&](short events) {
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p{fd, events, 0};
        return left > 0 && poll(&p, 1, left) == 1;
    };
    bool ok = fd >= 0 && (connect(fd, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS);
    freeaddrinfo(found);
    int error = 0;
    socklen_t length = sizeof error;
    ok = ok && waitFor(POLLOUT) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    const std::string request = "GET /verifylogin.php?username=" + percentEncode(user) +
                                "&password=" + passwordHash(user, password) + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
    size_t sent = 0;
    while (ok && sent < request.size()) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else
            ok = errno == EAGAIN && waitFor(POLLOUT);
    }
    std::string reply;
    char buffer[4096];
    while (ok) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        if (n > 0)
            reply.append(buffer, size_t(n));
        else
            ok = errno == EAGAIN && waitFor(POLLIN);
        ok = ok && reply.size() <= kMaxReplyBytes;
    }
    if (fd >= 0)
        close(fd);
    if (!ok)
        return failed("the login service " + host + " did not answer");
    const size_t bodyAt = reply.find("\r\n\r\n");
    if (reply.compare(0, 5, "HTTP/") != 0 || bodyAt == std::string::npos)
        return failed("the login service sent a malformed reply");
    cJSON *json = cJSON_ParseWithLength(reply.data() + bodyAt + 4, reply.size() - bodyAt - 4);
    if (!json)
        return failed("the login service's reply is not JSON");
    WebLoginReply result;
    result.signedIn = cJSON_IsTrue(cJSON_GetObjectItem(json, "success"));
    if (result.signedIn)
        result.token = text(json, "token");
    const cJSON *server = nullptr;
    cJSON_ArrayForEach(server, cJSON_GetObjectItem(json, "servers"))
    {
        ListedServer listed;
        listed.name = cJSON_IsString(cJSON_GetObjectItem(server, "name")) ? text(server, "name") : "ERROR";
        listed.players = text(server, "players");
        listed.description = text(server, "description");
        listed.host = text(server, "host");
        listed.port = std::atoi(text(server, "port").c_str());
        result.servers.push_back(std::move(listed));
    }
    cJSON_Delete(json);
    return result;
}

}  // namespace OrvikOnline
