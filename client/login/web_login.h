// Stand-in for the web login until its own implementation is merged; the
// interface is the agreed one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OrvikOnline {
struct ListedServer {
    std::string name, players, description, host;
    int32_t port = 0;
};
struct WebLoginReply {
    bool signedIn = false;  // "success" was true
    std::string token;      // meaningful only when signedIn
    std::vector<ListedServer> servers;
    std::string error;  // empty when request and reply were fine; else why (shown in the window)
};
// ORVIK_LOGIN_URL when set (e.g. "http://127.0.0.1:8080"), else the default service address.
std::string loginServiceUrl();
// SHA-256 of user bytes followed by password bytes, 64 lower-case hex digits.
std::string passwordHash(std::string_view user, std::string_view password);
// GET <service>/verifylogin.php?username=<percent-encoded user>&password=<hash>, 10 s time-out,
// never throws; prints one "Error: ..." line on failure; never prints the hash.
WebLoginReply webLogin(const std::string &serviceUrl, const std::string &user, const std::string &password);
}  // namespace OrvikOnline
