// Signing in at the web login service: one HTTP GET with the user name and
// a hash of the password, answered with JSON that carries a login token and
// the list of game servers.
//
// The reply is untrusted: it is read with a body limit (MAX_REPLY_BYTES),
// at most MAX_SERVERS servers are kept, and each text is cut to the size of
// the field it is shown in (at a character boundary). The password hash is
// as good as the password to the service, so it is never printed; error
// texts name the service, never the request's URL.
#pragma once

#include <cstddef>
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
    // Why signing in failed, empty when it did not (webLogin sets it for a
    // refusal too); shown in the window.
    std::string error;
};

// The default address of the login service; ORVIK_LOGIN_URL replaces it.
inline constexpr const char *kDefaultLoginServiceUrl = "http://login.orvik-online.net";
// How long one sign-in may take in all.
inline constexpr int kWebLoginTimeoutMs = 10000;
// The largest reply read, and what is kept of it.
inline constexpr size_t MAX_REPLY_BYTES = 2 * 1024 * 1024;
inline constexpr size_t MAX_SERVERS = 10000;
// Text sizes with the terminating zero, as the server list's fields have
// them: 1024 bytes for names, players, descriptions and hosts, 100 for a
// port's text.
inline constexpr size_t kServerTextField = 1024;

// ORVIK_LOGIN_URL when set (e.g. "http://127.0.0.1:8080"), else the default service address.
std::string loginServiceUrl();
// SHA-256 of user bytes followed by password bytes, 64 lower-case hex digits.
std::string passwordHash(std::string_view user, std::string_view password);
// Every byte but the unreserved characters of RFC 3986 (letters, digits,
// "-", ".", "_", "~") as "%XX".
std::string percentEncode(std::string_view text);
// GET <service>/verifylogin.php?username=<percent-encoded user>&password=<hash>, 10 s time-out,
// never throws; prints one "Error: ..." line on failure (no reply, a
// malformed one, or one that does not sign in, whose servers are still
// kept); never prints the password or its hash.
WebLoginReply webLogin(const std::string &serviceUrl, const std::string &user, const std::string &password);
// The same with another time-out for the whole exchange (the tests' seam).
WebLoginReply webLogin(const std::string &serviceUrl, const std::string &user, const std::string &password,
                       int timeoutMs);
// The reply's JSON body read into `reply` (false, with `reply.error`, when
// it is no JSON object).
bool readWebLoginReply(std::string_view body, WebLoginReply &reply);

} // namespace OrvikOnline
