// Signing in against a login service the test runs on 127.0.0.1, the
// reading of its replies, and the password hash.
#include "client/login/web_login.h"
#include "client/http/http_test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace OrvikOnline;
using http_test::HttpTestServer;

// Builds a whole 200 reply whose Content-Length is the body's byte count, so the client reads
// exactly the JSON and stops; "{}" gives Content-Length: 2.
std::string jsonReply(const std::string &json)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
           "\r\n\r\n" + json;
}

// Signs in with stderr captured; checks that neither the password nor its
// hash ever appears there and that a failure prints exactly one "Error: "
// line.
WebLoginReply signIn(const std::string &service, const std::string &user = "alice",
                     const std::string &password = "secret", int timeoutMs = 5000)
{
    // Capture starts before the call so anything webLogin writes to stderr lands in `printed`;
    // GetCapturedStderr ends the capture.
    testing::internal::CaptureStderr();
    WebLoginReply reply = webLogin(service, user, password, timeoutMs);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find(passwordHash(user, password)), std::string::npos) << printed;
    EXPECT_EQ(printed.find(password), std::string::npos) << printed;
    size_t lines = 0;
    // Each search starts one byte past the last hit, so every occurrence of the prefix counts,
    // even two on one line.
    for (size_t at = printed.find("Error: "); at != std::string::npos; at = printed.find("Error: ", at + 1))
        ++lines;
    // Exactly one prefix when the reply carries an error, none when it does not.
    EXPECT_EQ(lines, reply.error.empty() ? 0u : 1u) << printed;
    return reply;
}

TEST(WebLoginTest, SignsInAndListsTheServers)
{
    // Keys come in mixed case ("Success", "TOKEN", "NAME", "Players") and are still read, and the
    // array holds a bare number and an object with a null name.
    HttpTestServer service(HttpTestServer::with(jsonReply(R"({"Success": true, "TOKEN": "tok-1", "servers": [
        {"name": "First", "players": "3", "description": "A world", "host": "game.example", "port": "14804"},
        {"NAME": "Second", "Players": 7, "port": 14804},
        5,
        {"name": null, "host": "h", "port": " 12x"}
    ]})")));
    // The space and the ampersand in the user name must be encoded to survive in the query.
    const WebLoginReply reply = signIn(service.url("/"), "a b&c", "pw");
    EXPECT_TRUE(reply.error.empty()) << reply.error;
    EXPECT_TRUE(reply.signedIn);
    EXPECT_EQ(reply.token, "tok-1");
    // Every array entry becomes a server, the bare 5 included.
    ASSERT_EQ(reply.servers.size(), 4u);
    EXPECT_EQ(reply.servers[0].name, "First");
    EXPECT_EQ(reply.servers[0].players, "3");
    EXPECT_EQ(reply.servers[0].description, "A world");
    EXPECT_EQ(reply.servers[0].host, "game.example");
    EXPECT_EQ(reply.servers[0].port, 14804);
    // Members of other types count as missing: "players" and "port" are text.
    EXPECT_EQ(reply.servers[1].name, "Second");
    EXPECT_EQ(reply.servers[1].players, "");
    EXPECT_EQ(reply.servers[1].port, 0);
    // Where no text name is found the name reads "ERROR"; the bare 5 yields empty fields.
    EXPECT_EQ(reply.servers[2].name, "ERROR");
    EXPECT_EQ(reply.servers[2].host, "");
    EXPECT_EQ(reply.servers[3].name, "ERROR");
    EXPECT_EQ(reply.servers[3].host, "h");
    // " 12x" reads as 12: the leading space is skipped and reading stops at the x.
    EXPECT_EQ(reply.servers[3].port, 12);

    // The user name is percent-encoded; the hash is over its raw bytes.
    ASSERT_EQ(service.requests().size(), 1u);
    // The service was given as ".../", yet the path starts with a single "/verifylogin.php".
    const std::string expectedLine =
        "GET /verifylogin.php?username=a%20b%26c&password=" + passwordHash("a b&c", "pw") + " HTTP/1.1\r\n";
    // rfind(line, 0) == 0 checks that the request starts with the line; headers follow it.
    EXPECT_EQ(service.requests()[0].rfind(expectedLine, 0), 0u) << service.requests()[0];
}

TEST(WebLoginTest, RepliesThatDoNotSignIn)
{
    // Replies whose "success" is not the boolean true; `servers` is how many servers are still
    // read from each.
    const struct {
        const char *name;
        const char *json;
        size_t servers;
    } cases[] = {
        {"success false, with servers", R"({"success": false, "token": "t", "servers": [{"name": "S"}]})", 1},
        {"success missing", R"({"token": "t", "servers": [{"name": "S"}, {"name": "T"}]})", 2},
        {"success as text", R"({"success": "true", "token": "t"})", 0},
        {"success as a number", R"({"success": 1, "token": "t"})", 0},
        {"servers not an array", R"({"success": false, "servers": {"name": "S"}})", 0},
    };
    for (const auto &c : cases) {
        // A fresh server per case, destroyed at the end of the iteration, so each case has its own
        // port and request list.
        HttpTestServer service(HttpTestServer::with(jsonReply(c.json)));
        // signIn checks the one Error: line and that the hash is not in it.
        const WebLoginReply reply = signIn(service.url(), "alice", "Pa55-w0rd");
        EXPECT_FALSE(reply.signedIn) << c.name;
        EXPECT_EQ(reply.token, "") << c.name;
        // A refusal is a failure to show, with the service it came from.
        EXPECT_NE(reply.error.find("refused the sign-in"), std::string::npos) << c.name << ": " << reply.error;
        // url("") is the address without the path, a prefix of what signIn was given, so this
        // holds whether or not the error keeps the "/".
        EXPECT_NE(reply.error.find(service.url("")), std::string::npos) << c.name << ": " << reply.error;
        EXPECT_EQ(reply.error.find("Pa55-w0rd"), std::string::npos) << c.name << ": " << reply.error;
        // A refusal still reads the server list; a "servers" that is an object gives none.
        EXPECT_EQ(reply.servers.size(), c.servers) << c.name;
    }

    // Signed in without a usable token: the empty token.
    HttpTestServer service(HttpTestServer::with(jsonReply(R"({"success": true, "token": 42})")));
    // The token is a number, not text.
    const WebLoginReply reply = signIn(service.url());
    EXPECT_TRUE(reply.signedIn);
    EXPECT_EQ(reply.token, "");
}

TEST(WebLoginTest, FailuresGiveAnErrorAndNoList)
{
    // The announced 9 bytes match "not json!", so the body is read whole and fails only as JSON.
    const std::string notJson = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nnot json!";
    // Valid JSON, but the top level is an array, which gets the same error as text that is not
    // JSON.
    const std::string array = jsonReply(R"([{"success": true}])");
    // A four-digit status and no Content-Length.
    const std::string malformed = "HTTP/1.1 2000 OK\r\n\r\n";
    // Announces one byte past MAX_REPLY_BYTES and sends no body, so the reply is refused on its
    // header alone.
    const std::string tooLarge =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(MAX_REPLY_BYTES + 1) + "\r\n\r\n";
    // The reason is whole: what was wrong, then the service. (Built in the
    // same call that moved the reply away, it once came out as only
    // " (<service>)" when the compiler moved first.)
    const struct {
        std::string bytes;
        // False cases only check that the error starts with the service-cannot-be-used prefix.
        bool readable; // a whole reply whose body was read
    } cases[] = {{notJson, true}, {array, true}, {malformed, false}, {tooLarge, false}};
    for (const auto &c : cases) {
        HttpTestServer service(HttpTestServer::with(c.bytes));
        // The base address is taken before signing in, to compare with the service named in the
        // error.
        const std::string at = service.url("");
        const WebLoginReply reply = signIn(service.url());
        EXPECT_FALSE(reply.signedIn) << c.bytes;
        EXPECT_TRUE(reply.servers.empty()) << c.bytes;
        if (c.readable) {
            // The whole error is compared, so a lost reason or a lost service shows.
            EXPECT_EQ(reply.error, "the login service's reply is not a JSON object (" + at + ")");
        } else {
            EXPECT_EQ(reply.error.rfind("the login service at " + at + " cannot be used: ", 0), 0u) << reply.error;
        }
    }

    // refusedPort bound and then released this port, so the connect is refused.
    const std::string refused = "http://127.0.0.1:" + std::to_string(http_test::refusedPort());
    const WebLoginReply reply = signIn(refused);
    EXPECT_NE(reply.error.find("Connection refused"), std::string::npos) << reply.error;
    EXPECT_NE(reply.error.find(refused), std::string::npos) << reply.error;

    // Neither an https address nor text that is not a URL may pass without an error.
    EXPECT_FALSE(signIn("https://127.0.0.1/").error.empty());
    EXPECT_FALSE(signIn("not a url").error.empty());
}

TEST(WebLoginTest, ASilentServiceTimesOut)
{
    // The server reads the request, sends nothing and holds the connection for up to 10 s.
    HttpTestServer service(HttpTestServer::silentAfter());
    const auto start = std::chrono::steady_clock::now();
    // A 300 ms limit; the 3 s bound below stays well under the server's 10 s hold, so only the
    // client's timeout can end the call in time.
    const WebLoginReply reply = signIn(service.url(), "alice", "secret", 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_NE(reply.error.find("Request timed out"), std::string::npos) << reply.error;
    // The default limit is pinned separately from the 300 ms used here.
    EXPECT_EQ(kWebLoginTimeoutMs, 10000);
}

TEST(WebLoginTest, BoundsWhatTheReplyMakesTheClientKeep)
{
    // More servers than kept, and texts longer than their fields.
    std::string json = R"({"success": true, "servers": [)";
    // MAX_SERVERS + 50 entries ahead of "last", so "last" and the 50 before it are dropped.
    for (size_t i = 0; i < MAX_SERVERS + 50; ++i)
        json += R"({"name": "s"},)";
    const std::string longText(5000, 'd');
    // "é" is two bytes: the cut at 1023 bytes must not split it.
    const std::string accented = std::string(1022, 'a') + "\xC3\xA9";
    json += R"({"name": "last", "description": ")" + longText + R"(", "host": ")" + accented + R"("}]})";
    // Keeps the JSON under the reply cap, so only the server count and field lengths are under
    // test.
    ASSERT_LT(json.size(), MAX_REPLY_BYTES);
    WebLoginReply reply;
    // readWebLoginReply parses the JSON body directly, without HTTP.
    ASSERT_TRUE(readWebLoginReply(json, reply));
    EXPECT_EQ(reply.servers.size(), MAX_SERVERS);

    // No "success" member; the servers are still read.
    json = R"({"servers": [{"description": ")" + longText + R"(", "host": ")" + accented + R"(", "port": ")" +
           std::string(200, '1') + R"("}]})";
    reply = WebLoginReply();
    ASSERT_TRUE(readWebLoginReply(json, reply));
    ASSERT_EQ(reply.servers.size(), 1u);
    // 5000 'd's cut to kServerTextField - 1 bytes.
    EXPECT_EQ(reply.servers[0].description, std::string(kServerTextField - 1, 'd'));
    // 1022 'a's plus the two-byte é make 1024 bytes; a cut at 1023 would leave half the é, so the
    // whole é goes and 1022 bytes stay.
    EXPECT_EQ(reply.servers[0].host, std::string(1022, 'a'));
    // 200 digits overflow, so the port is 0.
    EXPECT_EQ(reply.servers[0].port, 0);
}

TEST(WebLoginTest, PortsReadAsDecimalText)
{
    // Each port is given as JSON text and read into an int32_t.
    const struct {
        const char *port;
        int32_t value;
    } cases[] = {{"14804", 14804},
                 {"+80", 80},
                 {"-5", -5},
                 {" 12x", 12},
                 {"x12", 0},
                 {"", 0},
                 {"2147483647", 2147483647},
                 {"2147483648", 0},
                 {"-2147483648", INT32_MIN},
                 {"99999999999999999999", 0}};
    // A sign is accepted, leading spaces are skipped and reading stops at the first non-digit; a
    // leading letter, empty text or any value outside int32_t gives 0, not a clamped value.
    for (const auto &c : cases) {
        WebLoginReply reply;
        ASSERT_TRUE(readWebLoginReply(std::string(R"({"servers": [{"port": ")") + c.port + "\"}]}", reply));
        EXPECT_EQ(reply.servers.at(0).port, c.value) << c.port;
    }
}

TEST(WebLoginTest, PasswordHash)
{
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // No separator: the same bytes give the same hash however they split.
    EXPECT_EQ(passwordHash("abc", ""), abc);
    EXPECT_EQ(passwordHash("ab", "c"), abc);
    EXPECT_EQ(passwordHash("", "abc"), abc);
    EXPECT_EQ(passwordHash("", ""), "e3b021cf675f0899c37facfd21ee4521f41936ef885fcc8988be15649731e707");
    EXPECT_EQ(passwordHash("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", ""),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // Explicit lengths keep the NUL bytes; the same three bytes split differently give the same
    // hash.
    EXPECT_EQ(passwordHash(std::string("a\0b", 3), ""), passwordHash("a", std::string("\0b", 2)));
    // Dropping the NUL changes the hash, so the NUL is hashed as a byte and ends nothing.
    EXPECT_NE(passwordHash(std::string("a\0b", 3), ""), passwordHash("ab", ""));
}

TEST(WebLoginTest, PercentEncoding)
{
    // Unreserved characters pass unchanged.
    EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
    // Reserved characters and '%' itself become %XX with uppercase hex.
    EXPECT_EQ(percentEncode("a b&c=d?e#f/g+h%"), "a%20b%26c%3Dd%3Fe%23f%2Fg%2Bh%25");
    // NUL, control bytes and bytes of 0x80 and above are each encoded; the two bytes of é become
    // %C3%A9.
    EXPECT_EQ(percentEncode(std::string("\0\r\n\x7F\xC3\xA9", 6)), "%00%0D%0A%7F%C3%A9");
    EXPECT_EQ(percentEncode(""), "");
}

TEST(WebLoginTest, ServiceAddressFromTheEnvironment)
{
    ::unsetenv("ORVIK_LOGIN_URL");
    // Unset, the default address is used.
    EXPECT_EQ(loginServiceUrl(), kDefaultLoginServiceUrl);
    ::setenv("ORVIK_LOGIN_URL", "http://127.0.0.1:8080", 1);
    EXPECT_EQ(loginServiceUrl(), "http://127.0.0.1:8080");
    ::setenv("ORVIK_LOGIN_URL", "", 1);
    // An empty value counts as unset.
    EXPECT_EQ(loginServiceUrl(), kDefaultLoginServiceUrl);
    ::unsetenv("ORVIK_LOGIN_URL");
}

} // namespace
